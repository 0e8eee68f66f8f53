#pragma once

// The JSON value type of the program and read-only accessors over it.
//
// Documents keep their keys in the order they were read or written, so every
// record is an nlohmann::ordered_json. Read through the accessors below (or
// const access): the non-const operator[] inserts null for a missing key.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

using Json = nlohmann::ordered_json;

// The member `key` of `obj`, or nullptr when `obj` is not an object or has no such key.
const Json* jsonFind(const Json& obj, std::string_view key);

bool jsonHas(const Json& obj, std::string_view key);

// Typed reads: empty when the key is missing or holds another JSON type.
std::optional<double> jsonNumber(const Json& obj, std::string_view key);
std::optional<std::string> jsonString(const Json& obj, std::string_view key);
std::optional<bool> jsonBool(const Json& obj, std::string_view key);

double jsonNumberOr(const Json& obj, std::string_view key, double fallback);
std::string jsonStringOr(const Json& obj, std::string_view key, std::string_view fallback);
bool jsonBoolOr(const Json& obj, std::string_view key, bool fallback);

// True only when the member is exactly the boolean true.
bool jsonIsTrue(const Json& obj, std::string_view key);
// True only when the member is exactly the boolean false.
bool jsonIsFalse(const Json& obj, std::string_view key);

bool jsonIsObject(const Json* value);
bool jsonIsArray(const Json* value);

// Sets or replaces `key` in `obj` (an object), keeping the position of an
// existing key and appending a new one at the end.
void jsonSet(Json& obj, std::string_view key, Json value);
// Removes `key` from `obj` when present.
void jsonErase(Json& obj, std::string_view key);

} // namespace vellumo

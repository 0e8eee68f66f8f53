/*
 * Wraps lookups on ordered_json objects so that a non-object, a missing key or a value of another
 * JSON type yields null, an empty optional or the fallback, never a throw or an inserted key.
 * Every read goes through jsonFind's const find.
 */
#include "core/Json.h"

namespace vellumo {

const Json* jsonFind(const Json& obj, std::string_view key)
{
    // Arrays, strings and null have no members here, so every accessor treats them as lacking the
    // key.
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end())
        return nullptr;
    return &*it;
}

bool jsonHas(const Json& obj, std::string_view key)
{
    return jsonFind(obj, key) != nullptr;
}

std::optional<double> jsonNumber(const Json& obj, std::string_view key)
{
    const Json* v = jsonFind(obj, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<std::string> jsonString(const Json& obj, std::string_view key)
{
    const Json* v = jsonFind(obj, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get_ref<const std::string&>();
}

std::optional<bool> jsonBool(const Json& obj, std::string_view key)
{
    const Json* v = jsonFind(obj, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

double jsonNumberOr(const Json& obj, std::string_view key, double fallback)
{
    return jsonNumber(obj, key).value_or(fallback);
}

std::string jsonStringOr(const Json& obj, std::string_view key, std::string_view fallback)
{
    const Json* v = jsonFind(obj, key);
    if (!v || !v->is_string())
        return std::string(fallback);
    return v->get_ref<const std::string&>();
}

bool jsonBoolOr(const Json& obj, std::string_view key, bool fallback)
{
    return jsonBool(obj, key).value_or(fallback);
}

// A number such as 1, or the string "true", counts as not true.
bool jsonIsTrue(const Json& obj, std::string_view key)
{
    const Json* v = jsonFind(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// A missing key or non-boolean value is not false either, so this and jsonIsTrue can both answer
// false.
bool jsonIsFalse(const Json& obj, std::string_view key)
{
    const Json* v = jsonFind(obj, key);
    return v && v->is_boolean() && !v->get<bool>();
}

bool jsonIsObject(const Json* value)
{
    return value && value->is_object();
}

bool jsonIsArray(const Json* value)
{
    return value && value->is_array();
}

void jsonSet(Json& obj, std::string_view key, Json value)
{
    // Any earlier non-object value, an array included, is discarded before the key is set.
    if (!obj.is_object())
        obj = Json::object();
    // Assigning through the found iterator keeps the key in its place in the ordered object;
    // emplace adds a new key at the end.
    const auto it = obj.find(key);
    if (it != obj.end())
        *it = std::move(value);
    else
        obj.emplace(std::string(key), std::move(value));
}

void jsonErase(Json& obj, std::string_view key)
{
    if (!obj.is_object())
        return;
    const auto it = obj.find(key);
    if (it != obj.end())
        obj.erase(it);
}

} // namespace vellumo

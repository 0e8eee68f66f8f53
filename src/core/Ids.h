#pragma once

#include <string>
#include <string_view>

namespace vellumo {

// A random UUID in lower case without braces, as crypto.randomUUID() gives.
std::string newUuid();

// Whether `id` may be used as a file name: [A-Za-z0-9_-]{1,128}.
bool isSafeId(std::string_view id);

} // namespace vellumo

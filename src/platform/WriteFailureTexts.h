#pragma once

// What the user is told of a write that failed: the cause when it is one
// they can act on (room to make, another disk, another folder), else a
// general text.

#include <QString>

#include <exception>

namespace vellumo {

// Translation keys: a general one and one per cause.
struct WriteFailureTexts
{
    const char* general;
    const char* diskFull;
    const char* readOnly;
    const char* accessDenied;
};

// The key of `texts` that names the cause of `error` (a ServiceError of the
// file service); the general one for any other failure.
QString writeFailureText(const WriteFailureTexts& texts, const std::exception_ptr& error);

} // namespace vellumo

#pragma once

#include "kit/I18n.h"

#include <stdexcept>

namespace vellumo::test {

// The translations installed now: the test main's, or those of a page root
// the test mounted.
inline I18n& translations()
{
    I18n* installed = I18n::installed();
    if (!installed)
        throw std::logic_error("no translations installed");
    return *installed;
}

} // namespace vellumo::test

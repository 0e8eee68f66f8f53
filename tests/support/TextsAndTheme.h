#pragma once

#include "frame/base/I18n.h"
#include "frame/base/Theme.h"

namespace vellumo::test {

// The translations (in French until changed) and the theme the page root
// installs, for a whole benchmark or probe run; make it after the
// application object. Nothing is applied: call Theme::applyTheme() for the
// stored theme's look.
struct TextsAndTheme
{
    I18n i18n{QString::fromLatin1(I18n::RESOURCE_ROOT)};
    I18n::Install texts{i18n};
    Theme theme;
    Theme::Install look{theme};
};

} // namespace vellumo::test

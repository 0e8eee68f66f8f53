#pragma once

// What the page root owns and hands down, built by a benchmark for itself.

#include "fonts/FontFaceSet.h"
#include "kit/I18n.h"
#include "kit/NoticeSignals.h"
#include "kit/Theme.h"
#include "platform/LocalStorage.h"
#include "render/RenderFonts.h"
#include "render/Renderer.h"

#include <QTemporaryDir>

namespace vellumo::bench {

// The translations (in French until changed) and the theme, installed for
// the whole run, over a local storage of their own in a temporary folder;
// make it after the application object. Nothing is applied: call
// Theme::applyTheme() for the stored theme's look (dark).
struct TextsAndTheme
{
    QTemporaryDir folder;
    LocalStorage storage{folder.filePath(QStringLiteral("localstorage.ini"))};
    I18n i18n{QString::fromLatin1(I18n::RESOURCE_ROOT), storage};
    I18n::Install texts{i18n};
    Theme theme{storage};
    Theme::Install look{theme};
};

// The notices hub, the added faces, the renders' wait for fonts and a
// renderer over them, as the page root wires them (no texture loader).
struct RenderKit
{
    NoticeSignals notices;
    FontFaceSet faces;
    RenderFonts fonts{&faces, notices};
    LayoutRenderer renderer{dependencies()};

    LayoutRenderer::Dependencies dependencies()
    {
        LayoutRenderer::Dependencies deps;
        useRenderFonts(deps, fonts, faces);
        return deps;
    }
};

} // namespace vellumo::bench

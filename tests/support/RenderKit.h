#pragma once

#include "fonts/FontFaceSet.h"
#include "kit/NoticeSignals.h"
#include "render/RenderFonts.h"
#include "render/Renderer.h"

namespace vellumo::test {

// The render services the page root owns, built for one test:
// the notices hub, the added faces, the renders' wait for fonts and a
// renderer over them. No texture loader: texture backgrounds draw as their
// flat tint and are reported on `notices`. A test folder using it links
// vellumo_render.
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
        deps.reportFondUnavailable = [this](const QString& path, const QString& origine) {
            emit notices.fondUnavailable(path, QString::fromLatin1(NoticeSignals::MOTIF_AUTRE), origine);
        };
        return deps;
    }
};

} // namespace vellumo::test

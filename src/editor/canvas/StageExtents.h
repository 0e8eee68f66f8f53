#pragma once

// The records the stage paints beside the document's own, and where each
// one's paint reaches. An element's extent is measured once per record (a
// text's lines are laid out for it): a zoom only widens it by a pixel and
// its shadow's blur at the new scale. A box being resized or turned is a
// live record, made once per box of the gesture; a text being edited shows
// its box without its text (the field writes that).

#include "document/Element.h"
#include "editor/canvas/StageGestures.h"
#include "render/TextLayout.h"

#include <QRectF>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace vellumo {

class StageExtents
{
public:
    // Where `record` paints at `scale` (canvas pixels).
    QRectF extentOf(const Element& record, double scale, const FontFamilyResolver& families);
    // Where the stage's drawing of `record` is fully opaque (canvas
    // pixels), read once per record as its extent is.
    std::optional<QRectF> opaqueOf(const Element& record, const FontFamilyResolver& families);
    // Whether the element was ever measured.
    bool isMeasured(const std::string& id) const { return m_extents.count(id) > 0; }

    // `element` with the box a gesture gives it now.
    const Element& liveRecord(const Element& element, const LiveBox& box);
    // Whether `record` is the live record of its element.
    bool isLive(const Element& record) const;
    // The edited text's record without its text.
    const Element& editedBox(const Element& text);

    // Forgets the elements not in `ids`.
    void keepOnly(const std::unordered_set<std::string>& ids);

private:
    struct Extent
    {
        Element record;
        std::optional<QRectF> reach;   // canvas pixels, whatever the zoom
        std::optional<QRectF> opaque;  // canvas pixels
        double scale = 0;
        QRectF extent;                 // at `scale`
    };
    Extent& measured(const Element& record, const FontFamilyResolver& families);

    std::unordered_map<std::string, Extent> m_extents;   // by id
    struct LiveRecord
    {
        LiveBox box;
        Element record;
    };
    std::unordered_map<std::string, LiveRecord> m_live;
    // The text being edited and the record made from it.
    std::optional<std::pair<Element, Element>> m_editedBox;
};

} // namespace vellumo

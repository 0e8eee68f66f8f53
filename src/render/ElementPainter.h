#pragma once

// Draws one element of a layout, whatever its kind, as renders and the
// editor stage both show it: rotation about the box centre, then the kind's
// own drawing. Emoji are drawn here too.

#include "document/Element.h"
#include "render/ImageDrawing.h"
#include "render/PhotoZoneDrawing.h"
#include "render/TextLayout.h"

#include <QColor>
#include <QPainter>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vellumo {

// The measures of colour emoji (the font's box and the glyph's advance) for
// a caller that paints the same emoji again and again (the editor stage):
// measuring a colour glyph decodes its picture from the font, as drawing it
// does. Safe to share between threads.
class EmojiMeasures
{
public:
    static constexpr std::size_t MAX_COUNT = 256;

    struct Measures
    {
        std::optional<TextFace::Box> box;
        double advance = 0;
    };
    // Measures `glyph` of the faces `families` at `pixelSize`, or answers
    // what was measured before.
    Measures of(const QtTextFace& face, const QString& families, const QString& glyph, double pixelSize);
    // Glyphs measured since it was made (tests).
    std::uint64_t measured() const { return m_measured.load(); }

private:
    struct Key
    {
        QString glyph;
        QString families;
        double pixelSize;
    };
    std::mutex m_lock;
    std::vector<std::pair<Key, Measures>> m_kept;   // the oldest first
    std::atomic<std::uint64_t> m_measured {0};
};

struct ElementPaintContext
{
    PhotoZoneStyle photoZoneStyle = PhotoZoneStyle::Transparent;
    PlaceholderIcon placeholderIcon = PlaceholderIcon::Photo;
    ImageLoader loadImage = decodeForPaint;
    // Where reduced copies of large pictures are kept (the cache the loader
    // decodes through); none: reduced again at each paint.
    ImageCache* images = nullptr;
    FontFamilyResolver fontFamilies = defaultQtFamilies;
    // A text without a colour of its own.
    QColor defaultTextColor = Qt::black;
    // The decoded preview photo of a zone, or null: shown by placeholder
    // zones and by the stage look.
    std::function<ImagePtr(const Element& zone)> previewPhoto;
    // Where a caller that paints the same records again keeps composed
    // images (filter, overlay, shadow); none for one-off renders.
    ImageCompositions* imageCompositions = nullptr;
    // Likewise for the measures of colour emoji; none: measured each time.
    EmojiMeasures* emojiMeasures = nullptr;
    // Set by the editor stage: photo zones take the stage look (colour,
    // outline, number, preview badge) instead of photoZoneStyle.
    std::function<StageZoneLook(const Element& zone)> stageZoneLook;
};

// Draws an emoji element (rotation is the caller's): the border first, then
// the glyph centred in colour at EMOJI_SIZE_SHARE of the shorter side; both
// cast the shadow.
void drawEmojiElement(QPainter& painter, const Element& emoji, const FontFamilyResolver& families = defaultQtFamilies,
                      EmojiMeasures* measures = nullptr);

void paintElement(QPainter& painter, const Element& element, const ElementPaintContext& context);

} // namespace vellumo

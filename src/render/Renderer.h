#pragma once

// The layout renderer: draws a whole Template off-screen at its canvas size
// and encodes it. Every picture of a layout that leaves the editor comes from
// here: exported PNGs, masks for the live engine (photo zones as transparent
// windows), thumbnails, previews, the AI reference image and the pipette's
// sampling image. Renders never show the stage's own decorations.
//
// The paint pass is synchronous and runs on any thread; the asynchronous
// entry points prepare fonts and textures on the calling (interface) thread,
// then paint and encode on the worker pool.

#include "core/Futures.h"
#include "document/Template.h"
#include "render/ElementPainter.h"
#include "render/PhotoZoneDrawing.h"
#include "render/RenderFonts.h"
#include "render/StyleFunctions.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPainter>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QThreadPool;
class QTimer;

namespace vellumo {

class FontFaceSet;

// The log tag of renders.
inline constexpr const char* RENDER_LOG_TAG = "[exportCanvas]";
// Print layouts are drawn at 300 pixels per inch.
inline constexpr int PRINT_DOTS_PER_METRE = 11811;
// Largest canvas a render makes, as browsers limit their canvases: a side of
// 32,767 pixels and an area of 16,384 x 16,384.
inline constexpr int MAX_CANVAS_SIDE = 32767;
inline constexpr qint64 MAX_CANVAS_AREA = qint64(16384) * 16384;
// Width at which a "texture" background is tinted for a render.
inline constexpr int RENDER_TEXTURE_WIDTH = 1024;
// How long the asynchronous renders rest before the memory they freed goes
// back to the system: renders in a row (exports, masks, thumbnails) reuse
// their blocks, and none stays kept once they are over.
inline constexpr int RENDER_MEMORY_RETURN_MS = 2000;

// A render that could not produce its image. The message is the one callers
// log and report.
class RenderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// "Could not get canvas context": no image of the canvas size can be made.
inline constexpr const char* ERROR_NO_CONTEXT = "Could not get canvas context";
// "Failed to create blob": the encoder produced nothing.
inline constexpr const char* ERROR_NO_BLOB = "Failed to create blob";
// The thumbnail's image could not be made.
inline constexpr const char* ERROR_NO_THUMBNAIL_CONTEXT =
    "[exportCanvas] Contexte Canvas 2D non disponible pour la miniature";

enum class ImageFormat { Png, Jpeg };
std::string_view toString(ImageFormat format);   // "png", "jpeg"

struct RenderOptions
{
    PhotoZoneStyle photoZoneStyle = PhotoZoneStyle::Transparent;
    PlaceholderIcon placeholderIcon = PlaceholderIcon::Photo;
    // What a font that cannot be made ready does to the render.
    PolitiquePolices polices = PolitiquePolices::Exiger;
    ImageFormat format = ImageFormat::Png;
    // JPEG quality, 0 to 1.
    double quality = 0.92;
};

// What a paint pass draws with, gathered before it starts so that it needs
// nothing of the interface thread.
struct RenderResources
{
    ImageLoader loadImage = decodeForPaint;
    // Where reduced copies of large pictures are kept; none: reduced again.
    ImageCache* images = nullptr;
    FontFamilyResolver fontFamilies = defaultQtFamilies;
    // The tinted texture of a "texture" background, when it could be loaded;
    // without it the texture's flat colour is painted.
    QImage backgroundTexture;
};

// The elements a paint shows, in the order they are painted: stacking order
// (equal zIndex keeps document order), hidden ones and those of hidden
// folders left out. The pointers are into `layout`.
std::vector<const Element*> paintOrder(const Template& layout);

// Everything the elements of `layout` are painted with, built once per
// layout so that renders and the editor stage draw alike: the zone look and
// pictogram of the options, the resources' images and faces, and the text
// colour that contrasts with the canvas background. Preview photos of
// placeholder zones are the caller's to give (previewPhoto).
ElementPaintContext makePaintContext(const Template& layout, const RenderResources& resources = {},
                                     const RenderOptions& options = {});

// Paints the canvas background over `area`: a "texture" fond as `texture`
// (cover) when it is not null, else as its flat colour; other fonds; else
// the effective gradient or the background colour ("transparent" leaves the
// pixels as they are).
void paintCanvasBackground(QPainter& painter, const Canvas& canvas, const QRectF& area, const QImage& texture = {});

// Paints the layout into `painter`, whose transform maps canvas pixels to
// its device: the background once, then the visible elements in stacking
// order (twice, clipped to each half, for a mirrored two-cut sheet).
void paintLayout(QPainter& painter, const Template& layout, const RenderOptions& options,
                 const RenderResources& resources = {});

// The integer size of the canvas (its numbers truncated as a 2D canvas does).
QSize canvasPixelSize(const Canvas& canvas);

// Renders the layout at its canvas size. Fails with RenderError
// (ERROR_NO_CONTEXT) when no image of that size can be made; a canvas with
// no area gives a null image. Synchronous: call it from a worker thread.
QImage renderLayoutImage(const Template& layout, const RenderOptions& options, const RenderResources& resources = {});

// The size of a thumbnail whose longer side is `longestSide`.
QSize thumbnailSize(QSize canvasSize, int longestSide);

// Renders the layout straight at thumbnail size (placeholder zones with the
// pictogram of its content type). Fails with RenderError when no image can
// be made; never answers a blank image as a success. Synchronous.
QImage renderThumbnailImage(const Template& layout, int longestSide = THUMBNAIL_SIDE,
                            const RenderResources& resources = {});

// Encodes a render by the options' format. Fails with RenderError
// (ERROR_NO_BLOB) when nothing comes out.
QByteArray encodeRender(const QImage& image, const RenderOptions& options);

// "data:image/png;base64,…".
QString pngDataUrl(const QByteArray& png);

// The asynchronous renders. Call from the interface thread: fonts are made
// ready and a texture background fetched there, then the paint and the
// encoding run on the worker pool. Failures: ErreurPoliceDuRendu (a font
// under "exiger"), RenderError.
class LayoutRenderer : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // Makes the layout's fonts ready by the policy; absent: nothing waited for.
        std::function<QFuture<void>(const Template&, PolitiquePolices)> prepareFonts;
        // The faces to draw a stored family list with (asked on the calling thread).
        FontFamilyResolver fontFamilies = defaultQtFamilies;
        // A tinted texture (null image when unavailable); absent: none.
        std::function<QFuture<QImage>(const QString& path, const QString& tint, int width)> loadTexture;
        // Tells the interface a texture background was drawn as its flat colour.
        std::function<void(const QString& path, const QString& origine)> reportFondUnavailable;
        // The pictures: decoded through this cache (and their reduced
        // copies kept there) when given, else for each render.
        ImageCache* images = nullptr;
        ImageLoader loadImage;
        // The pool renders run on; absent: one of the renderer's own.
        QThreadPool* pool = nullptr;
        // How long renders rest before their freed memory goes back.
        int memoryReturnMs = RENDER_MEMORY_RETURN_MS;
    };

    explicit LayoutRenderer(Dependencies dependencies, QObject* parent = nullptr);

    // The drawn layout at its canvas size (a null image for a canvas with no area).
    QFuture<QImage> renderToCanvas(const Template& layout, const RenderOptions& options = {});
    // The encoded render: PNG, or JPEG at the options' quality.
    QFuture<QByteArray> renderToBlob(const Template& layout, const RenderOptions& options = {});
    // A PNG whose longer side is `longestSide`, photo zones as placeholders
    // with the pictogram of the layout's content type.
    QFuture<QByteArray> renderThumbnail(const Template& layout, int longestSide = THUMBNAIL_SIDE,
                                        PolitiquePolices polices = PolitiquePolices::Exiger);

signals:
    // The memory the renders freed went back to the system, once they
    // had rested (tests and benchmarks).
    void freedMemoryReturned();

private:
    template <typename T>
    QFuture<T> start(const Template& layout, PolitiquePolices polices,
                     std::function<T(const RenderResources&)> work);
    RenderResources snapshot(const Template& layout) const;
    void paintStarted();
    void paintEnded();

    Dependencies m_deps;
    // Paints under way on the pool, and the rest that follows the last.
    int m_painting = 0;
    QTimer* m_rest = nullptr;
    ContextQueue m_ended;
};

// Fills the fonts part of a renderer's dependencies: renders wait for
// `fonts` to make a layout's fonts ready and draw with the faces of `faces`.
// Both must outlive the renderer.
void useRenderFonts(LayoutRenderer::Dependencies& dependencies, RenderFonts& fonts, FontFaceSet& faces);

} // namespace vellumo

#pragma once

// Sharp previews of the template collections' designs for the galleries:
// every collection file download is shared between all who wait for it and
// bounded in time, finished previews stay in a small least-recently-used
// store (12 previews or 48 MiB of PNG data URLs), and a render that nobody
// waits for any more stops at its next stage. Lives on the interface
// thread; renders run on the worker pool.
//
//   GalleryPreviews& previews = …;   // one for the page, owned by the page root
//   whenSettled(previews.loadGalleryPreview(*memberPreviewSource(card), galleryPreviewSize(window()), controller.signal()),
//       widget, "aperçu", [](const QString& pngDataUrl) { … }, [](const std::exception_ptr& error) { … });
//   previews.loadCollectionMember(slug, file);   // the document, for a project made from it

#include "core/Futures.h"
#include "document/ProjectFile.h"
#include "document/Template.h"
#include "library/TemplateCollectionAbort.h"
#include "library/TemplateCollectionItems.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>

class QThreadPool;
class QWidget;

namespace vellumo {

class ImageCache;
class RenderFonts;
class TemplateCollections;

// What a preview is made from: "membre" (a finished design of a
// collection), "ecran" or "video" (a screen or video format's pattern,
// adapted to the format's size).
struct PreviewSource
{
    QString genre;
    QString slug;
    QString fichier;
    double width = 0;
    double height = 0;

    bool operator==(const PreviewSource&) const = default;
};

// Nothing for a design that is only declined (it keeps its thumbnail).
std::optional<PreviewSource> memberPreviewSource(const CollectionTemplateItem& item);
PreviewSource formatPreviewSource(const CollectionFormatItem& item);

inline constexpr std::array<int, 4> PREVIEW_SIZES = {800, 1200, 1600, 2400};
// The first size at least the larger inner side times the pixel ratio
// (1 when not positive), else 2400.
int galleryPreviewSize(int innerWidth, int innerHeight, double devicePixelRatio);
int galleryPreviewSize(const QWidget* window);

// "membre:slug/file@" and that followed by the size.
QString previewSourceKey(const PreviewSource& source);
QString previewKey(const PreviewSource& source, int size);

// DROIT_ABSENT for an error carrying a cause word, HTTP_404 for an HTTP
// failure, DELAI for an abort or a time limit, else ECHEC.
QString previewErrorCode(const std::exception_ptr& error);

struct GalleryPreviewLimits
{
    int downloadIdleMs = 30000;
    int downloadTotalMs = 900000;
    int previewMs = 20000;
    int maxEntries = 12;
    qint64 maxDataUrlChars = 50331648;
};

class GalleryPreviews : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        // TemplateCollections::readCollectionFile.
        std::function<QFuture<ProjectFile>(const QString& slug, const QString& file, AbortSignal signal,
            std::function<void(qint64)> onChunk)>
            readCollectionFile;
        // Makes the document's fonts ready; fails with ErreurPoliceDuRendu.
        // Absent: nothing is waited for.
        std::function<QFuture<void>(const Template&)> ensureFonts;
        // Draws the document with its longer side `longestSide`, on a worker
        // thread. Absent: the renderer's thumbnail, decoding for each render.
        std::function<QImage(const Template&, int longestSide)> render;
        // Where designs are laid out and drawn (inside the calls when null).
        QThreadPool* workers = nullptr;
    };

    // Renders through `images`, the page's picture cache, on the
    // catalogue's workers.
    GalleryPreviews(TemplateCollections& collections, RenderFonts& fonts, ImageCache& images, QObject* parent = nullptr);
    explicit GalleryPreviews(Dependencies dependencies, QObject* parent = nullptr);
    ~GalleryPreviews() override;

    void setLimits(const GalleryPreviewLimits& limits) { m_limits = limits; }
    const GalleryPreviewLimits& limits() const { return m_limits; }

    // The collection's document, through the shared download.
    QFuture<ProjectFile> loadCollectionMember(const QString& slug, const QString& file);
    // A PNG data URL whose longer side is at most `size` (and never past the
    // document's own). Fails with AbortError "Aperçu abandonné" when
    // `signal` fires, "aperçu trop long (…)" past the preview limit, or the
    // download's or the render's failure.
    QFuture<QString> loadGalleryPreview(const PreviewSource& source, int size, AbortSignal signal = {});
    // Empties the store, stops every pending preview and forgets the pending
    // downloads (those running finish alone; a later request starts anew).
    void clearGalleryPreviews();

    // The smallest stored preview of the source at least `size` large;
    // `touch` makes it the most recent.
    std::optional<QString> cachedPreview(const PreviewSource& source, int size, bool touch = false);
    // Makes the stored preview under `key` the most recent, when there is one.
    void touch(const QString& key);

    int cachedCount() const { return int(m_cache.size()); }
    qint64 cachedChars() const;
    int pendingPreviewCount() const { return int(m_pendingPreviews.size()); }
    int pendingDownloadCount() const { return int(m_pendingDownloads.size()); }

signals:
    // A preview was stored (the binding objects refresh their fallback).
    void previewStored(const QString& key);

private:
    struct Download;
    struct Pending;
    struct Requester;

    QFuture<ProjectFile> shareCollectionDownload(const PreviewSource& source);
    void renderGalleryPreview(const std::shared_ptr<Pending>& record, const QString& key);
    void store(const QString& key, const QString& dataUrl);
    void leave(const std::shared_ptr<Pending>& record);

    Dependencies m_deps;
    // Where abort listeners, told from any stack (a requester's destructor,
    // this object's own), hand their work over to run later.
    ContextQueue m_calls;
    GalleryPreviewLimits m_limits;
    // Most recent first.
    std::list<std::pair<QString, QString>> m_cache;
    std::map<QString, std::shared_ptr<Pending>> m_pendingPreviews;
    std::map<QString, std::shared_ptr<Download>> m_pendingDownloads;
};

} // namespace vellumo

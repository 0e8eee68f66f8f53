/*
 * Imports a list of image files one at a time, with progress reported after each file. Each file
 * is checked and read on the repository's worker pool, and the result is handled back on this
 * object through whenSettled. A shared ImportRun carries the tallies from one file's continuation
 * to the next, and finish() builds the report. When the import places images, the prepared
 * requests are handed to the editor only after every file is done. When it only manages the
 * library, each image is stored before the next file starts.
 */
#include "library/ui/ImportFlow.h"

#include "core/Futures.h"
#include "imaging/ImageCache.h"
#include "kit/I18n.h"
#include "library/ElementsRepository.h"
#include "library/ImageUtilities.h"
#include "platform/FileSystemService.h"

#include <QFileInfo>
#include <QThreadPool>

namespace vellumo {

namespace {

// 200 shifted left by 20 gives 209,715,200 bytes, which is 200 MiB.
constexpr qint64 MAX_IMPORT_BYTES = qint64(200) << 20;

QString mediaTypeOfFile(const QString& path)
{
    // The type comes from the extension alone, compared in lower case, so "Photo.JPG" gives
    // image/jpeg. Any other extension, or none at all, falls back to image/png.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/png");
}

} // namespace

// One run's state, shared by the continuations of its files; it lives as long as some pending
// continuation still holds it.
struct ImportRun
{
    struct Failure
    {
        QString name;
        std::optional<QSize> tooLarge; // the size a picture too large to decode states
    };
    QStringList paths;
    int done = 0;
    int added = 0;
    std::vector<Failure> failed;
    std::vector<PlaceImageRequest> prepared;
};

ImportFlow::ImportFlow(ImageLibraryServices services, ImageLibraryProps props, std::shared_ptr<ImageLibraryState> state,
    std::function<int()> nextPlacementIndex, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_props(std::move(props))
    , m_state(std::move(state))
    , m_nextPlacementIndex(std::move(nextPlacementIndex))
{
}

void ImportFlow::clearReport(bool andFailure)
{
    m_report.clear();
    if (andFailure)
        m_failed = false;
}

void ImportFlow::importFiles(const QStringList& paths)
{
    // An empty list is ignored. Setting the progress before the first file makes isRunning() true,
    // so a second call made during the run is ignored too.
    if (paths.isEmpty() || m_progress)
        return;
    auto run = std::make_shared<ImportRun>();
    run->paths = paths;
    m_report.clear();
    m_failed = false;
    m_progress = std::make_pair(0, int(paths.size()));
    emit progressed();
    importNext(0, run);
}

void ImportFlow::importNext(int index, std::shared_ptr<ImportRun> run)
{
    const QStringList& paths = run->paths;
    // Past the last path, the run ends. This is how the chain of continuations stops.
    if (index >= paths.size()) {
        finish(run);
        return;
    }
    const QString path = paths[index];
    const QString name = QFileInfo(path).fileName();
    const QString mediaType = mediaTypeOfFile(path);
    const std::shared_ptr<const FileSystemService> files = m_services.elements->files();
    // Read through the page's cache when the image is to be placed, so the
    // stage draws it from that read (kept alive until the read is done);
    // stored only, it is read for this alone.
    ImageCache* cache = m_props.manageOnly ? nullptr : m_services.images;
    // Locking the weak reference keeps the cache alive while the pool reads into it. If the cache
    // is not owned by a shared_ptr, the lock gives null and the raw pointer is used instead.
    const std::shared_ptr<ImageCache> images = cache ? cache->weak_from_this().lock() : nullptr;
    // The file's bytes, read once: the placed source and the copy kept in
    // the library share them.
    struct Read
    {
        ImagePlacement placement;
        QByteArray bytes;
    };
    // Each file ends by calling next. For example, with three paths, finishing index 0 sets
    // progress to (1, 3) and starts index 1.
    auto next = [this, index, run] {
        run->done = index + 1;
        m_progress = std::make_pair(run->done, int(run->paths.size()));
        emit progressed();
        importNext(index + 1, run);
    };
    // A failure is logged and recorded with the file's name, then the run moves on, so one bad
    // file never stops the rest.
    auto fail = [name, run, next](const QString& message, std::optional<QSize> tooLarge = std::nullopt) {
        qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Import échoué : ") + name + QStringLiteral(" —") << message;
        run->failed.push_back({name, tooLarge});
        next();
    };
    whenSettled(
        runOnPool(m_services.elements->workers(), [files, path, mediaType, images, cache, placing = !m_props.manageOnly] {
            const FileStat stat = files->stat(path);
            // The stat checks run before any read, so an empty or oversized file is never loaded.
            // The exceptions thrown here reach the final error handler, which also asks whether
            // the picture stated it was too large.
            if (stat.size <= 0)
                throw std::runtime_error("fichier vide");
            if (stat.size > MAX_IMPORT_BYTES)
                throw std::runtime_error("fichier trop volumineux");
            Read read;
            read.bytes = readImageFile(*files, path);
            // Only an image to place needs a source.
            read.placement = placing
                ? prepareImagePlacement(ImageSource::fromBytes(mediaType.toStdString(), read.bytes),
                      images ? images.get() : cache)
                : prepareImageBytesPlacement(read.bytes);
            return read;
        }),
        this,
        [this, run, name, mediaType, next, fail](Read read) {
            ImportedImage image {name, mediaType, read.bytes, read.placement.width, read.placement.height};
            if (m_props.manageOnly) {
                // When only managing the library, the next file waits until this one has been
                // stored. An empty result counts as a failure.
                whenSettled(m_services.elements->ingestUserImage(image), this,
                    [run, next, fail](std::optional<LibraryElement> stored) {
                        if (!stored) {
                            fail(QStringLiteral("image non rangée dans la bibliothèque"));
                            return;
                        }
                        ++run->added;
                        next();
                    },
                    [fail](std::exception_ptr error) { fail(errorMessage(error)); });
                return;
            }
            PlaceImageRequest request;
            request.source = read.placement.source;
            request.width = read.placement.width;
            request.height = read.placement.height;
            request.crop = read.placement.crop;
            // The placement index comes from the dialog's counter, so the images are numbered in
            // the order their reads completed.
            request.placementIndex = m_nextPlacementIndex();
            run->prepared.push_back(request);
            // Storing an image that is also being placed does not hold up the run. If it fails,
            // that is only logged and does not count as a failed file.
            if (m_state->addToLibrary)
                whenSettled(m_services.elements->ingestUserImage(image), this,
                    [name](std::optional<LibraryElement> stored) {
                        if (!stored)
                            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Rangement échoué : ") + name + QStringLiteral(" —")
                                                 << QStringLiteral("image non rangée dans la bibliothèque");
                    },
                    [name](std::exception_ptr error) {
                        qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Rangement échoué : ") + name + QStringLiteral(" —")
                                             << errorMessage(error);
                    });
            next();
        },
        [fail](std::exception_ptr error) { fail(errorMessage(error), tooLargeSize(error)); });
}

void ImportFlow::finish(std::shared_ptr<ImportRun> run)
{
    // The progress is cleared first, so isRunning() is already false while the editor's callbacks
    // run.
    m_progress.reset();
    const bool placing = !m_props.manageOnly;
    int added = run->added;
    if (placing) {
        // When placing, the count is the number of prepared images, whatever the background
        // storing turned out to be.
        added = int(run->prepared.size());
        try {
            // onPlaceImages takes precedence, and is called only when at least one image was
            // prepared; otherwise each image goes to onPlaceImage in turn. An exception thrown by
            // either is logged and is not counted as a file failure.
            if (m_props.onPlaceImages) {
                if (!run->prepared.empty())
                    m_props.onPlaceImages(run->prepared);
            } else if (m_props.onPlaceImage) {
                for (const PlaceImageRequest& r : run->prepared)
                    m_props.onPlaceImage(r);
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << QStringLiteral("[ImageLibraryModal] Pose échouée :") << QString::fromUtf8(e.what());
        }
    }
    QString report = added == 0 ? I18n::t(QStringLiteral("imageLibrary.importAucun"))
                                : I18n::t(QStringLiteral("imageLibrary.importAjoutes"), {{QStringLiteral("count"), added}});
    m_failed = !run->failed.empty();
    if (m_failed) {
        // A picture too large to decode says so: the user can reduce it.
        QStringList names;
        for (const ImportRun::Failure& f : run->failed)
            names << (f.tooLarge ? I18n::t(QStringLiteral("imageLibrary.importTropGrande"),
                                       {{QStringLiteral("nom"), f.name}, {QStringLiteral("width"), f.tooLarge->width()},
                                           {QStringLiteral("height"), f.tooLarge->height()}})
                                 : f.name);
        report += QStringLiteral(" — ")
            + I18n::t(QStringLiteral("imageLibrary.importEchecs"),
                {{QStringLiteral("count"), int(run->failed.size())}, {QStringLiteral("noms"), names.join(QStringLiteral(", "))}});
    }
    m_report = report;
    // handedOver is true only when placing and no file failed; an import that prepared no images
    // and had no failures still reports true.
    emit finished(placing && !m_failed);
}

} // namespace vellumo

#include "moc_ImportFlow.cpp"

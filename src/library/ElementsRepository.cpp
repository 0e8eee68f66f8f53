/*
 * Presents the element store as futures: `run` builds a new ElementStore on the library thread for
 * each call and hands it the caller's work. Plain operations forward to ElementStore one to one.
 * ingestUserImage chains four steps: hashing on the worker pool, a hash lookup on the library
 * thread, file writing on the pool, and the record insert back on the library thread. Any failure
 * along that chain ends as a logged nullopt. deleteUserElement removes files only inside the
 * mes-elements folder before deleting the rows.
 */
#include "library/ElementsRepository.h"

#include "core/Ids.h"
#include "imaging/ImageDecoder.h"
#include "library/ImageUtilities.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "core/Futures.h"

#include <QThreadPool>
#include "platform/FileSystemService.h"

#include <QBuffer>
#include <QDebug>
#include "core/Futures.h"

namespace vellumo {

namespace {

// Writes a new user element's image and thumbnail and answers its record.
LibraryElement storeUserImageFiles(const ImportedImage& image, const QString& hash, const FileSystemService& files,
    const QString& nowIso)
{
    // A new uuid names both the image file and its thumbnail.
    const QString id = QString::fromStdString(newUuid());
    const QString dir = getMesElementsDir();
    makeFolderQuietly(files, dir);
    const QString filePath = dir + QLatin1Char('/') + id + QLatin1Char('.') + extensionForMediaType(image.mediaType);
    // The image is written before the thumbnail work starts, and a failed thumbnail does not
    // remove it.
    replaceFile(files, filePath, image.bytes);

    // One copy of the picture, reduced while it is read, makes the thumbnail
    // and tells the transparent edges: a large photo is never held whole
    // to be stored.
    QImage reduced;
    std::optional<QString> thumbnailPath;
    // A decode or write failure only drops the thumbnail: the record is made with no
    // thumbnail_path, and `reduced` may stay null.
    try {
        reduced = decodeForThumbnail(image.bytes);
        const QString thumbnails = dir + QLatin1Char('/') + QLatin1String(MES_ELEMENTS_THUMBNAILS_FOLDER);
        makeFolderQuietly(files, thumbnails);
        QByteArray png;
        {
            const QImage thumbnail = makeImageThumbnail(reduced);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            thumbnail.save(&buffer, "PNG");
        }
        const QString path = thumbnails + QLatin1Char('/') + id + QStringLiteral(".png");
        replaceFile(files, path, png);
        thumbnailPath = path;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[myElementsService] Vignette non générée (entrée créée sans) :" << e.what();
    }

    // A null `reduced` counts as having transparent edges, so an image that could not be decoded
    // is classed as an ornament.
    const bool transparentEdges = analyzeTransparentEdges(reduced);
    LibraryElement record;
    record.id = id;
    record.source = QString::fromLatin1(ELEMENT_SOURCE_USER);
    // A 3000 x 2000 picture with no transparent edges whose longer side reaches
    // BACKGROUND_MIN_SIDE becomes a background, and its ratio of 1.5 gives landscape.
    record.kind = classifyImageKind(image.width, image.height, transparentEdges);
    if (record.kind == QLatin1String(ELEMENT_KIND_BACKGROUND))
        record.orientation = orientationOf(image.width, image.height);
    record.name = fileBaseName(image.name);
    record.file_path = filePath;
    record.thumbnail_path = thumbnailPath;
    // A width or height of 0, meaning unknown, is left unset rather than stored.
    if (image.width)
        record.width = image.width;
    if (image.height)
        record.height = image.height;
    record.file_size = image.bytes.size();
    if (!image.mediaType.isEmpty())
        record.media_type = image.mediaType;
    record.content_hash = hash;
    record.created_at = nowIso;
    return record;
}

} // namespace

ElementsRepository::ElementsRepository(
    LibraryThread& library, std::shared_ptr<const FileSystemService> files, LibraryClock clock)
    : m_library(library)
    , m_files(std::move(files))
    , m_clock(std::move(clock))
{
}

QFuture<LibraryElements> ElementsRepository::listElements(ElementFilters filters)
{
    // The filters are moved into the task, so the copy lives with the work on the library thread.
    return run([filters = std::move(filters)](ElementStore& store, Database&) { return store.listElements(filters); });
}

QFuture<std::optional<LibraryElement>> ElementsRepository::getElement(QString id)
{
    return run([id](ElementStore& store, Database&) { return store.getElement(id); });
}

QFuture<std::optional<LibraryElement>> ElementsRepository::getUserElementByContentHash(QString hash)
{
    return run([hash](ElementStore& store, Database&) { return store.getUserElementByContentHash(hash); });
}

QFuture<void> ElementsRepository::upsertElement(LibraryElement element)
{
    return run([element = std::move(element)](ElementStore& store, Database&) { store.upsertElement(element); });
}

QFuture<void> ElementsRepository::deleteElement(QString id)
{
    return run([id](ElementStore& store, Database&) { store.deleteElement(id); });
}

QFuture<void> ElementsRepository::markUsed(QString id)
{
    return run([id](ElementStore& store, Database&) { store.markUsed(id); });
}

QFuture<void> ElementsRepository::setFavorite(QString id, bool on)
{
    return run([id, on](ElementStore& store, Database&) { store.setFavorite(id, on); });
}

QFuture<void> ElementsRepository::replaceCatalogElements(LibraryElements records)
{
    return run([records = std::move(records)](ElementStore& store, Database&) mutable {
        store.replaceCatalogElements(std::move(records));
    });
}

QFuture<std::optional<LibraryElement>> ElementsRepository::ingestUserImage(ImportedImage image)
{
    using Result = std::optional<LibraryElement>;
    // Held by shared pointer so the hashing and writing steps, which may run on other threads, use
    // one copy of the bytes.
    auto shared = std::make_shared<const ImportedImage>(std::move(image));
    auto files = m_files;
    auto clock = m_clock;
    // The continuations call back through `self`, so the repository must outlive the returned
    // future.
    ElementsRepository* self = this;

    // The same bytes imported again count one use of the element already
    // there, as it was before this use.
    QFuture<std::pair<QString, Result>> known
        = mapFuture(runOnPool(m_workers, [shared] { return sha256Hex(shared->bytes); }),
            [self](QString hash) {
                // The lookup and the use count run in one library-thread task. The element
                // answered is the one read before markUsed, as it was before this use.
                return self->run([hash](ElementStore& store, Database&) -> std::pair<QString, Result> {
                    Result existing = store.getUserElementByContentHash(hash);
                    if (existing)
                        store.markUsed(existing->id);
                    return {hash, existing};
                });
            });
    QFuture<Result> stored
        = mapFuture(known, [self, shared, files, clock, workers = m_workers](std::pair<QString, Result> found) -> QFuture<Result> {
              // An element already stored is answered at once, and no files are written.
              if (found.second)
                  return readyFuture<Result>(std::move(found.second));
              const QString hash = found.first;
              QFuture<LibraryElement> written = runOnPool(workers, [shared, files, clock, hash] {
                  // Thrown here so recoverFuture turns a missing file service into a logged
                  // nullopt.
                  if (!files)
                      throw std::runtime_error("file service unavailable");
                  // The clock is read on the pool when the files are written, and that time
                  // becomes created_at.
                  return storeUserImageFiles(*shared, hash, *files, isoFromMs(clock()));
              });
              return mapFuture(written, [self](LibraryElement record) {
                  return self->run([record = std::move(record)](ElementStore& store, Database&) {
                      store.upsertElement(record);
                      // Read back after the upsert, so the answer is the normalised stored record
                      // with its merged user state.
                      return store.getElement(record.id);
                  });
              });
          });
    // Any exception from hashing, lookup, writing or insert answers nullopt after a warning.
    return recoverFuture(std::move(stored), [](const std::exception_ptr& error) -> Result {
        qWarning().noquote() << "[myElementsService] Ingestion échouée (image posée dans le projet malgré tout) :"
                             << errorMessage(error);
        return std::nullopt;
    });
}

QFuture<void> ElementsRepository::deleteUserElement(QString id)
{
    return run([id](ElementStore& store, Database&) {
        // Files are removed only for a user element; the rows of any id are deleted at the end
        // either way.
        if (const auto element = store.getElement(id); element && element->isUser()) {
            // Only files of the mes-elements folder: a stored row is not
            // trusted to name anything else.
            const QString dir = getMesElementsDir();
            // The image path and the optional thumbnail path, each handled the same way.
            for (const auto& path : {std::optional<QString>(element->file_path), element->thumbnail_path}) {
                if (!path)
                    continue;
                // pathInside answers the path within the folder, or nothing; a path outside it is
                // only logged. Without a file service nothing is removed.
                if (const auto inside = pathInside(dir, *path); inside && store.files())
                    removeQuietly(*store.files(), *inside);
                else if (!inside)
                    qWarning().noquote() << "[myElementsService] chemin hors du dossier mes-elements ignoré :" << *path;
            }
        }
        // Runs whether or not the element existed or was a user element.
        store.deleteElement(id);
    });
}

} // namespace vellumo

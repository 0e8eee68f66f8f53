#pragma once

// The element store as the interface uses it: every operation runs on the
// library thread (store work) or the worker pool (image work) and answers a
// future. SQL failures fail the futures; ingestUserImage never fails.
//
//   whenSettled(repository.listElements(filters), widget, "éléments",
//       [](const LibraryElements& all) { … }, [](const std::exception_ptr& error) { … });

#include "database/LibraryThread.h"
#include "library/ElementStore.h"
#include "library/LibraryClock.h"
#include "library/LibraryElement.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

class QThreadPool;

namespace vellumo {

class FileSystemService;

// An image file the user brought in, with the pixel size found when it was
// prepared for placement.
struct ImportedImage
{
    QString name;      // file name as the user had it
    QString mediaType; // "" when unknown
    QByteArray bytes;
    int width = 0;
    int height = 0;
};

class ElementsRepository
{
public:
    ElementsRepository(LibraryThread& library, std::shared_ptr<const FileSystemService> files,
        LibraryClock clock = systemLibraryClock());

    QFuture<LibraryElements> listElements(ElementFilters filters = {});
    QFuture<std::optional<LibraryElement>> getElement(QString id);
    QFuture<std::optional<LibraryElement>> getUserElementByContentHash(QString hash);
    QFuture<void> upsertElement(LibraryElement element);
    QFuture<void> deleteElement(QString id);
    QFuture<void> markUsed(QString id);
    QFuture<void> setFavorite(QString id, bool on);
    QFuture<void> replaceCatalogElements(LibraryElements records);

    // Stores an imported image as a user element and answers it; the same
    // bytes imported again count one use of the element already there. Any
    // failure is logged and answers nothing.
    QFuture<std::optional<LibraryElement>> ingestUserImage(ImportedImage image);
    // Removes the element's image and thumbnail (failures ignored), then its
    // rows.
    QFuture<void> deleteUserElement(QString id);

    // Runs `work(ElementStore&, Database&)` on the library thread.
    template <class F>
    auto run(F&& work)
    {
        return m_library.runStore(
            [files = m_files, clock = m_clock, fn = std::decay_t<F>(std::forward<F>(work))](Database& db) mutable {
                ElementStore store(db, files.get(), [&clock] { return isoFromMs(clock()); });
                return fn(store, db);
            });
    }

    QString nowIso() const { return isoFromMs(m_clock()); }
    const std::shared_ptr<const FileSystemService>& files() const { return m_files; }
    LibraryThread& library() const { return m_library; }
    // The pool files are hashed, read and written on (the page's); without
    // one that work runs inside the calls.
    QThreadPool* workers() const { return m_workers; }
    void setWorkers(QThreadPool* workers) { m_workers = workers; }

private:
    LibraryThread& m_library;
    std::shared_ptr<const FileSystemService> m_files;
    LibraryClock m_clock;
    QThreadPool* m_workers = nullptr;
};

} // namespace vellumo

/*
 * Keeps the imported fonts in step across three places: the store on disk, the program's font set,
 * and the lists m_fonts and m_ownFaces. Steps that change or name against the store pass through a
 * one-at-a-time queue (enqueue, runNext), and each step calls its Done once so the next can run.
 * start lists the store on the pool and reads each face there. It then registers the ready faces
 * in time slices on the interface thread before it publishes the list. An import prepares the face
 * on the pool, then commits inside the queue: it picks a free family, adds the face, writes the
 * file, and takes the face back out if the write fails.
 */
#include "fonts/FontLibrary.h"

#include "config/ConfigRecord.h"
#include "core/Timeouts.h"
#include "fonts/FontFaceSet.h"
#include "fonts/FontFamilyRenaming.h"
#include "fonts/FontImportRules.h"
#include "fonts/FontLibraryErrors.h"
#include "platform/AssetFiles.h"
#include "core/Futures.h"
#include "platform/FileSystemService.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace vellumo {

namespace {

QStringList familiesOf(const std::vector<ImportedFont>& fonts)
{
    QStringList out;
    for (const ImportedFont& font : fonts)
        out.append(font.family);
    return out;
}

// Hands the error, passed through asErrorObject, to the promise and then finishes it, so its
// future settles as failed.
template <typename T>
void failWith(const std::shared_ptr<QPromise<T>>& promise, std::exception_ptr error)
{
    promise->setException(asErrorObject(error));
    promise->finish();
}

} // namespace

// An import whose bytes are read and whose face Qt can read: what is left
// is to name it, store it and register the face.
struct FontLibrary::Prepared
{
    QString requestedName;  // the file name, or the Google family asked for
    QString extension;
    QByteArray bytes;       // as stored
    QByteArray face;        // under a family name of its own
    // The failure when the font set refuses the face after all.
    std::function<std::exception_ptr()> unreadable;
};

// State of the one start run, shared by its continuations. The listing is published into m_fonts
// only once outstanding is zero and ready is empty. waiters holds the promises behind every future
// that start() handed out.
struct FontLibrary::StartRun
{
    std::vector<ImportedFont> listing;
    std::vector<std::pair<QString, QByteArray>> ready; // family, face: waiting to be registered
    int outstanding = 0;                                // faces still being read
    // Set while a registration slice is queued on the event loop, so at most one is pending at a
    // time.
    bool registrationScheduled = false;
    bool finished = false;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
    // The queue's Done for the start step; it is called after the listing is published or after
    // the listing failed.
    Done done;

    // Idempotent: the destructor, a failed listing and the last registration can all call it, yet
    // waiters finish once. The exchange empties the list before they are finished.
    void finish()
    {
        if (finished)
            return;
        finished = true;
        for (const auto& waiter : std::exchange(waiters, {}))
            waiter->finish();
    }
};

FontLibrary::Options FontLibrary::Options::fromConfig(const ConfigRecord& config)
{
    Options o;
    // Only the two Google servers come from the configuration; the pool and the slice length keep
    // their defaults.
    o.google.styleSheetServer = QUrl(config.endpoints.googleFontsCss);
    o.google.fontFileServer = QUrl(config.endpoints.googleFontsFiles);
    return o;
}

FontLibrary::FontLibrary(Services services, Options options, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(std::move(options))
{
    if (!m_options.pool)
        m_options.pool = new QThreadPool(this);
}

FontLibrary::~FontLibrary()
{
    // Renders waiting for the start go on without the imported faces.
    if (m_startRun)
        m_startRun->finish();
    // m_ownFaces lists only the faces this library added, so faces that others registered stay in
    // the set.
    for (const QString& family : std::as_const(m_ownFaces))
        m_services.faces->removeFamily(family);
}

QThreadPool* FontLibrary::pool() const
{
    return m_options.pool;
}

QSet<QString> FontLibrary::importedFamilies() const
{
    QSet<QString> out;
    for (const ImportedFont& font : m_fonts)
        out.insert(font.family);
    return out;
}

void FontLibrary::enqueue(std::function<void(Done)> step)
{
    m_queue.push_back(std::move(step));
    // Starts the queue only when it is idle; otherwise the step waits until the running one calls
    // its Done.
    if (!m_queueBusy)
        runNext();
}

void FontLibrary::runNext()
{
    if (m_queue.empty()) {
        m_queueBusy = false;
        return;
    }
    m_queueBusy = true;
    auto step = std::move(m_queue.front());
    m_queue.pop_front();
    // A step ends once, from whichever continuation finishes it; the next one
    // starts from the event loop so that no step runs inside another's call.
    auto ended = std::make_shared<bool>(false);
    // The guard makes a Done that is called after the library is gone do nothing.
    QPointer<FontLibrary> self(this);
    step([self, ended] {
        // A second call of the same Done is ignored, so one step can never start two.
        if (std::exchange(*ended, true) || !self)
            return;
        QTimer::singleShot(0, self, [self] { self->runNext(); });
    });
}

QFuture<void> FontLibrary::start()
{
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    QFuture<void> future = waiter->future();
    // A later call gets its own promise: it is finished at once when the first run is over, or
    // else added to the run's waiters. No second listing is made.
    if (m_startRun) {
        if (m_startRun->finished)
            waiter->finish();
        else
            m_startRun->waiters.push_back(waiter);
        return future;
    }
    m_started = true;
    auto run = std::make_shared<StartRun>();
    run->waiters.push_back(waiter);
    m_startRun = run;
    // The listing runs as a queued step so it cannot overlap an import's naming or writing.
    enqueue([this, run](Done done) {
        run->done = std::move(done);
        const auto store = m_services.store;
        whenSettled(runOnPool(pool(), [store] { return store->lister(); }), this,
            [this, run](std::vector<ImportedFont> fonts) { listed(run, std::move(fonts)); },
            [run](std::exception_ptr error) {
                // A failed listing still finishes the waiters and the step; start never fails, it
                // only leaves m_fonts empty.
                qWarning().noquote() << "[Vellumo:Polices] polices importées non chargées :" << errorMessage(error);
                run->finish();
                run->done();
            });
    });
    return future;
}

void FontLibrary::listed(const std::shared_ptr<StartRun>& run, std::vector<ImportedFont> fonts)
{
    run->listing = std::move(fonts);
    // outstanding counts one per listed font and drops by one for each read, whether it succeeds
    // or fails. An empty listing goes straight to registerSome, which then publishes the empty
    // list.
    run->outstanding = int(run->listing.size());
    if (run->outstanding == 0) {
        registerSome(run);
        return;
    }
    const auto assets = m_services.assets;
    for (const ImportedFont& font : run->listing) {
        whenSettled(
            runOnPool(pool(),
                [assets, font] { return fontWithFamilyName(assets->read(font.sourceUrl), uniqueInnerFamilyName(font.family)); }),
            this,
            [this, run, font](const QByteArray& face) {
                --run->outstanding;
                // An empty face means the bytes could not be read as a font. It is logged and left
                // out of ready, but the font stays in the listing.
                if (face.isEmpty())
                    qWarning().noquote() << "[Vellumo:Polices] police importée illisible :" << font.sourceUrl;
                else
                    run->ready.emplace_back(font.family, face);
                registerSome(run);
            },
            [this, run, font](std::exception_ptr error) {
                --run->outstanding;
                qWarning().noquote() << "[Vellumo:Polices] police importée illisible :" << font.sourceUrl << errorMessage(error);
                registerSome(run);
            });
    }
}

void FontLibrary::registerSome(const std::shared_ptr<StartRun>& run)
{
    // Calls are merged: many reads that finish together schedule a single slice.
    if (run->registrationScheduled)
        return;
    run->registrationScheduled = true;
    QTimer::singleShot(0, this, [this, run] {
        run->registrationScheduled = false;
        QElapsedTimer slice;
        slice.start();
        // A slice registers faces until ready is empty or registrationSliceMs has passed. With the
        // 8 ms default and about 3 ms per face, one slice registers about three faces, and the
        // rest wait for the next event-loop turn.
        while (!run->ready.empty() && slice.elapsed() < m_options.registrationSliceMs) {
            // Faces are taken from the back, so they are registered in the reverse order of their
            // arrival.
            auto [family, face] = std::move(run->ready.back());
            run->ready.pop_back();
            // A face the set refuses is logged and never enters m_ownFaces, so hasFace stays false
            // for its family.
            if (m_services.faces->addFace(family, face))
                m_ownFaces.insert(family);
            else
                qWarning().noquote() << "[Vellumo:Polices] police importée illisible :" << family;
        }
        if (!run->ready.empty()) {
            registerSome(run);
            return;
        }
        // Reads that are still running will call registerSome again; only the last of them reaches
        // the publication below.
        if (run->outstanding > 0)
            return;
        m_fonts = std::move(run->listing);
        emit importedFontsChanged();
        run->finish();
        run->done();
    });
}

QFuture<ImportedFont> FontLibrary::importFont(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    const QString extension = fileExtensionOf(fileName);
    // The extension is checked before any read, so a wrong one fails at once without touching the
    // pool or the queue.
    if (!isFontFileExtension(extension))
        return failedFuture<ImportedFont>(UnsupportedFontError(fileName));
    const auto files = m_services.files;
    return prepareAndCommit([files, path, fileName, extension] {
        return prepare(fileName, extension, files->readFile(path),
            [fileName] { return std::make_exception_ptr(UnsupportedFontError(fileName)); });
    });
}

QFuture<ImportedFont> FontLibrary::importGoogleFont(const QString& text)
{
    // The text is parsed before any network call, so a text that names nothing fails at once.
    const std::optional<QString> family = googleFontFamilyOf(text);
    if (!family)
        return failedFuture<ImportedFont>(InvalidGoogleFontError(text));

    auto promise = std::make_shared<QPromise<ImportedFont>>();
    promise->start();
    QFuture<ImportedFont> result = promise->future();
    const QString asked = *family;
    whenSettled(fetchGoogleFontFile(*m_services.http, m_options.google, asked, this), this,
        [this, promise, asked](const GoogleFontFile& file) {
            // The detail names the downloaded file's address, so the error for unreadable bytes
            // says which file failed.
            const QString detail = QStringLiteral("police (") + file.url.toString() + QStringLiteral(") : fichier de police illisible");
            forward(prepareAndCommit([asked, file, detail] {
                return prepare(asked, file.extension, file.bytes,
                    [asked, detail] { return std::make_exception_ptr(GoogleFontFetchError(asked, detail)); });
            }),
                promise);
        },
        [promise](std::exception_ptr error) { failWith(promise, error); });
    return result;
}

std::shared_ptr<FontLibrary::Prepared> FontLibrary::prepare(
    const QString& requestedName, const QString& extension, QByteArray bytes, std::function<std::exception_ptr()> unreadable)
{
    auto prepared = std::make_shared<Prepared>();
    prepared->requestedName = requestedName;
    prepared->extension = extension;
    // This reads bytes before they are moved into the record on the next line. The inner name
    // comes from the clean requested name, while the public family is chosen later in commit.
    prepared->face = fontWithFamilyName(bytes, uniqueInnerFamilyName(cleanFamilyName(requestedName)));
    prepared->bytes = std::move(bytes);
    // Empty face bytes mean Qt could not read the font, so the error from unreadable is thrown
    // from the pool task.
    if (prepared->face.isEmpty())
        std::rethrow_exception(unreadable());
    // Kept for commit, where the font set can still refuse the face.
    prepared->unreadable = std::move(unreadable);
    return prepared;
}

QFuture<ImportedFont> FontLibrary::prepareAndCommit(std::function<std::shared_ptr<Prepared>()> work)
{
    auto promise = std::make_shared<QPromise<ImportedFont>>();
    promise->start();
    QFuture<ImportedFont> result = promise->future();
    // A failed preparation never reaches the queue; a successful one is committed, and commit's
    // outcome is relayed to the promise returned here.
    whenSettled(runOnPool(pool(), std::move(work)), this,
        [this, promise](std::shared_ptr<Prepared> prepared) { forward(commit(std::move(prepared)), promise); },
        [promise](std::exception_ptr error) { failWith(promise, error); });
    return result;
}

void FontLibrary::forward(QFuture<ImportedFont> future, std::shared_ptr<QPromise<ImportedFont>> promise)
{
    // Copies the result or the error of future into promise and finishes it.
    whenSettled(future, this,
        [promise](ImportedFont font) {
            promise->addResult(std::move(font));
            promise->finish();
        },
        [promise](std::exception_ptr error) { failWith(promise, error); });
}

QFuture<ImportedFont> FontLibrary::commit(std::shared_ptr<Prepared> prepared)
{
    auto promise = std::make_shared<QPromise<ImportedFont>>();
    promise->start();
    QFuture<ImportedFont> result = promise->future();
    // One queued step, so two imports of "Roboto.ttf" are named one after the other and get
    // "Roboto" and then "Roboto-2". The family is checked against the store's current listing, not
    // against m_fonts.
    enqueue([this, promise, prepared](Done done) {
        const auto store = m_services.store;
        const auto fail = [promise, done](std::exception_ptr error) {
            failWith(promise, error);
            done();
        };
        whenSettled(
            runOnPool(pool(), [store, prepared] { return importFamilyName(prepared->requestedName, familiesOf(store->lister())); }),
            this,
            [this, store, prepared, promise, done, fail](const QString& family) {
                // The face first: a file Qt cannot draw is never stored.
                if (!m_services.faces->addFace(family, prepared->face)) {
                    fail(prepared->unreadable());
                    return;
                }
                // Recorded before the write, so the destructor removes this face even while the
                // write is still pending.
                m_ownFaces.insert(family);
                whenSettled(
                    runOnPool(pool(), [store, prepared, family] { return store->enregistrer(family, prepared->extension, prepared->bytes); }),
                    this,
                    [this, promise, done](ImportedFont font) {
                        // The font enters m_fonts only after its file is written, with the path
                        // the store returned.
                        m_fonts.push_back(font);
                        emit importedFontsChanged();
                        promise->addResult(std::move(font));
                        promise->finish();
                        done();
                    },
                    [this, family, fail](std::exception_ptr error) {
                        // A failed write takes the face back out of the set and out of m_ownFaces,
                        // so no unstored family stays drawable.
                        m_ownFaces.remove(family);
                        m_services.faces->removeFamily(family);
                        fail(error);
                    });
            },
            fail);
    });
    return result;
}

QFuture<void> FontLibrary::deleteFont(const QString& family)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> result = promise->future();
    enqueue([this, promise, family](Done done) {
        const auto store = m_services.store;
        // The face and the entry are removed only after the store call succeeds; if it fails, both
        // are kept.
        whenSettled(runOnPool(pool(), [store, family] { store->supprimer(family); }), this,
            [this, promise, family, done] {
                // remove() tells whether the face was added by this library, so a family whose
                // face never loaded is not taken out of the set.
                if (m_ownFaces.remove(family))
                    m_services.faces->removeFamily(family);
                // Only the first entry with exactly this family is erased, and the signal is
                // emitted only when one was found.
                const auto it = std::find_if(m_fonts.begin(), m_fonts.end(), [&family](const ImportedFont& f) { return f.family == family; });
                if (it != m_fonts.end()) {
                    m_fonts.erase(it);
                    emit importedFontsChanged();
                }
                promise->finish();
                done();
            },
            [promise, done](std::exception_ptr error) {
                failWith(promise, error);
                done();
            });
    });
    return result;
}

} // namespace vellumo

#include "moc_FontLibrary.cpp"

#pragma once

// The imported fonts of the program: the families stored in the font store,
// their faces in the program's font set, and the imports and deletions the
// fonts dialog asks for. Owned by the page root, which calls start() once
// during its font step and hands the future to RenderFonts so that renders
// wait for the imported faces.
//
// Lives in the interface thread. File and network work runs on the worker
// pool; faces are registered in the interface thread, a few at a time, so
// that a long list never stalls it. Changes to the store (an import's
// naming and writing, a deletion) run one after the other, so two imports
// of the same file get two names.

#include "fonts/FontLibraryService.h"
#include "fonts/GoogleFontImport.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QThreadPool;

namespace vellumo {

class AssetFiles;
class FileSystemService;
class FontFaceSet;
class HttpClient;
struct ConfigRecord;

class FontLibrary : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        GoogleFontImportServers google;
        QThreadPool* pool = nullptr; // one of the library's own when null
        // The longest the interface thread spends registering faces before
        // it lets other events through.
        int registrationSliceMs = 8;

        static Options fromConfig(const ConfigRecord& config);
    };

    struct Services
    {
        std::shared_ptr<const FontLibraryService> store;
        std::shared_ptr<const FileSystemService> files; // reads the files the user chooses
        std::shared_ptr<const AssetFiles> assets;       // reads the stored faces
        HttpClient* http = nullptr;
        FontFaceSet* faces = nullptr;
    };

    FontLibrary(Services services, Options options, QObject* parent = nullptr);
    // Takes the faces it added out of the font set.
    ~FontLibrary() override;

    // Lists the store, loads every listed face and then lists every family,
    // those whose face failed to load included. Settles once the faces are
    // registered; never fails. Later calls answer the first start's future.
    QFuture<void> start();
    bool isStarted() const { return m_started; }

    // Empty until the start's listing ends.
    const std::vector<ImportedFont>& importedFonts() const { return m_fonts; }
    QSet<QString> importedFamilies() const;
    // Whether the family's face was loaded into the font set.
    bool hasFace(const QString& family) const { return m_ownFaces.contains(family); }

    // Imports the font file at `path` (chosen by the user): fails with
    // UnsupportedFontError for another extension or a file Qt cannot read;
    // nothing is stored then.
    QFuture<ImportedFont> importFont(const QString& path);
    // Imports the Google Fonts family `text` names: fails with
    // InvalidGoogleFontError when it names none, GoogleFontFetchError when
    // it cannot be had; nothing is stored then.
    QFuture<ImportedFont> importGoogleFont(const QString& text);
    // Deletes the family's file, then takes its face and entry away. When
    // the file stays (the system refused), fails and keeps both.
    QFuture<void> deleteFont(const QString& family);
    // Nothing to retry: every listed face was tried at start.
    void rechargerSiEchec() {}

signals:
    void importedFontsChanged();

private:
    struct Prepared;
    struct StartRun;
    using Done = std::function<void()>;

    void enqueue(std::function<void(Done)> step);
    void runNext();
    void listed(const std::shared_ptr<StartRun>& run, std::vector<ImportedFont> fonts);
    void registerSome(const std::shared_ptr<StartRun>& run);
    // Runs on the pool: the face of `bytes` under a name of its own, or the
    // error `unreadable` makes when Qt cannot read them.
    static std::shared_ptr<Prepared> prepare(const QString& requestedName, const QString& extension, QByteArray bytes,
        std::function<std::exception_ptr()> unreadable);
    QFuture<ImportedFont> prepareAndCommit(std::function<std::shared_ptr<Prepared>()> work);
    // Names and stores a prepared import, then registers its face.
    QFuture<ImportedFont> commit(std::shared_ptr<Prepared> prepared);
    void forward(QFuture<ImportedFont> future, std::shared_ptr<QPromise<ImportedFont>> promise);
    QThreadPool* pool() const;

    Services m_services;
    Options m_options;
    std::vector<ImportedFont> m_fonts;
    QSet<QString> m_ownFaces;
    bool m_started = false;
    QFuture<void> m_startFuture;
    std::shared_ptr<StartRun> m_startRun;
    std::deque<std::function<void(Done)>> m_queue;
    bool m_queueBusy = false;
};

} // namespace vellumo

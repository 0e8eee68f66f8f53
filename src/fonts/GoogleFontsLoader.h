#pragma once

// Loads the Google Fonts families of the built-in list (and Outfit, the
// interface's own face) into the program's font set. Each face is downloaded
// once from the Google Fonts servers and kept in the application-data folder;
// later starts load the kept files first and only ask the network for the
// families still missing. A family that can be had neither way stays
// missing, and renders treat it by their font policy.

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QThreadPool;

namespace vellumo {

class FontFaceSet;
class HttpClient;
struct ConfigRecord;

class GoogleFontsLoader : public QObject
{
    Q_OBJECT

public:
    // The interface face, requested with the weights the style sheet uses.
    static constexpr const char* INTERFACE_FAMILY = "Outfit";
    static constexpr const char* INTERFACE_WEIGHTS = "wght@300;400;500;600;700";

    struct Options
    {
        QUrl styleSheetServer; // serves "/css2"
        QUrl fontFileServer;   // the only host font files are taken from
        QString cacheFolder;   // where downloaded faces are kept
        int requestTimeoutMs = 30000;
        // Where the kept faces are read and written (the page's pool);
        // inside the calls when null.
        QThreadPool* workers = nullptr;

        // The servers of `config`, kept under the application-data folder.
        static Options fromConfig(const ConfigRecord& config);
    };

    GoogleFontsLoader(HttpClient& http, FontFaceSet& faces, Options options, QObject* parent = nullptr);
    ~GoogleFontsLoader() override;

    // The 38 Google families of the built-in list, then the interface face.
    static QStringList families();
    // The style sheet asking for `families`: one "family" parameter each,
    // blanks written "+", the interface face with its weights, and
    // "display=swap".
    static QUrl styleSheetUrl(const QUrl& server, const QStringList& families);
    // The folder name a family's faces are kept under.
    static QString cacheKey(const QString& family);

    // Starts loading; the families count as loading in the font set until
    // each is settled. Calling it again while a load runs does nothing.
    void start();
    bool isFinished() const;

signals:
    // Every family is settled, loaded or not.
    void finished();

private:
    struct Run;
    void loadCached(const std::shared_ptr<Run>& run);
    void fetchMissing(const std::shared_ptr<Run>& run);
    void downloadFaces(const std::shared_ptr<Run>& run, const QByteArray& css);
    void settle(const std::shared_ptr<Run>& run, const QString& family);

    HttpClient& m_http;
    FontFaceSet& m_faces;
    Options m_options;
    std::shared_ptr<Run> m_run;
};

} // namespace vellumo

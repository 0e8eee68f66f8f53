#pragma once

// Which catalogue pieces and which of the user's own images the projects of
// the library already use. Every project file is read once; what was found
// is kept per project in pieces-utilisees.json so that later scans read only
// the projects saved since.
//
//   whenSettled(index.scanUsedPieces(), dialog, "pièces utilisées",
//       [](const UsedPieces& used) { … }, [](const std::exception_ptr& error) { … });

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace vellumo {

template <class T>
class SharedPromise;
class FileSystemService;

inline constexpr char USED_PIECES_CACHE_FILE[] = "pieces-utilisees.json";
inline constexpr int USED_PIECES_CACHE_VERSION = 1;
inline constexpr int USED_PIECES_SAVE_EVERY = 200;

// What the scan needs of a project of the library.
struct ProjectRef
{
    QString id;
    QString file_path;
    QString updated_at;
    bool file_missing = false;
};

struct UsedPieces
{
    QSet<QString> catalogue;  // catalogue element ids
    QSet<QString> empreintes; // SHA-256 of the user images placed
};

struct ProjectPieces
{
    QStringList catalogue;
    QStringList empreintes; // one per placed image, repetitions kept
};

// The pieces one project file uses; nothing (logged) when it cannot be read.
// The file is read a chunk at a time and each embedded picture digested as
// its data goes by, so that memory does not grow with the pictures.
std::optional<ProjectPieces> readProjectPieces(const FileSystemService& files, const QString& path);

struct UsedPiecesScan
{
    const FileSystemService* files = nullptr;
    QString cachePath; // <application data>/Vellumo/pieces-utilisees.json
    // Writes the cache text (the folder is made first); throws on failure.
    // Empty: through `files`.
    std::function<void(const QString& path, const QByteArray& text)> writeCache;
};

// The scan itself, blocking: run it off the interface thread.
UsedPieces scanUsedPiecesNow(const std::vector<ProjectRef>& projects, const UsedPiecesScan& scan);

// The scan as the interface asks for it: on the worker pool, one at a time,
// every caller during a scan getting its answer.
class UsedPiecesIndex : public QObject
{
    Q_OBJECT
public:
    using ProjectLister = std::function<QFuture<std::vector<ProjectRef>>()>;
    // The scans run on `workers` (inside the call without one).
    UsedPiecesIndex(ProjectLister listProjects, UsedPiecesScan scan, QThreadPool* workers, QObject* parent = nullptr);
    ~UsedPiecesIndex() override;

    QFuture<UsedPieces> scanUsedPieces();

private:
    void finish(const std::exception_ptr& error, const UsedPieces* answer);

    ProjectLister m_listProjects;
    UsedPiecesScan m_scan;
    QThreadPool* m_workers = nullptr;
    std::unique_ptr<SharedPromise<UsedPieces>> m_pending;
};

} // namespace vellumo

#pragma once

// The sample photos that fill photo zones while designing: 108 pictures by
// theme, people count and orientation, compiled in under
// ":/assets/preview-images/<theme>_<orientation>_<people>/<n>.jpg"; how
// photos are picked for zones of a given shape.

#include <QFuture>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace vellumo {

inline constexpr std::array<const char*, 3> PREVIEW_THEMES = {"generic", "wedding", "sport"};
inline constexpr std::array<int, 3> PREVIEW_PEOPLE_COUNTS = {1, 2, 4};
inline constexpr std::array<const char*, 3> PREVIEW_ORIENTATIONS = {"landscape", "portrait", "square"};
inline constexpr const char* PREVIEW_PHOTO_PREFIX = "../assets/preview-images/";

// "landscape" above 1.15, "portrait" below 0.87, else "square".
const char* previewOrientation(double ratio);

// Yields the photo's URL (a path Qt's file classes read: ":/…" or a file).
using PreviewPhotoLoader = std::function<QFuture<QString>()>;
// By key, "../assets/preview-images/<folder>/<n>.jpg".
using PreviewPhotoRegistry = std::map<QString, PreviewPhotoLoader>;

// One loader per key, each answering `root` followed by the key's path below
// the prefix; keys outside the prefix are left out.
PreviewPhotoRegistry previewPhotoRegistry(const QStringList& keys, const QString& root = QStringLiteral(":/assets/preview-images/"));
// The keys of the compiled-in photos.
QStringList compiledPreviewPhotoKeys();

struct PreviewPhoto
{
    std::string id;
    QString url;
};

// A zone to fill: its id and size.
struct PreviewZone
{
    std::string id;
    double width = 0;
    double height = 0;
};

class PreviewCatalog
{
public:
    // Groups the registry's photos by folder, each sorted by number; keys
    // that do not name a folder and a ".jpg", ".jpeg" or ".png" file are
    // ignored (a number that does not parse counts as 0).
    explicit PreviewCatalog(PreviewPhotoRegistry registry);

    // The photos of the theme, people count and orientation of width /
    // height; when that folder is empty, the theme and people count in every
    // orientation, landscape first.
    std::vector<std::string> previewPhotosFor(const std::string& theme, int people, double width, double height) const;
    // Fails with "[previewCatalog] id inconnu : <id>" for an unknown id.
    QFuture<QString> previewPhotoUrl(const std::string& id) const;
    // previewPhotosFor with their URLs, loaded together.
    QFuture<std::vector<PreviewPhoto>> listPreviewPhotos(const std::string& theme, int people, double width,
        double height) const;
    // The photo as a data URL, read on `workers` (where the URL is known
    // without them); read failures propagate.
    QFuture<std::string> previewPhotoDataUrl(const std::string& id, QThreadPool* workers = nullptr) const;

    // Zone id → photo id, zones in document order; photos are not repeated
    // while a zone's candidates last, `offset` shifts every choice.
    std::map<std::string, std::string> assignPreviewPhotos(const std::vector<PreviewZone>& zones,
        const std::string& theme, int people, int offset = 0) const;

private:
    struct Photo
    {
        int number = 0;
        std::string id;
        QString key;
    };
    PreviewPhotoRegistry m_registry;
    std::map<std::string, std::vector<Photo>> m_folders;
    std::map<std::string, QString> m_keyOf;
};

// The photo at `url` as a data URL, read on the calling thread; throws
// "lecture impossible : …" when the file cannot be read.
std::string readPreviewPhotoDataUrl(const QString& url);

// The catalogue of the compiled-in photos (resources must be registered).
const PreviewCatalog& previewCatalog();

// The photo after `current` among `candidates` that no other zone uses; the
// one right after it when all are used; `current` without candidates.
std::string nextPreviewPhoto(const std::vector<std::string>& candidates, const std::string& current,
    const std::vector<std::string>& usedByOthers);

} // namespace vellumo

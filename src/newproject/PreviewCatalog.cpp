/*
 * Indexes sample photos by folder and hands them out to photo zones. A registry maps each key to a
 * loader that yields a future URL. The catalog parses each key into a folder and a number, keeps
 * every folder sorted by number, and maps photo ids (folder/name) back to their keys. Lookups
 * choose a folder from theme, orientation and people count, falling back to every orientation,
 * then resolve URLs through the loaders. Data URLs are read from those paths, optionally on a
 * thread pool. assignPreviewPhotos and nextPreviewPhoto rotate through the candidates while
 * avoiding photos already taken.
 */
#include "newproject/PreviewCatalog.h"
#include "core/Futures.h"

#include <QThreadPool>
#include <QDirIterator>
#include <QFile>
#include <QFutureSynchronizer>
#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vellumo {

namespace {

std::string folderName(const std::string& theme, const char* orientation, int people)
{
    // For example, "wedding", "portrait" and 2 give "wedding_portrait_2", the form the
    // constructor's regex captures as a folder.
    return theme + "_" + orientation + "_" + std::to_string(people);
}

const char* mimeOf(const QString& url)
{
    const QString lower = url.toLower();
    // Every extension other than .png, in any case, is labelled JPEG.
    return lower.endsWith(QStringLiteral(".png")) ? "image/png" : "image/jpeg";
}

} // namespace

const char* previewOrientation(double ratio)
{
    // A ratio of 1.5 (1200 × 800) is landscape, 0.67 is portrait and 1.0 is square. Exactly 1.15
    // or 0.87 counts as square.
    if (ratio > 1.15)
        return "landscape";
    if (ratio < 0.87)
        return "portrait";
    return "square";
}

PreviewPhotoRegistry previewPhotoRegistry(const QStringList& keys, const QString& root)
{
    PreviewPhotoRegistry registry;
    const QString prefix = QString::fromLatin1(PREVIEW_PHOTO_PREFIX);
    for (const QString& key : keys) {
        if (!key.startsWith(prefix))
            continue;
        // With the default root, "../assets/preview-images/sport_square_1/3.jpg" gives
        // ":/assets/preview-images/sport_square_1/3.jpg".
        const QString url = root + key.mid(prefix.size());
        registry.emplace(key, [url] {
            // The loader hands back a future that is already finished, so callers never wait on
            // it.
            QPromise<QString> promise;
            promise.start();
            promise.addResult(url);
            promise.finish();
            return promise.future();
        });
    }
    return registry;
}

QStringList compiledPreviewPhotoKeys()
{
    QStringList keys;
    const QString root = QStringLiteral(":/assets/preview-images/");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        keys << QString::fromLatin1(PREVIEW_PHOTO_PREFIX) + it.next().mid(root.size());
    return keys;
}

PreviewCatalog::PreviewCatalog(PreviewPhotoRegistry registry)
    : m_registry(std::move(registry))
{
    // Capture 1 is the folder and capture 2 the file's base name. A nested path or another
    // extension does not match.
    static const QRegularExpression shape(
        QStringLiteral("^%1([^/]+)/([^/]+)\\.(jpg|jpeg|png)$").arg(QRegularExpression::escape(QString::fromLatin1(PREVIEW_PHOTO_PREFIX))),
        QRegularExpression::CaseInsensitiveOption);
    for (const auto& [key, loader] : m_registry) {
        const QRegularExpressionMatch m = shape.match(key);
        if (!m.hasMatch())
            continue;
        Photo photo;
        bool ok = false;
        photo.number = m.captured(2).toInt(&ok);
        // A name that is not a number sorts first as 0. stable_sort then keeps such photos in
        // registry order, which is the std::map's key order.
        if (!ok)
            photo.number = 0;
        photo.id = (m.captured(1) + QLatin1Char('/') + m.captured(2)).toStdString();
        photo.key = key;
        // The id leaves out the extension, so "a.jpg" and "a.png" in one folder share an id;
        // m_keyOf keeps the later key, while both photos stay in the folder.
        m_keyOf[photo.id] = key;
        m_folders[m.captured(1).toStdString()].push_back(std::move(photo));
    }
    for (auto& [folder, photos] : m_folders)
        std::stable_sort(photos.begin(), photos.end(), [](const Photo& a, const Photo& b) { return a.number < b.number; });
}

std::vector<std::string> PreviewCatalog::previewPhotosFor(const std::string& theme, int people, double width,
    double height) const
{
    std::vector<std::string> ids;
    auto add = [&](const char* orientation) {
        auto found = m_folders.find(folderName(theme, orientation, people));
        if (found != m_folders.end())
            for (const Photo& p : found->second)
                ids.push_back(p.id);
    };
    // A zero height counts as ratio 1, which is square.
    add(previewOrientation(height != 0 ? width / height : 1));
    if (ids.empty())
        for (const char* orientation : PREVIEW_ORIENTATIONS)
            add(orientation);
    return ids;
}

QFuture<QString> PreviewCatalog::previewPhotoUrl(const std::string& id) const
{
    auto key = m_keyOf.find(id);
    // An unknown id and a key that is no longer in the registry both reach the throw below.
    auto loader = key == m_keyOf.end() ? m_registry.end() : m_registry.find(key->second);
    // The try also catches whatever the loader throws, so every failure comes back as a failed
    // future rather than a synchronous exception.
    try {
        if (loader == m_registry.end() || !loader->second)
            throw std::runtime_error("[previewCatalog] id inconnu : " + id);
        return loader->second();
    } catch (...) {
        QPromise<QString> promise;
        promise.start();
        promise.setException(std::current_exception());
        promise.finish();
        return promise.future();
    }
}

QFuture<std::vector<PreviewPhoto>> PreviewCatalog::listPreviewPhotos(const std::string& theme, int people,
    double width, double height) const
{
    const std::vector<std::string> ids = previewPhotosFor(theme, people, width, height);
    QList<QFuture<QString>> urls;
    for (const std::string& id : ids)
        urls << previewPhotoUrl(id);
    // Each settled future is paired with the id at the same index. A single failed URL fails the
    // whole list rather than dropping that one photo.
    return mapFuture(whenAllSettled(urls), [ids](const QList<QFuture<QString>>& done) {
        std::vector<PreviewPhoto> photos;
        for (qsizetype i = 0; i < done.size(); ++i)
            photos.push_back({ids[size_t(i)], done[i].result()});   // rethrows a failed load
        return photos;
    });
}

QFuture<std::string> PreviewCatalog::previewPhotoDataUrl(const std::string& id, QThreadPool* workers) const
{
    // Qt would take its global pool for a null one.
    return workers ? mapOnPool(previewPhotoUrl(id), workers, &readPreviewPhotoDataUrl)
                   : mapFuture(previewPhotoUrl(id), &readPreviewPhotoDataUrl);
}

std::string readPreviewPhotoDataUrl(const QString& url)
{
    QFile file(url);
    // The whole file is read into memory and base64-encoded, so the result is about four thirds of
    // the file's size plus the prefix.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("lecture impossible : " + url + " (" + file.errorString() + ")").toStdString());
    const QByteArray bytes = file.readAll();
    return std::string("data:") + mimeOf(url) + ";base64," + bytes.toBase64().toStdString();
}

std::map<std::string, std::string> PreviewCatalog::assignPreviewPhotos(const std::vector<PreviewZone>& zones,
    const std::string& theme, int people, int offset) const
{
    std::map<std::string, std::string> chosen;
    std::set<std::string> used;
    std::map<std::string, int> counter;
    for (const PreviewZone& zone : zones) {
        const std::vector<std::string> candidates = previewPhotosFor(theme, people, zone.width, zone.height);
        const int n = int(candidates.size());
        if (n == 0)
            continue;
        // The double modulo keeps the index in range for negative offsets. With n 3, offset -4 and
        // i 0: -4 % 3 is -1, then (-1 + 3) % 3 is 2.
        auto at = [&](long long i) { return candidates[size_t(((i + offset) % n + n) % n)]; };
        std::optional<std::string> pick;
        // The first pass takes the first candidate, counting from the offset position, that no
        // earlier zone took.
        for (int i = 0; i < n && !pick; ++i)
            if (!used.count(at(i)))
                pick = at(i);
        // When every candidate is taken, the zone cycles with one counter per orientation.
        // Successive zones of the same shape then get the offset photo, the next one and so on,
        // instead of all repeating one photo.
        if (!pick) {
            int& c = counter[previewOrientation(zone.height != 0 ? zone.width / zone.height : 1)];
            pick = at(c++);
        }
        used.insert(*pick);
        // For a duplicate zone id only the last pick stays in the map, though every pick remains
        // in used.
        chosen[zone.id] = *pick;
    }
    return chosen;
}

const PreviewCatalog& previewCatalog()
{
    // Built on the first call from the resources registered at that moment; all later calls share
    // the same catalog.
    static const PreviewCatalog catalog(previewPhotoRegistry(compiledPreviewPhotoKeys()));
    return catalog;
}

std::string nextPreviewPhoto(const std::vector<std::string>& candidates, const std::string& current,
    const std::vector<std::string>& usedByOthers)
{
    const int n = int(candidates.size());
    if (n == 0)
        return current;
    const auto found = std::find(candidates.begin(), candidates.end(), current);
    // -1 when current is not a candidate, so the search starts at index 0.
    const int from = found == candidates.end() ? -1 : int(found - candidates.begin());
    for (int step = 1; step <= n; ++step) {
        const std::string& c = candidates[size_t(((from + step) % n + n) % n)];
        if (std::find(usedByOthers.begin(), usedByOthers.end(), c) == usedByOthers.end())
            return c;
    }
    // When others use every candidate, this takes the one right after current, wrapping around.
    // Candidates a, b, c with current c give a.
    return candidates[size_t(((from + 1) % n + n) % n)];
}

} // namespace vellumo

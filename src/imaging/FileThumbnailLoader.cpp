/*
 * Keeps decoded thumbnails of files in a byte-bounded LRU keyed by path, size and fit, and decodes
 * them on a thread pool. request() folds into a pending request for the same key, queues behind
 * another key reading the same path, or starts a new one. The worker stamps the file first and
 * skips the decode when the stamp matches a fresh entry. The answer, handled back on this object,
 * stores the picture and emits thumbnailReady. It then reruns the request if it was asked again or
 * the file was rewritten meanwhile, and starts the next key waiting for that path.
 */
#include "imaging/FileThumbnailLoader.h"

#include "imaging/ImageDecoder.h"
#include "imaging/SvgSanitizer.h"
#include "platform/AssetFiles.h"
#include "core/Futures.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFuture>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vellumo {

struct FileThumbnailLoader::Answer
{
    bool unchanged = false; // the stamp matched the picture already held
    bool decoded = false;
    std::optional<Stamp> stamp;
    QImage image;
};

size_t FileThumbnailLoader::KeyHash::operator()(const Key& key) const
{
    // Mixes the size and fit into the path's hash; for 64x48 with Fill the mix is 64*31+48 = 2032,
    // and Within adds 1<<20.
    return qHash(key.path) ^ (size_t(key.size.width()) * 31 + size_t(key.size.height()) + (size_t(key.fit) << 20));
}

FileThumbnailLoader::FileThumbnailLoader(Reader reader, Options options, QObject* parent)
    : QObject(parent)
    , m_reader(std::move(reader))
    , m_options(std::move(options))
{
    if (!m_options.stamper)
        m_options.stamper = &FileThumbnailLoader::fileStamp;
    if (!m_options.pool) {
        // A pool of its own, waited for as the loader goes. Decodes leave one
        // core to the interface thread: a grid scrolled past hundreds of new
        // thumbnails keeps answering while they decode.
        m_options.pool = new QThreadPool(this);
        // With 8 ideal threads this gives 7; with one, it is still 1.
        m_options.pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    }
}

FileThumbnailLoader::FileThumbnailLoader(Reader reader, QObject* parent)
    : FileThumbnailLoader(std::move(reader), Options(), parent)
{
}

FileThumbnailLoader::Reader FileThumbnailLoader::assetReader(std::shared_ptr<const AssetFiles> files)
{
    // The reader holds the shared AssetFiles, so the files stay alive as long as any copy of the
    // reader does.
    return [files = std::move(files)](const QString& path) { return files->read(path); };
}

std::optional<FileThumbnailLoader::Stamp> FileThumbnailLoader::fileStamp(const QString& path)
{
    const QFileInfo info(path);
    // A missing path or a directory has no stamp, so start() never decodes it.
    if (!info.isFile())
        return std::nullopt;
    return Stamp {info.lastModified().toMSecsSinceEpoch(), info.size()};
}

QImage FileThumbnailLoader::decodeScaled(const QByteArray& input, QSize size, Fit fit)
{
    const std::optional<QByteArray> safe = decodableImageBytes(input);
    if (!safe || safe->isEmpty())
        return {};
    const QByteArray& bytes = *safe;
    // A drawing is drawn sharp at the size asked, small ones enlarged; a
    // picture is reduced while it is read, never held whole when shown small.
    QImage image = isSvgBytes(bytes)
        ? decodeImageBytes(bytes, size)
        : decodeImageBytesFor(bytes, size, fit == Fit::Within ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    if (image.isNull() || size.isEmpty())
        return image;
    if (fit == Fit::Within) {
        // For example, 400x200 within 100x100 gives 100x50; a 1000x1 strip gives 100x0, which is
        // raised to 100x1.
        const QSize within = image.size().scaled(size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (within != image.size())
            image = image.scaled(within, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    if (image.size() != size) {
        const QSize cover = image.size().scaled(size, Qt::KeepAspectRatioByExpanding);
        if (cover != image.size())
            image = image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Centre crop: 400x200 filling 100x100 is first scaled to cover at 200x100, then cut from
        // x 50, y 0.
        image = image.copy((image.width() - size.width()) / 2, (image.height() - size.height()) / 2, size.width(),
            size.height());
    }
    return image;
}

const FileThumbnailLoader::Entry* FileThumbnailLoader::find(const Key& key) const
{
    const auto it = m_index.find(key);
    // Looks up without moving the entry in the LRU; only start() refreshes an entry's place.
    return it == m_index.end() ? nullptr : &*it->second;
}

QImage FileThumbnailLoader::image(const QString& path, QSize size, Fit fit) const
{
    const Entry* entry = find({path, size, fit});
    // Null both for a picture not yet answered and for one answered without a picture; isKnown()
    // tells the two apart.
    return entry ? entry->image : QImage();
}

bool FileThumbnailLoader::isKnown(const QString& path, QSize size, Fit fit) const
{
    return find({path, size, fit}) != nullptr;
}

bool FileThumbnailLoader::isPending(const QString& path, QSize size, Fit fit) const
{
    return m_pending.count({path, size, fit}) > 0;
}

void FileThumbnailLoader::request(const QString& path, QSize size, Fit fit)
{
    const Key key {path, size, fit};
    if (const auto pending = m_pending.find(key); pending != m_pending.end()) {
        // A request folded into a running one marks it to run again; an existing Rewritten mark is
        // kept as the stronger one.
        if (pending->second == Again::No)
            pending->second = Again::Asked;
        return;
    }
    m_pending.emplace(key, Again::No);
    // Only one read runs per path at a time: another size of the same file waits for it.
    if (m_reading.contains(path)) {
        m_waiting.push_back(key);
        return;
    }
    start(key);
}

void FileThumbnailLoader::start(const Key& key)
{
    m_reading.insert(key.path);
    std::optional<Stamp> known;
    bool hadEntry = false;
    if (const auto it = m_index.find(key); it != m_index.end()) {
        known = it->second->stamp;
        // A stale entry counts as absent, so its stamp cannot spare it the decode.
        hadEntry = !it->second->stale;
        m_lru.splice(m_lru.begin(), m_lru, it->second);
    }
    // The worker gets copies of everything it needs and touches no member of the loader.
    QFuture<Answer> work = runOnPool(m_options.pool, [reader = m_reader, stamper = m_options.stamper, path = key.path,
                                               size = key.size, fit = key.fit, known, hadEntry] {
        Answer answer;
        try {
            answer.stamp = stamper(path);
            // Equal stamps include both being nullopt, so a file that is still missing is not
            // answered again.
            if (hadEntry && answer.stamp == known) {
                answer.unchanged = true;
                return answer;
            }
            if (answer.stamp) {
                answer.decoded = true;
                answer.image = decodeScaled(reader(path), size, fit);
            }
        } catch (...) {
            // Refused or unreadable: shown as no picture.
            answer.image = QImage();
        }
        return answer;
    });
    whenSettled(work, this, "vignette de fichier", [this, key](const Answer& answer) {
        m_reading.remove(key.path);
        const Again again = m_pending[key];
        m_pending.erase(key);
        if (answer.decoded)
            ++m_decodes;
        if (!answer.unchanged) {
            store(key, answer);
            emit thumbnailReady(key.path, key.size);
        }
        // The file may have been rewritten after this request looked at it.
        if (again == Again::Rewritten)
            if (const auto it = m_index.find(key); it != m_index.end())
                it->second->stale = true;
        // m_reading no longer holds the path, so this rerun starts at once and takes the path
        // ahead of the keys in m_waiting.
        if (again != Again::No)
            request(key.path, key.size, key.fit);
        startWaiting(key.path);
    }, [this, key](const std::exception_ptr&) {
        m_reading.remove(key.path);
        m_pending.erase(key);
        startWaiting(key.path);
    });
}

void FileThumbnailLoader::startWaiting(const QString& path)
{
    if (m_reading.contains(path))
        return;
    // The first waiting key for the path is started, which keeps keys in the order they were asked
    // for.
    const auto next = std::find_if(m_waiting.begin(), m_waiting.end(), [&path](const Key& k) { return k.path == path; });
    if (next == m_waiting.end())
        return;
    const Key key = *next;
    m_waiting.erase(next);
    start(key);
}

void FileThumbnailLoader::fileRewritten(const QString& path)
{
    std::vector<Key> held;
    for (Entry& entry : m_lru)
        if (entry.key.path == path) {
            entry.stale = true;
            held.push_back(entry.key);
        }
    // A request still waiting reads the file as it is when its turn comes.
    for (auto& [key, again] : m_pending)
        if (key.path == path && std::find(m_waiting.begin(), m_waiting.end(), key) == m_waiting.end())
            again = Again::Rewritten;
    for (const Key& key : held)
        request(key.path, key.size, key.fit);
}

void FileThumbnailLoader::store(const Key& key, const Answer& answer)
{
    if (const auto it = m_index.find(key); it != m_index.end()) {
        // The replaced entry's cost is taken off first, and the new entry goes in fresh, not
        // stale.
        m_used -= it->second->cost;
        m_lru.erase(it->second);
        m_index.erase(it);
    }
    // Cost is the image's bytes, plus two bytes per path character, plus 64; a 64x64 image at 4
    // bytes per pixel with a 40-character path costs 16384 + 80 + 64 = 16528.
    Entry entry {key, answer.stamp, answer.image, answer.image.sizeInBytes() + key.path.size() * 2 + 64};
    m_used += entry.cost;
    m_lru.push_front(std::move(entry));
    m_index.emplace(key, m_lru.begin());
    evict();
}

void FileThumbnailLoader::evict()
{
    // The newest picture stays even when it alone is over the limit.
    while (m_used > m_options.capacityBytes && m_lru.size() > 1) {
        const Entry& last = m_lru.back();
        m_used -= last.cost;
        m_index.erase(last.key);
        m_lru.pop_back();
    }
}

} // namespace vellumo

#include "moc_FileThumbnailLoader.cpp"

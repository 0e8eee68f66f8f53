/*
 * Keeps the user's picked files and folders as normalised absolute paths in two lists. They are
 * loaded once from a JSON store and written back whole after each new grant. Grants and queries
 * take one mutex, and the store is written while it is held, so two grants never interleave their
 * saves. A query matches a normalised path against the files, their ".tmp" siblings and the
 * folders.
 */
#include "platform/FileAccessGrants.h"

#include "core/Json.h"
#include "core/JsonWriter.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellumo {

namespace {

// A missing key or a non-array gives an empty list. Entries that are not strings, or that do not
// normalise to an absolute path, are dropped, and two spellings that normalise alike are kept
// once.
QStringList readList(const Json& doc, std::string_view key, PathStyle style)
{
    QStringList out;
    const Json* list = jsonFind(doc, key);
    if (!jsonIsArray(list))
        return out;
    for (const Json& item : *list) {
        if (!item.is_string())
            continue;
        if (const auto p = normaliseAbsolutePath(QString::fromStdString(item.get<std::string>()), style))
            if (!out.contains(*p))
                out.append(*p);
    }
    return out;
}

} // namespace

FileAccessGrants::FileAccessGrants(QString storePath, PathStyle style)
    : m_storePath(std::move(storePath))
    , m_style(style)
{
    QFile f(m_storePath);
    // A store that cannot be opened, as on a first run, leaves both lists empty without a warning.
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray text = f.readAll();
    // Parsed without exceptions: a text that does not parse gives a discarded document and empty
    // grants, and the next grant overwrites that file.
    const Json doc = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (doc.is_discarded()) {
        qWarning() << "[Vellumo] accès aux fichiers : fichier des autorisations illisible, ignoré :" << m_storePath;
        return;
    }
    m_files = readList(doc, "files", m_style);
    m_folders = readList(doc, "folders", m_style);
}

QString FileAccessGrants::defaultStorePath()
{
    return PlatformPaths::appData() + QStringLiteral("/file-access-grants.json");
}

void FileAccessGrants::grantFile(const QString& path)
{
    grant(path, false);
}

void FileAccessGrants::grantFolder(const QString& path)
{
    grant(path, true);
}

void FileAccessGrants::grant(const QString& path, bool folder)
{
    const auto normalised = normaliseAbsolutePath(path, m_style);
    // A path that does not normalise grants nothing, silently.
    if (!normalised)
        return;
    QMutexLocker lock(&m_mutex);
    QStringList& list = folder ? m_folders : m_files;
    // A grant already held is not saved again, so picking the same file twice leaves the store
    // untouched.
    if (list.contains(*normalised))
        return;
    list.append(*normalised);
    save();
}

bool FileAccessGrants::allows(const QString& path) const
{
    const auto normalised = normaliseAbsolutePath(path, m_style);
    return normalised && allowsNormalised(*normalised);
}

bool FileAccessGrants::allowsNormalised(const QString& normalised) const
{
    QMutexLocker lock(&m_mutex);
    for (const QString& f : m_files)
        if (const auto p = PathPattern::file(f, m_style); p && p->matches(normalised))
            return true;
    // A picked file (a project, an exported PNG) is written through its
    // ".tmp" sibling, so that a crash, a full disk or a stick pulled out
    // never leaves it half-written: its grant covers that sibling too, and
    // nothing else beside the file.
    for (const QString& f : m_files)
        if (const auto p = PathPattern::file(temporaryPathFor(f, TemporaryName::Sibling), m_style); p && p->matches(normalised))
            return true;
    for (const QString& d : m_folders)
        if (const auto p = PathPattern::folder(d, m_style); p && p->matches(normalised))
            return true;
    return false;
}

QStringList FileAccessGrants::files() const
{
    QMutexLocker lock(&m_mutex);
    return m_files;
}

QStringList FileAccessGrants::folders() const
{
    QMutexLocker lock(&m_mutex);
    return m_folders;
}

void FileAccessGrants::save() const
{
    Json doc = Json::object();
    Json files = Json::array();
    for (const QString& f : m_files)
        files.push_back(f.toStdString());
    Json folders = Json::array();
    for (const QString& d : m_folders)
        folders.push_back(d.toStdString());
    jsonSet(doc, "files", std::move(files));
    jsonSet(doc, "folders", std::move(folders));
    const std::string text = toJsonText(doc, 2);

    // The application-data folder may not exist yet, and a replacement needs the target's folder
    // to exist.
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    try {
        // Not through the file service, whose scope these grants extend.
        replaceThroughTemporary(LocalFiles(), m_storePath, QByteArray::fromStdString(text));
    } catch (const std::exception& e) {
        // A failed save keeps the grant in memory for this run only.
        qWarning() << "[Vellumo] accès aux fichiers : autorisations non enregistrées :" << m_storePath << e.what();
    }
}

} // namespace vellumo

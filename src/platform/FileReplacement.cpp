/*
 * Names the temporaries a replacement writes beside its target, recognises them again from a file
 * name, and sweeps those that a killed run left behind. temporaryPathFor builds the names that
 * temporaryTarget reverses. sweepTemporaries lists a folder and keeps names that temporaryTarget
 * accepts and the folder's suffixes allow. It then removes those last written before a given
 * moment.
 */
#include "platform/FileReplacement.h"

#include "config/ServiceError.h"
#include "platform/FileSystemService.h"

#include <QDebug>
#include <QRandomGenerator>

#include <cstring>

namespace vellumo {

namespace {

const QString TEMPORARY_SUFFIX = QStringLiteral(".tmp");
// A quint32 in base 16 has at most 8 digits, so zero-padding to this width gives every unique name
// the length temporaryTarget checks for.
constexpr int UNIQUE_DIGITS = 8;

bool isHexDigits(QStringView text)
{
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    return true;
}

// A target worth the name: a stem and an extension ("a.png", "manifest.json").
bool hasExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 refuses a name that only starts with a dot, and dot < size - 1 refuses one ending in
    // a dot: "a.png" passes, ".png" and "a." do not.
    return dot > 0 && dot < name.size() - 1;
}

bool acceptsTarget(const TemporaryFolder& folder, const QString& target)
{
    if (folder.targetSuffixes.isEmpty())
        return true;
    for (const QString& suffix : folder.targetSuffixes)
        if (target.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

void warnSweep(const QString& path, const std::exception& why)
{
    qWarning().noquote() << QStringLiteral("[Vellumo:Fichiers] Fichier temporaire d'une session précédente non retiré :")
                         << path << why.what();
}

} // namespace

QString temporaryPathFor(const QString& target, TemporaryName name)
{
    if (name == TemporaryName::Sibling)
        return target + TEMPORARY_SUFFIX;
    return target + QLatin1Char('.')
        + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), UNIQUE_DIGITS, 16, QLatin1Char('0'))
        + TEMPORARY_SUFFIX;
}

std::optional<QString> temporaryTarget(const QString& fileName)
{
    if (!fileName.endsWith(TEMPORARY_SUFFIX))
        return std::nullopt;
    QString target = fileName.chopped(TEMPORARY_SUFFIX.size());
    // "<target>.<8 hex digits>": the random part goes, unless what it leaves
    // is no target (a target may itself end in such digits).
    const qsizetype dot = target.lastIndexOf(QLatin1Char('.'));
    // For "a.png.0f3c9a21", the part after the last dot is 8 hex digits and "a.png" has an
    // extension, so the target is "a.png". For "b.0f3c9a21", "b" has no extension, so the digits
    // stay.
    if (dot >= 0 && target.size() - dot - 1 == UNIQUE_DIGITS && isHexDigits(QStringView(target).mid(dot + 1))
        && hasExtension(target.left(dot)))
        target.truncate(dot);
    // Refuses "notes.tmp" (target "notes") and ".tmp" (empty target).
    if (!hasExtension(target))
        return std::nullopt;
    return target;
}

bool isPathRefusal(const std::exception& error)
{
    if (const auto* service = dynamic_cast<const ServiceError*>(&error))
        if (service->kind() == ServiceError::Kind::ForbiddenPath)
            return true;
    // Besides a ServiceError of kind ForbiddenPath, any exception whose message contains
    // "forbidden path" counts as a refusal.
    return std::strstr(error.what(), "forbidden path") != nullptr;
}

namespace detail {

void warnWritingDirectly(const QString& path, const std::exception& refusal)
{
    qWarning().noquote() << QStringLiteral("[Vellumo:Fichiers] Fichier temporaire hors des dossiers autorisés : écriture directe de")
                         << path << refusal.what();
}

void warnTemporaryLeft(const QString& temporary, const std::exception& why)
{
    qWarning().noquote() << QStringLiteral("[Vellumo:Fichiers] Fichier temporaire non retiré :") << temporary << why.what();
}

} // namespace detail

int sweepTemporaries(const FileSystemService& files, const TemporaryFolder& folder, const QDateTime& before)
{
    // A flat folder is read by names alone (a projects folder may hold
    // thousands of files); only a mirror's tree needs each entry's kind.
    QStringList candidates;
    QStringList subfolders;
    try {
        if (folder.recursive) {
            for (const DirEntry& entry : files.readDir(folder.path)) {
                // Links are skipped, so a recursive sweep never follows one out of the folder or
                // removes one.
                if (entry.isSymlink)
                    continue;
                if (entry.isDirectory)
                    subfolders.append(entry.name);
                else if (entry.isFile)
                    candidates.append(entry.name);
            }
        } else {
            candidates = files.readDirNames(folder.path);
        }
    } catch (const std::exception&) {
        // Absent, or not readable: nothing of ours to sweep there.
        return 0;
    }
    int removed = 0;
    for (const QString& name : std::as_const(candidates)) {
        const std::optional<QString> target = temporaryTarget(name);
        if (!target || !acceptsTarget(folder, *target))
            continue;
        const QString path = folder.path + QLatin1Char('/') + name;
        try {
            const FileStat stat = files.stat(path);
            // Only a regular file whose modification time is known and strictly earlier than
            // `before` goes. A folder with a temporary's name, a link, or a file written at or
            // after `before` stays.
            if (!stat.isFile || stat.isSymlink || !stat.modified || *stat.modified >= before)
                continue;
            files.remove(path);
            ++removed;
        } catch (const std::exception& e) {
            // A failed stat or removal is logged, and the sweep goes on with the next name.
            warnSweep(path, e);
        }
    }
    for (const QString& name : std::as_const(subfolders))
        removed += sweepTemporaries(files, {folder.path + QLatin1Char('/') + name, true, folder.targetSuffixes}, before);
    return removed;
}

} // namespace vellumo

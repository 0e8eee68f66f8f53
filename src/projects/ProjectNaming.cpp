/*
 * String helpers for project file names and paths, working on text alone: none touches the disk,
 * and the uniqueness helpers ask the caller whether a name or path is taken. Both '/' and '\'
 * count as separators, and pathKey reduces a path to a lower-case form with single '/' separators
 * for comparisons.
 */
#include "projects/ProjectNaming.h"

namespace vellumo {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

} // namespace

bool estNomFichierProjet(const QString& name)
{
    return name.endsWith(QLatin1String(".vlmo"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".vlmdoc"), Qt::CaseInsensitive);
}

QString assainirNom(const QString& name)
{
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    QString out;
    out.reserve(name.size());
    bool inSpace = false;
    for (const QChar c : name) {
        // Whitespace runs collapse to one space, emitted only before the next kept character, so
        // leading and trailing spaces vanish: "  Mon : plan  " becomes "Mon _ plan".
        if (c.isSpace()) {
            inSpace = true;
            continue;
        }
        if (inSpace && !out.isEmpty())
            out += QLatin1Char(' ');
        inSpace = false;
        out += refused.contains(c) ? QLatin1Char('_') : c;
    }
    // A name that is empty or only spaces falls back to "projet".
    return out.isEmpty() ? QStringLiteral("projet") : out;
}

QString nomExportPng(const QString& projectName)
{
    return assainirNom(projectName) + QStringLiteral(".png");
}

QString nomUnique(const QString& stem, const std::function<bool(const QString& name)>& taken)
{
    const QString extension = QLatin1Char('.') + QLatin1String(PROJECT_EXTENSION);
    QString name = stem + extension;
    // Counting starts at 2: "plan" plus the extension, then "plan-2", "plan-3" and so on, until
    // taken answers false.
    for (qint64 counter = 2; taken(name); ++counter)
        name = stem + QLatin1Char('-') + QString::number(counter) + extension;
    return name;
}

QString cheminLibre(const QString& folder, const QString& name, const std::function<bool(const QString& path)>& exists)
{
    // Only the last dot splits off the extension, so "a.b.vlmo" retries as "a.b-2.vlmo"; a name
    // without a dot gets bare numbered suffixes.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString path = joindreChemin(folder, name);
    for (qint64 counter = 2; exists(path); ++counter)
        path = joindreChemin(folder, stem + QLatin1Char('-') + QString::number(counter) + extension);
    return path;
}

QString nomDepuisChemin(const QString& path)
{
    QString name = dernierComposant(path);
    for (const QString& ext : PROJECT_EXTENSIONS) {
        const QString suffix = QLatin1Char('.') + ext;
        // At most one extension is stripped, whichever of PROJECT_EXTENSIONS matches first,
        // ignoring case.
        if (name.endsWith(suffix, Qt::CaseInsensitive)) {
            name.chop(suffix.size());
            break;
        }
    }
    return name.isEmpty() ? QStringLiteral("Sans titre") : name;
}

QString dernierComposant(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

QString dossierDuChemin(const QString& path)
{
    const qsizetype at = lastSeparator(path);
    return at < 0 ? QString() : path.left(at);
}

QString joindreChemin(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (isSeparator(folder.back()))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString pathKey(const QString& path)
{
    QString out;
    out.reserve(path.size());
    bool previousSeparator = false;
    for (const QChar c : path) {
        if (isSeparator(c)) {
            if (!previousSeparator)
                out += QLatin1Char('/');
            previousSeparator = true;
        } else {
            out += c;
            previousSeparator = false;
        }
    }
    if (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out.toLower();
}

bool estDansDossier(const QString& path, const QString& folder)
{
    const QString key = pathKey(path);
    const QString folderKey = pathKey(folder);
    return key == folderKey
        || (key.size() > folderKey.size() && key.startsWith(folderKey) && key.at(folderKey.size()) == QLatin1Char('/'));
}

bool estCheminAbsolu(const QString& path)
{
    // A drive path: an ASCII letter, a colon, then a separator; C:foo alone is relative.
    if (path.size() >= 3 && path.at(0).isLetter() && path.at(0).unicode() < 128 && path.at(1) == QLatin1Char(':')
        && isSeparator(path.at(2)))
        return true;
    // Two separators then a name, as in \\server\share; a third separator in a row does not count.
    if (path.size() >= 3 && isSeparator(path.at(0)) && isSeparator(path.at(1)) && !isSeparator(path.at(2)))
        return true;
    return path.startsWith(QLatin1Char('/'));
}

} // namespace vellumo

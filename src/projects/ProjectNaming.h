#pragma once

// How the library names project files and compares paths. Pure functions:
// the existence tests they need are handed in.

#include <QString>
#include <QStringList>

#include <functional>

namespace vellumo {

// Every file the library names gets this extension.
inline constexpr char PROJECT_EXTENSION[] = "vlmo";
// Both are offered when opening or importing and both count as project files.
inline const QStringList PROJECT_EXTENSIONS { QStringLiteral("vlmo"), QStringLiteral("vlmdoc") };

// Whether `name` ends in ".vlmo" or ".vlmdoc", in any letter case.
bool estNomFichierProjet(const QString& name);

// A project name as a file-name stem: the characters Windows refuses in
// names become "_", white space is collapsed and trimmed; "projet" when
// nothing is left.
QString assainirNom(const QString& name);

// The file name a PNG export of a project proposes: the project's name made
// a file-name stem as above, then ".png".
QString nomExportPng(const QString& projectName);

// `stem`.vlmo, else `stem`-2.vlmo, -3, … : the first name `taken` answers
// false for.
QString nomUnique(const QString& stem, const std::function<bool(const QString& name)>& taken);

// The first path in `folder` that does not exist for `name`, keeping the
// name's own extension: name, then stem-2.ext, stem-3.ext, … `exists` should
// answer false when it cannot tell.
QString cheminLibre(const QString& folder, const QString& name, const std::function<bool(const QString& path)>& exists);

// The project name a file's path suggests: its last component without a
// project extension; "Sans titre" when that leaves nothing.
QString nomDepuisChemin(const QString& path);

// The last component of a stored path, split on both separators.
QString dernierComposant(const QString& path);
// The path up to its last separator ("" when it has none).
QString dossierDuChemin(const QString& path);

// `folder` and `name` joined by "/" (no separator added after one).
QString joindreChemin(const QString& folder, const QString& name);

// The form under which two paths name the same file: separators merged into
// single "/", no trailing "/", lower case.
QString pathKey(const QString& path);
// Whether `path` is `folder` or lies somewhere below it.
bool estDansDossier(const QString& path, const QString& folder);

// A drive path ("D:\…", "D:/…"), a network path ("\\server\…") or a path
// starting with "/".
bool estCheminAbsolu(const QString& path);

} // namespace vellumo

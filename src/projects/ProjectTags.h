#pragma once

// The tags the program reserves for its own classification, by prefix:
// "_tpl:" a series of format variants of one design, "_grp:" a group within
// the series, "_ref:" the catalogue layout a variant was made from,
// "_dossier:" the library folder a project is filed in. Everything else is a
// plain tag of the user's. Pure functions over tag lists.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vellumo {

inline const QString PREFIXE_TPL = QStringLiteral("_tpl:");
inline const QString PREFIXE_GRP = QStringLiteral("_grp:");
inline const QString PREFIXE_REF = QStringLiteral("_ref:");
inline const QString PREFIXE_DOSSIER = QStringLiteral("_dossier:");

// A folder name that is blank once trimmed.
class DossierSansNomErreur : public std::runtime_error
{
public:
    static constexpr const char* MESSAGE = "[Vellumo:DossiersBibliotheque] Un nom de dossier ne peut pas être vide.";
    DossierSansNomErreur();
};

// The prefix followed by the value.
QString tagTpl(const QString& serie);
QString tagGrp(const QString& groupe);
QString tagRef(const QString& reference);
QString tagDossier(const QString& dossier);

// The text after the prefix of the first tag that starts with it.
std::optional<QString> lireTagTpl(const QStringList& tags);
std::optional<QString> lireTagGrp(const QStringList& tags);
std::optional<QString> lireTagRef(const QStringList& tags);

bool estTagDossier(const QString& tag);
// The folder of a project: the trimmed name of the first folder tag whose
// name is not blank.
std::optional<QString> lireTagDossier(const QStringList& tags);
QStringList retirerTagDossier(const QStringList& tags);
// The tags filed under `dossier` (trimmed): the first folder tag is replaced
// in place and the others removed; without one, the tag is appended. Throws
// DossierSansNomErreur for a blank name.
QStringList poserTagDossier(const QStringList& tags, const QString& dossier);

// Same tags in the same order.
bool memesEtiquettes(const QStringList& a, const QStringList& b);
// The trimmed text, or nothing when that is empty.
std::optional<QString> nomOuNull(const QString& text);
// The folders view is always offered.
constexpr bool dossiersActives()
{
    return true;
}

} // namespace vellumo

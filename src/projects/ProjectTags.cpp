/*
 * Builds and reads the tags the program reserves for itself. Building puts a prefix in front of a
 * value. Reading takes the text after the prefix of the first tag that carries it. Folder tags get
 * more care: reading skips a folder tag whose name is blank once trimmed, and setting a folder
 * keeps the first folder tag's place in the list while dropping any others. Every function returns
 * a new list and leaves its input as it was.
 */
#include "projects/ProjectTags.h"

namespace vellumo {

namespace {

// The first match wins and later tags with the same prefix are ignored, so {"_tpl:a", "_tpl:b"}
// gives "a". The prefix match is case-sensitive. A tag that is exactly the prefix gives an empty
// string, not nothing.
std::optional<QString> valeurApres(const QStringList& tags, const QString& prefix)
{
    for (const QString& tag : tags)
        if (tag.startsWith(prefix))
            return tag.mid(prefix.size());
    return std::nullopt;
}

} // namespace

DossierSansNomErreur::DossierSansNomErreur()
    : std::runtime_error(MESSAGE)
{
}

QString tagTpl(const QString& serie)
{
    return PREFIXE_TPL + serie;
}

QString tagGrp(const QString& groupe)
{
    return PREFIXE_GRP + groupe;
}

QString tagRef(const QString& reference)
{
    return PREFIXE_REF + reference;
}

QString tagDossier(const QString& dossier)
{
    return PREFIXE_DOSSIER + dossier;
}

std::optional<QString> lireTagTpl(const QStringList& tags)
{
    return valeurApres(tags, PREFIXE_TPL);
}

std::optional<QString> lireTagGrp(const QStringList& tags)
{
    return valeurApres(tags, PREFIXE_GRP);
}

std::optional<QString> lireTagRef(const QStringList& tags)
{
    return valeurApres(tags, PREFIXE_REF);
}

bool estTagDossier(const QString& tag)
{
    return tag.startsWith(PREFIXE_DOSSIER);
}

std::optional<QString> lireTagDossier(const QStringList& tags)
{
    // This differs from the other readers: a blank folder tag does not stop the search.
    // {"_dossier:  ", "_dossier: Voyages "} gives "Voyages".
    for (const QString& tag : tags)
        if (estTagDossier(tag))
            if (auto nom = nomOuNull(tag.mid(PREFIXE_DOSSIER.size())))
                return nom;
    return std::nullopt;
}

QStringList retirerTagDossier(const QStringList& tags)
{
    QStringList out;
    for (const QString& tag : tags)
        if (!estTagDossier(tag))
            out.append(tag);
    return out;
}

QStringList poserTagDossier(const QStringList& tags, const QString& dossier)
{
    // The name is checked before the list is walked, so a blank name throws without building
    // anything.
    const auto nom = nomOuNull(dossier);
    if (!nom)
        throw DossierSansNomErreur();
    QStringList out;
    bool pose = false;
    // Example: {"a", "_dossier:x", "b", "_dossier:y"} filed under " Z " gives {"a", "_dossier:Z",
    // "b"}. The first folder tag is replaced where it stands and the second is dropped.
    for (const QString& tag : tags) {
        if (!estTagDossier(tag))
            out.append(tag);
        else if (!pose) {
            out.append(tagDossier(*nom));
            pose = true;
        }
    }
    // When the list has no folder tag, the new one goes at the end.
    if (!pose)
        out.append(tagDossier(*nom));
    return out;
}

bool memesEtiquettes(const QStringList& a, const QStringList& b)
{
    return a == b;
}

std::optional<QString> nomOuNull(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace vellumo

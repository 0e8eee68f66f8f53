/*
 * Derives the folder list from the projects' folder tags, then orders, splits, filters and looks
 * folders up by name. Names are grouped exactly as tagged; only cleDeDossier's key, used by
 * filtering and trouverDossier, folds case, surrounding spaces and combining accents. Sorting goes
 * through a French collator's sort keys.
 */
#include "projects/LibraryFolders.h"

#include "projects/ProjectTags.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace vellumo {

namespace {

QCollator& collateurFrancais()
{
    // ICU collators are costly to open and not to be shared across threads.
    thread_local QCollator collator(QLocale(QLocale::French, QLocale::France));
    return collator;
}

// Sorts by name, comparing precomputed keys rather than the names each time.
void trierParNom(std::vector<DossierBibliotheque>& dossiers)
{
    const QCollator& collator = collateurFrancais();
    std::vector<std::pair<QCollatorSortKey, DossierBibliotheque>> keyed;
    keyed.reserve(dossiers.size());
    for (DossierBibliotheque& d : dossiers)
        keyed.emplace_back(collator.sortKey(d.nom), std::move(d));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i)
        dossiers[i] = std::move(keyed[i].second);
}

bool estMarqueCombinante(char16_t c)
{
    return c >= 0x0300 && c <= 0x036F;
}

} // namespace

QString cleDeDossier(const QString& nom)
{
    // Decomposition splits an accented letter into its base and a combining mark, which the loop
    // then drops: "Noël" becomes "noe" plus U+0308, then "noel".
    const QString decomposed = nom.trimmed().toLower().normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (!estMarqueCombinante(c.unicode()))
            key.append(c);
    return key;
}

std::vector<DossierBibliotheque> listerDossiers(const std::vector<ProjectEntry>& projects)
{
    std::vector<DossierBibliotheque> dossiers;
    QHash<QString, size_t> index;
    for (const ProjectEntry& p : projects) {
        const auto nom = lireTagDossier(p.tags);
        if (!nom)
            continue;
        // Names are grouped as tagged, so "Noël" and "noel" make two folders here.
        auto it = index.find(*nom);
        if (it == index.end()) {
            it = index.insert(*nom, dossiers.size());
            dossiers.push_back({*nom, 0, std::nullopt});
        }
        DossierBibliotheque& d = dossiers[*it];
        ++d.nombre;
        // Latest by text comparison of updated_at; empty dates are ignored, so a folder of undated
        // projects keeps no last use.
        if (!p.updated_at.isEmpty() && (!d.dernierUsage || p.updated_at > *d.dernierUsage))
            d.dernierUsage = p.updated_at;
    }
    trierParNom(dossiers);
    return dossiers;
}

RepartitionDossiers repartirDossiersRecents(std::vector<DossierBibliotheque> dossiers, int n)
{
    // By name first, so that a stable sort by use leaves ties in that order.
    trierParNom(dossiers);
    std::stable_sort(dossiers.begin(), dossiers.end(), [](const DossierBibliotheque& a, const DossierBibliotheque& b) {
        if (a.dernierUsage.has_value() != b.dernierUsage.has_value())
            return a.dernierUsage.has_value();
        return a.dernierUsage && *a.dernierUsage > *b.dernierUsage;
    });
    // A negative n gives no visible folder. With n = 2 and A last used at 03, B never used, C used
    // at 05, the order is C, A, B: visibles A, C, masques B.
    const size_t count = std::min(dossiers.size(), size_t(std::max(n, 0)));
    RepartitionDossiers out;
    out.visibles.assign(std::make_move_iterator(dossiers.begin()), std::make_move_iterator(dossiers.begin() + count));
    out.masques.assign(std::make_move_iterator(dossiers.begin() + count), std::make_move_iterator(dossiers.end()));
    trierParNom(out.visibles);
    trierParNom(out.masques);
    return out;
}

std::vector<DossierBibliotheque> filtrerDossiers(const std::vector<DossierBibliotheque>& dossiers, const QString& requete)
{
    const QString cle = cleDeDossier(requete);
    // A query of only spaces or combining marks has an empty key and keeps every folder.
    if (cle.isEmpty())
        return dossiers;
    std::vector<DossierBibliotheque> out;
    for (const DossierBibliotheque& d : dossiers)
        if (cleDeDossier(d.nom).contains(cle))
            out.push_back(d);
    return out;
}

std::optional<QString> trouverDossier(const std::vector<ProjectEntry>& projects, const QString& nom)
{
    const QString cle = cleDeDossier(nom);
    if (cle.isEmpty())
        return std::nullopt;
    // Folders come in French alphabetical order, so when several names share the key the first of
    // them in that order wins.
    for (const DossierBibliotheque& d : listerDossiers(projects))
        if (cleDeDossier(d.nom) == cle)
            return d.nom;
    return std::nullopt;
}

std::vector<ProjectEntry> projetsDuDossier(const std::vector<ProjectEntry>& projects, const QString& nom)
{
    const QString trimmed = nom.trimmed();
    std::vector<ProjectEntry> out;
    for (const ProjectEntry& p : projects)
        if (lireTagDossier(p.tags) == trimmed)
            out.push_back(p);
    return out;
}

} // namespace vellumo

#pragma once

// The library's folders. A folder exists only through the "_dossier:" tags of
// its projects: there is no folder table and no empty folder. Pure functions
// over the library's entries; the writes are in FolderFiling.h.

#include "projects/ProjectEntry.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellumo {

struct DossierBibliotheque
{
    QString nom;
    int nombre = 0; // projects filed in it
    // The latest updated_at of its projects.
    std::optional<QString> dernierUsage;

    bool operator==(const DossierBibliotheque&) const = default;
};

struct RepartitionDossiers
{
    std::vector<DossierBibliotheque> visibles;
    std::vector<DossierBibliotheque> masques;
};

// The look-up form of a folder name: trimmed, lower case, decomposed, and
// without the combining marks U+0300 to U+036F, so that "Noël" and " noel"
// meet. Filing and listing compare the exact trimmed names.
QString cleDeDossier(const QString& nom);

// One folder per name found on the projects, in French alphabetical order.
std::vector<DossierBibliotheque> listerDossiers(const std::vector<ProjectEntry>& projects);

// The `n` most recently used folders (a folder never used after the others,
// ties by name) and the rest, each part in French alphabetical order.
RepartitionDossiers repartirDossiersRecents(std::vector<DossierBibliotheque> dossiers, int n);

// The folders whose key contains the query's key; all of them for a blank
// query.
std::vector<DossierBibliotheque> filtrerDossiers(const std::vector<DossierBibliotheque>& dossiers, const QString& requete);

// The name of the existing folder that `nom` designates, whatever its case and
// accents; nothing when there is none.
std::optional<QString> trouverDossier(const std::vector<ProjectEntry>& projects, const QString& nom);

// The projects filed in the folder of exactly that (trimmed) name.
std::vector<ProjectEntry> projetsDuDossier(const std::vector<ProjectEntry>& projects, const QString& nom);

} // namespace vellumo

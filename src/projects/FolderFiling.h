#pragma once

// Filing projects into library folders: each change of a project's tags goes
// through a tag writer (ProjectService::ecrireEtiquettes in the program),
// which rewrites the file and the row. Several projects are written one after
// the other; a failure stops there and ends the future with its error, the
// projects written before it staying written. Tags that do not change are
// not written.

#include "projects/ProjectEntry.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vellumo {

// Writes one project's tags; callable from any thread.
using EcrivainEtiquettes = std::function<QFuture<void>(const QString& id, const QStringList& tags)>;

// Files the project under `dossier`; true when its tags changed and were
// written.
QFuture<bool> rangerProjet(const EcrivainEtiquettes& ecrire, const ProjectEntry& project, const QString& dossier);
// Takes the project out of its folder; false when it had none.
QFuture<bool> sortirDuDossier(const EcrivainEtiquettes& ecrire, const ProjectEntry& project);
// Files every project of the folder `ancien` under `nouveau` (trimmed; a
// blank name fails with DossierSansNomErreur); answers how many were
// rewritten. Renaming onto an existing folder merges the two.
QFuture<int> renommerDossier(
    const EcrivainEtiquettes& ecrire, const std::vector<ProjectEntry>& projects, const QString& ancien, const QString& nouveau);
// Takes every project of the folder out of it; answers how many. No project
// and no file is deleted.
QFuture<int> supprimerDossier(const EcrivainEtiquettes& ecrire, const std::vector<ProjectEntry>& projects, const QString& nom);

} // namespace vellumo

#pragma once

#include "projects/FolderFiling.h"
#include "projects/LibraryFolders.h"
#include "projects/ProjectEntry.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

// The state of the home screen's folders view: which folder is open, the
// folder search, a project being dragged onto a folder, and the filing,
// renaming and deleting the user asked for. Widgets show it and call its
// actions; it never touches a widget.
//
// Every write is one gesture: a failure logs "[Vellumo:DossiersBibliotheque]
// Geste de classement refusé" with the error, and the reload function is
// called afterwards in every case (the projects written before a failure stay
// written). Filing goes to the existing folder trouverDossier finds for the
// name, else to the name as typed. Lives on the interface thread.
class DossiersBibliotheque : public QObject
{
    Q_OBJECT

public:
    // How many recently used folders are shown while the folder search is
    // blank.
    static constexpr int PLAFOND = 20;

    // `recharger` reloads the library (its answer comes back through
    // setProjets); `revenir` is the return action of the screen.
    DossiersBibliotheque(EcrivainEtiquettes ecrire, std::function<void()> recharger, std::function<void()> revenir,
        QObject* parent = nullptr);

    // ---- inputs ---------------------------------------------------------------
    void setProjets(std::vector<ProjectEntry> projects);
    // The home screen's own search text.
    void setRechercheAccueil(const QString& text);

    // ---- state ------------------------------------------------------------------
    const std::optional<QString>& dossierOuvert() const { return m_dossierOuvert; }
    const QString& requete() const { return m_requete; }
    const std::optional<QString>& creationGlissee() const { return m_creationGlissee; }
    const std::optional<QString>& dossierVise() const { return m_dossierVise; }
    const std::optional<ProjectEntry>& rangementDe() const { return m_rangementDe; }
    const std::optional<QString>& renommage() const { return m_renommage; }
    const std::optional<QString>& suppression() const { return m_suppression; }

    // ---- derived values --------------------------------------------------------
    const std::vector<ProjectEntry>& projets() const { return m_projets; }
    const std::vector<DossierBibliotheque>& dossiers() const { return m_dossiers; }
    const std::vector<DossierBibliotheque>& dossiersFiltres() const { return m_dossiersFiltres; }
    // The filtered folders during a folder search, else the PLAFOND most
    // recently used, by name.
    const std::vector<DossierBibliotheque>& dossiersPlafonnes() const { return m_dossiersPlafonnes; }
    bool rechercheEnCours() const;
    // The open folder, except during a search.
    std::optional<QString> dossierEffectif() const;
    // The open folder while a search sets it aside.
    std::optional<QString> dossierSuspendu() const;
    int nombreDuDossierEffectif() const;
    // There are folders, none is in effect, and nothing is searched.
    bool toutEstRange() const;

    // ---- actions -----------------------------------------------------------------
    void ouvrir(const QString& dossier);
    void fermer();
    void changerRequete(const QString& text);
    // Clears the folder search and calls the return function.
    void revenir();

    void demarrerGlisser(const QString& projectId);
    void viser(const std::optional<QString>& dossier);
    void terminerGlisser();
    // Clears the drag and files the dragged project under the folder.
    QFuture<void> deposerSurDossier(const QString& dossier);
    QFuture<void> sortirCreation(const ProjectEntry& project);

    void demanderRangement(const ProjectEntry& project);
    void annulerRangement();
    QFuture<void> confirmerRangement(const QString& dossier);

    void demanderRenommage(const QString& dossier);
    void annulerRenommage();
    // A blank name does nothing; an open folder being renamed stays open
    // under its new name.
    QFuture<void> confirmerRenommage(const QString& nouveauNom);

    void demanderSuppression(const QString& dossier);
    void annulerSuppression();
    // Closes the folder when it is open.
    QFuture<void> confirmerSuppression();

signals:
    // Any state or derived value changed.
    void changed();

private:
    // The folder a name files into.
    QString destination(const QString& nom) const;
    // Runs one write; the future ends once the reload was asked for.
    template <class T>
    QFuture<void> geste(QFuture<T> write, std::function<void()> onSuccess = {});
    void recalculerFiltre();
    void fermerSiDisparu();

    EcrivainEtiquettes m_ecrire;
    std::function<void()> m_recharger;
    std::function<void()> m_revenir;

    std::vector<ProjectEntry> m_projets;
    QString m_rechercheAccueil;

    std::optional<QString> m_dossierOuvert;
    QString m_requete;
    std::optional<QString> m_creationGlissee;
    std::optional<QString> m_dossierVise;
    std::optional<ProjectEntry> m_rangementDe;
    std::optional<QString> m_renommage;
    std::optional<QString> m_suppression;

    std::vector<DossierBibliotheque> m_dossiers;
    std::vector<DossierBibliotheque> m_dossiersFiltres;
    std::vector<DossierBibliotheque> m_dossiersPlafonnes;
};

} // namespace vellumo

/*
 * Holds the state of the library's folder view: the projects given by setProjets, the folders
 * derived from them, the open folder, the folder filter and the home search, a drag in progress,
 * and pending move, rename and delete requests. Each change emits changed(). Writes go through
 * geste, which waits for the writer's future, reloads through m_recharger whatever the outcome,
 * and returns a future that finishes after that reload. An active search hides the open folder
 * without forgetting it.
 */
#include "projects/DossiersBibliotheque.h"

#include "core/Timeouts.h"

#include <QDebug>
#include <QPromise>

#include <algorithm>

namespace vellumo {

namespace {

bool estBlanc(const QString& text)
{
    return text.trimmed().isEmpty();
}

QFuture<void> rien()
{
    return QtFuture::makeReadyFuture();
}

} // namespace

DossiersBibliotheque::DossiersBibliotheque(
    EcrivainEtiquettes ecrire, std::function<void()> recharger, std::function<void()> revenir, QObject* parent)
    : QObject(parent)
    , m_ecrire(std::move(ecrire))
    , m_recharger(std::move(recharger))
    , m_revenir(std::move(revenir))
{
}

// ---- inputs ------------------------------------------------------------------

void DossiersBibliotheque::setProjets(std::vector<ProjectEntry> projects)
{
    m_projets = std::move(projects);
    m_dossiers = listerDossiers(m_projets);
    // Done before refiltering: an open folder that no longer exists in the new project list is
    // closed.
    fermerSiDisparu();
    recalculerFiltre();
    emit changed();
}

void DossiersBibliotheque::setRechercheAccueil(const QString& text)
{
    m_rechercheAccueil = text;
    emit changed();
}

void DossiersBibliotheque::fermerSiDisparu()
{
    if (m_dossierOuvert
        && std::none_of(m_dossiers.begin(), m_dossiers.end(), [&](const auto& d) { return d.nom == *m_dossierOuvert; }))
        m_dossierOuvert.reset();
}

void DossiersBibliotheque::recalculerFiltre()
{
    m_dossiersFiltres = filtrerDossiers(m_dossiers, m_requete);
    // With a blank query, only the visible share from repartirDossiersRecents, capped at PLAFOND,
    // is kept. With a query, every match is shown.
    m_dossiersPlafonnes =
        estBlanc(m_requete) ? repartirDossiersRecents(m_dossiersFiltres, PLAFOND).visibles : m_dossiersFiltres;
}

// ---- derived values ------------------------------------------------------------

bool DossiersBibliotheque::rechercheEnCours() const
{
    return !estBlanc(m_requete) || !estBlanc(m_rechercheAccueil);
}

std::optional<QString> DossiersBibliotheque::dossierEffectif() const
{
    // dossierEffectif and dossierSuspendu are complementary: during either search the open folder
    // moves to the suspended side, and it comes back once both queries are blank.
    return rechercheEnCours() ? std::nullopt : m_dossierOuvert;
}

std::optional<QString> DossiersBibliotheque::dossierSuspendu() const
{
    return rechercheEnCours() ? m_dossierOuvert : std::nullopt;
}

int DossiersBibliotheque::nombreDuDossierEffectif() const
{
    const auto effectif = dossierEffectif();
    // Gives 0 when no folder is in effect or its name is not in the current list.
    if (!effectif)
        return 0;
    for (const DossierBibliotheque& d : m_dossiers)
        if (d.nom == *effectif)
            return d.nombre;
    return 0;
}

bool DossiersBibliotheque::toutEstRange() const
{
    // True only when folders exist, none is shown and no search is running.
    return !m_dossiers.empty() && !dossierEffectif() && !rechercheEnCours();
}

// ---- navigation -----------------------------------------------------------------

void DossiersBibliotheque::ouvrir(const QString& dossier)
{
    m_dossierOuvert = dossier;
    emit changed();
}

void DossiersBibliotheque::fermer()
{
    m_dossierOuvert.reset();
    emit changed();
}

void DossiersBibliotheque::changerRequete(const QString& text)
{
    m_requete = text;
    recalculerFiltre();
    emit changed();
}

void DossiersBibliotheque::revenir()
{
    // The query is cleared first, so the callback sees the unfiltered state.
    changerRequete(QString());
    if (m_revenir)
        m_revenir();
}

// ---- gestures -----------------------------------------------------------------------

QString DossiersBibliotheque::destination(const QString& nom) const
{
    // An existing folder that trouverDossier finds for the name is used. Otherwise the name as
    // given becomes the destination.
    return trouverDossier(m_projets, nom).value_or(nom);
}

template <class T>
QFuture<void> DossiersBibliotheque::geste(QFuture<T> write, std::function<void()> onSuccess)
{
    // The returned future never fails. It finishes after the reload both on success and on
    // refusal, and a refusal is only logged. A std::exception thrown by the reload is logged too,
    // and done still finishes.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    const auto reload = [this, done] {
        try {
            if (m_recharger)
                m_recharger();
        } catch (const std::exception& e) {
            qCritical().noquote() << "[Vellumo:DossiersBibliotheque] Rechargement impossible :" << e.what();
        }
        done->finish();
    };
    whenSettled(
        std::move(write), this,
        [this, reload, onSuccess](auto&&...) {
            // changed() is emitted only when onSuccess altered local state, and before the reload.
            if (onSuccess) {
                onSuccess();
                emit changed();
            }
            reload();
        },
        [reload](const std::exception_ptr& error) {
            qCritical().noquote() << "[Vellumo:DossiersBibliotheque] Geste de classement refusé" << errorMessage(error);
            reload();
        });
    return future;
}

void DossiersBibliotheque::demarrerGlisser(const QString& projectId)
{
    m_creationGlissee = projectId;
    emit changed();
}

void DossiersBibliotheque::viser(const std::optional<QString>& dossier)
{
    m_dossierVise = dossier;
    emit changed();
}

void DossiersBibliotheque::terminerGlisser()
{
    m_creationGlissee.reset();
    m_dossierVise.reset();
    emit changed();
}

QFuture<void> DossiersBibliotheque::deposerSurDossier(const QString& dossier)
{
    // The dragged id is read before terminerGlisser clears it. A drop with no drag, or with a
    // project that is no longer listed, writes nothing and returns a ready future.
    const std::optional<QString> id = m_creationGlissee;
    terminerGlisser();
    if (!id)
        return rien();
    const auto it = std::find_if(m_projets.begin(), m_projets.end(), [&](const ProjectEntry& p) { return p.id == *id; });
    if (it == m_projets.end())
        return rien();
    return geste(rangerProjet(m_ecrire, *it, destination(dossier)));
}

QFuture<void> DossiersBibliotheque::sortirCreation(const ProjectEntry& project)
{
    return geste(sortirDuDossier(m_ecrire, project));
}

void DossiersBibliotheque::demanderRangement(const ProjectEntry& project)
{
    m_rangementDe = project;
    emit changed();
}

void DossiersBibliotheque::annulerRangement()
{
    m_rangementDe.reset();
    emit changed();
}

QFuture<void> DossiersBibliotheque::confirmerRangement(const QString& dossier)
{
    // The request is cleared and changed() emitted before the write starts, so the dialog closes
    // whatever the outcome.
    const std::optional<ProjectEntry> project = std::exchange(m_rangementDe, std::nullopt);
    emit changed();
    if (!project)
        return rien();
    return geste(rangerProjet(m_ecrire, *project, destination(dossier)));
}

void DossiersBibliotheque::demanderRenommage(const QString& dossier)
{
    m_renommage = dossier;
    emit changed();
}

void DossiersBibliotheque::annulerRenommage()
{
    m_renommage.reset();
    emit changed();
}

QFuture<void> DossiersBibliotheque::confirmerRenommage(const QString& nouveauNom)
{
    // A blank name, or no pending rename, leaves everything as it is and writes nothing.
    if (estBlanc(nouveauNom) || !m_renommage)
        return rien();
    const QString ancien = *std::exchange(m_renommage, std::nullopt);
    emit changed();
    const QString nouveau = nouveauNom.trimmed();
    // The open folder follows the rename only after the write succeeds. On failure it keeps the
    // old name.
    return geste(renommerDossier(m_ecrire, m_projets, ancien, nouveau), [this, ancien, nouveau] {
        if (m_dossierOuvert == ancien)
            m_dossierOuvert = nouveau;
    });
}

void DossiersBibliotheque::demanderSuppression(const QString& dossier)
{
    m_suppression = dossier;
    emit changed();
}

void DossiersBibliotheque::annulerSuppression()
{
    m_suppression.reset();
    emit changed();
}

QFuture<void> DossiersBibliotheque::confirmerSuppression()
{
    const std::optional<QString> nom = std::exchange(m_suppression, std::nullopt);
    // The open folder is closed before the write, even if the deletion later fails.
    if (nom && m_dossierOuvert == nom)
        m_dossierOuvert.reset();
    emit changed();
    if (!nom)
        return rien();
    return geste(supprimerDossier(m_ecrire, m_projets, *nom));
}

} // namespace vellumo

#include "moc_DossiersBibliotheque.cpp"

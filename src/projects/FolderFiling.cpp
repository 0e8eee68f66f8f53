/*
 * Turns folder gestures into tag writes: each public function computes every affected project's
 * new tag list, skips lists that would not change, and hands the rest to a Serie. The Serie calls
 * the writer for one project and starts the next only once that future settles, so only one write
 * is pending at a time. Its future ends with the count of writes, or with the first error, the
 * earlier writes staying done.
 */
#include "projects/FolderFiling.h"

#include "core/Timeouts.h"
#include "projects/LibraryFolders.h"
#include "projects/ProjectTags.h"
#include "core/Futures.h"

#include <QPromise>

#include <exception>
#include <memory>
#include <utility>

namespace vellumo {

namespace {

struct Ecriture
{
    QString id;
    QStringList tags;
};

// Writes one after the other, never two at once.
class Serie : public std::enable_shared_from_this<Serie>
{
public:
    Serie(EcrivainEtiquettes ecrire, std::vector<Ecriture> ecritures)
        : m_ecrire(std::move(ecrire))
        , m_ecritures(std::move(ecritures))
    {
        m_promise.start();
    }

    QFuture<int> future() { return m_promise.future(); }

    void suivante()
    {
        // Reached after the last write settled, or at once for an empty list, which so ends with
        // 0.
        if (m_next == m_ecritures.size()) {
            m_promise.addResult(int(m_ecritures.size()));
            m_promise.finish();
            return;
        }
        // The index moves on before the call, so the next settle starts the following entry.
        const Ecriture& e = m_ecritures[m_next++];
        QFuture<void> written;
        try {
            written = m_ecrire(e.id, e.tags);
        } catch (...) {
            echec(std::current_exception());
            return;
        }
        // Each callback holds a shared pointer, keeping the series alive until the pending write
        // settles; this needs the object to be owned by a shared_ptr, as ecrireEnSerie does.
        auto self = shared_from_this();
        whenSettledAnywhere(
            written, "classement", [self] { self->suivante(); },
            [self](const std::exception_ptr& error) { self->echec(error); });
    }

private:
    void echec(std::exception_ptr error)
    {
        m_promise.setException(std::move(error));
        m_promise.finish();
    }

    EcrivainEtiquettes m_ecrire;
    std::vector<Ecriture> m_ecritures;
    size_t m_next = 0;
    QPromise<int> m_promise;
};

QFuture<int> ecrireEnSerie(const EcrivainEtiquettes& ecrire, std::vector<Ecriture> ecritures)
{
    auto serie = std::make_shared<Serie>(ecrire, std::move(ecritures));
    QFuture<int> future = serie->future();
    serie->suivante();
    return future;
}

QFuture<bool> ecrireSiChange(const EcrivainEtiquettes& ecrire, const ProjectEntry& project, const QStringList& tags)
{
    std::vector<Ecriture> ecritures;
    // Equal lists give an empty series, which answers 0 and so false without calling the writer.
    if (tags != project.tags)
        ecritures.push_back({project.id, tags});
    return mapFuture(ecrireEnSerie(ecrire, std::move(ecritures)), [](int n) { return n > 0; });
}

template <class T>
QFuture<T> echoue(std::exception_ptr error)
{
    QPromise<T> promise;
    QFuture<T> future = promise.future();
    promise.start();
    promise.setException(std::move(error));
    promise.finish();
    return future;
}

} // namespace

QFuture<bool> rangerProjet(const EcrivainEtiquettes& ecrire, const ProjectEntry& project, const QString& dossier)
{
    QStringList tags;
    try {
        tags = poserTagDossier(project.tags, dossier);
    } catch (...) {
        // An exception from poserTagDossier becomes a failed future rather than escaping this
        // call.
        return echoue<bool>(std::current_exception());
    }
    return ecrireSiChange(ecrire, project, tags);
}

QFuture<bool> sortirDuDossier(const EcrivainEtiquettes& ecrire, const ProjectEntry& project)
{
    // No folder tag: nothing is written and the answer is false at once.
    if (!lireTagDossier(project.tags))
        return QtFuture::makeReadyFuture(false);
    return mapFuture(ecrireSiChange(ecrire, project, retirerTagDossier(project.tags)), [](bool) { return true; });
}

QFuture<int> renommerDossier(
    const EcrivainEtiquettes& ecrire, const std::vector<ProjectEntry>& projects, const QString& ancien, const QString& nouveau)
{
    const QString nom = nouveau.trimmed();
    if (nom.isEmpty())
        return echoue<int>(std::make_exception_ptr(DossierSansNomErreur()));
    std::vector<Ecriture> ecritures;
    for (const ProjectEntry& p : projetsDuDossier(projects, ancien)) {
        QStringList tags = poserTagDossier(p.tags, nom);
        // Projects that already carry the new tag are not rewritten, so the count covers only real
        // writes.
        if (tags != p.tags)
            ecritures.push_back({p.id, std::move(tags)});
    }
    return ecrireEnSerie(ecrire, std::move(ecritures));
}

QFuture<int> supprimerDossier(const EcrivainEtiquettes& ecrire, const std::vector<ProjectEntry>& projects, const QString& nom)
{
    std::vector<Ecriture> ecritures;
    for (const ProjectEntry& p : projetsDuDossier(projects, nom))
        ecritures.push_back({p.id, retirerTagDossier(p.tags)});
    return ecrireEnSerie(ecrire, std::move(ecritures));
}

} // namespace vellumo

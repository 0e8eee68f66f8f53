/*
 * Records a finished publication in two places: a Published status write through the project
 * service for the published project's id, and a metadata update on the open project while its id
 * still matches. Both carry the same event and mask fields, with the sent events merged into the
 * freshest metadata at hand.
 */
#include "live/ui/PublicationRecord.h"

#include "document/EvenementEnvoye.h"
#include "projects/ProjectService.h"
#include "projects/open/ProjectModel.h"

#include <QtDebug>

namespace vellumo {

void enregistrerPublication(
    ProjectService* service, ProjectModel* openProject, const PublishOutcome& outcome, const QString& nowIso)
{
    const ProjectFile* current =
        openProject && openProject->currentProject() ? &*openProject->currentProject() : nullptr;
    const QString openId = current ? QString::fromStdString(jsonStringOr(current->metadata, "id", "")) : QString();
    const bool stillOpen = openProject && openId == outcome.projectId;

    // The sent events are added to the freshest list of that project.
    const Json& base = stillOpen && current ? current->metadata : outcome.projectMetadata;
    const Json envoyes = toJson(ajouterEvenementsEnvoyes(
        base, {EvenementEnvoye{outcome.eventId.toStdString(), outcome.eventName.toStdString()}}));

    Json fields = Json::object();
    fields["lastPublishedEventId"] = outcome.eventId.toStdString();
    fields["lastPublishedEventName"] = outcome.eventName.toStdString();
    // The field is left out of both writes when no success carried a mask id.
    if (!outcome.maskId.isEmpty())
        fields["lastPublishedMaskId"] = outcome.maskId.toStdString();
    fields["lastPublishedMaskIds"] = maskIdsToJson(outcome.maskIds);

    // No service or no published project means no library write; the open project may still be
    // updated below.
    if (service && !outcome.projectId.isEmpty()) {
        Json publication = fields;
        publication["publishedAt"] = nowIso.toStdString();
        publication["evenementsEnvoyes"] = envoyes;
        // Not awaited: a failed write is the service's to log.
        whenSettledAnywhere(
            service->ecrireStatut(outcome.projectId, ProjectStatus::Published, publication), "publication", [] {},
            [](const std::exception_ptr& error) {
                qWarning().noquote() << "[Vellumo:Publication] statut non enregistré :" << errorText(error);
            });
    }
    if (stillOpen) {
        Json partial = fields;
        // The open metadata takes the status and time under its own keys, status and
        // lastPublishedAt, where the service write uses publishedAt.
        partial["status"] = "published";
        partial["lastPublishedAt"] = nowIso.toStdString();
        partial["evenementsEnvoyes"] = envoyes;
        openProject->updateProjectMetadata(partial);
    }
}

} // namespace vellumo

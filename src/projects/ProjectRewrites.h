#pragma once

// How the service changes a project file's metadata without touching the
// rest: the changes handed to the store for a rename, a status and tags, and
// the re-identified copies of imports and duplicates.
//
// A change is made to the metadata object alone. The store streams the file
// through it (reecrireEnFlux, ProjectStreams.h); the whole-text form below
// parses the file's own text, checks it is a project file (a failure throws
// before anything is written), edits metadata in place and gives the value
// back with a two-space indent: the text the stream must match, and the one
// the store falls back on. Keys keep their order and unknown keys survive,
// which a round trip through templateToProjectFile would not guarantee.

#include "core/Json.h"
#include "document/Enums.h"
#include "document/ProjectFile.h"
#include "projects/ProjectStreams.h"

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace vellumo {

// The publication fields a status write may carry, as the keys of one
// object: "lastPublishedEventName", "lastPublishedEventId", "publishedAt",
// "lastPublishedMaskId", "lastPublishedMaskIds", "evenementsEnvoyes" (a list
// of {"id", "nom"}). A key that is present is written, even when its value is
// null; an absent key leaves the file's value alone.
using ChampsPublication = Json;

// The file value of a project file's text (a leading BOM skipped). Throws
// JsonParseError or FichierProjetInvalideErreur.
Json lireDocumentProjet(std::string_view text);

// The document with metadata.status set and each given publication field
// copied into metadata ("publishedAt" becomes "lastPublishedAt"). Fields not
// given keep their values; updated_at does not change.
Json appliquerStatut(Json document, ProjectStatus status, const ChampsPublication& publication);

// The three changes: the name and updated_at; the status and publication
// fields (appliquerStatut); the tags.
RetoucheMetadonnees retoucheNom(const QString& name, const QString& updatedAt);
RetoucheMetadonnees retoucheStatut(ProjectStatus status, const ChampsPublication& publication);
RetoucheMetadonnees retoucheEtiquettes(const QStringList& tags);

// The text of a project file's text with its metadata changed, made whole.
// Throws as lireDocumentProjet.
std::string reecrireDocument(std::string_view text, const RetoucheMetadonnees& retouche);

// The texts of the three rewrites, made whole.
std::string reecrireNom(std::string_view text, const QString& name, const QString& updatedAt);
std::string reecrireStatut(std::string_view text, ProjectStatus status, const ChampsPublication& publication);
std::string reecrireEtiquettes(std::string_view text, const QStringList& tags);

// The tags as a JSON list of texts.
Json etiquettesJson(const QStringList& tags);

// A copy that reads as a new draft: the given id and name, created_at and
// updated_at set to `time`, and no status or publication fields. Tags, event
// code, author, content type, sent events and the whole body are kept.
ProjectFile copieReidentifiee(ProjectFile file, const std::string& id, const QString& name, const std::string& time);

} // namespace vellumo

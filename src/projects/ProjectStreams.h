#pragma once

// Project files walked as a stream, for the store's work that needs only a
// few small fields of a file whose pictures may weigh tens of megabytes: a
// rewrite of its metadata (rename, status, tags), the summary that makes its
// library row, its id. The file is read a chunk at a time (JsonPullReader)
// and a picture's data is never held.
//
// Each answers exactly what the whole-text path answers (parseJson, then
// validerFichierProjet): the same text written, the same summary, the same
// refusal. Where a stream cannot be sure of that (a text the pull reader
// refuses though parseJson would read or refuse it otherwise, a duplicate
// key, a nesting deeper than parseJson takes, a value that is not an object
// at the top), it throws FluxNonReproductible and the caller takes the
// whole-text path for that file.

#include "core/Json.h"

#include <QtGlobal>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

class QIODevice;

namespace vellumo {

// A change of a project file's metadata object (validated: it holds a
// non-empty "id" and a text "name").
using RetoucheMetadonnees = std::function<void(Json& metadata)>;

// The stream cannot answer as the whole text would: read the file whole.
class FluxNonReproductible : public std::runtime_error
{
public:
    explicit FluxNonReproductible(const std::string& why);
};

// Writes to `sink`, piece by piece, the text of the project file read from
// `device` with its metadata changed by `retouche`: byte for byte what
// JsonWriter writes for the file's value so changed. Throws
// FichierProjetInvalideErreur for a file validerFichierProjet refuses (once
// the whole text is read), FluxNonReproductible, or what the sink throws.
void reecrireEnFlux(
    QIODevice& device, const RetoucheMetadonnees& retouche, const std::function<void(std::string_view)>& sink);

// What a library row holds of a project file.
struct ResumeProjet
{
    std::string formatVersion; // empty when not a text
    Json metadata = Json::object();
    Json canvasWidth;  // null when absent
    Json canvasHeight;
    qint64 elements = 0;
    qint64 photoZones = 0; // elements of type "photo_zone"
};

// The summary of the project file read from `device`, validated as
// validerFichierProjet validates the file's value (the format's version is
// not checked). Throws FichierProjetInvalideErreur or FluxNonReproductible.
ResumeProjet lireResumeEnFlux(QIODevice& device);

} // namespace vellumo

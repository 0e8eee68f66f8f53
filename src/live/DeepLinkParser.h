#pragma once

// What an incoming link asks of the program. Links of the scheme "vellumo"
// carry up to three requests, each named as the URL's host or as its path
// after one or two slashes (vellumo://publish, vellumo:///publish and
// vellumo:////publish are the same request):
//   publish      event_id (any non-empty text), event_name (decoded twice)
//   open         project (any non-empty text), with a fallback mask from
//                event_id, event_name, mask_id and mode when they are valid
//   import-mask  a mask reference from event_id, event_name, mask_id, mode
// A web link (http or https) with an "evenement" parameter is a web form the
// program does not act on.

#include "live/MaskReference.h"

#include <QString>

#include <optional>

namespace vellumo {

struct PublishRequest
{
    QString eventId;
    QString eventName;
    friend bool operator==(const PublishRequest&, const PublishRequest&) = default;
};

struct DeepLinkResult
{
    enum class Type {
        LienBureau,   // at least one request
        Aucun,        // asks for nothing
        EvenementWeb, // a web form; dropped
        Invalide,     // could not be read; see `raison`
    };

    Type type = Type::Aucun;
    std::optional<PublishRequest> publier;
    std::optional<QString> ouvrirProjet;
    std::optional<MaskReference> importerMasque;
    std::optional<MaskReference> masqueDeSecours;
    QString raison;
};

// "lien-bureau", "aucun", "evenement-web", "invalide".
QString toString(DeepLinkResult::Type type);

DeepLinkResult parseDeepLink(const QString& url);

} // namespace vellumo

#pragma once

// The live-engine events a project was sent to, read from project metadata
// (or a library record with the same field names).

#include "core/Json.h"

#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

struct EvenementEnvoye
{
    std::string id;
    std::string nom;

    bool operator==(const EvenementEnvoye&) const = default;
};

// The stored "evenementsEnvoyes" list, completed with the last published
// event when it is missing there (named after its id when it has no name);
// the first entry of each id wins. Entries without a text id are skipped.
std::vector<EvenementEnvoye> listerEvenementsEnvoyes(const Json& record);

bool estEnvoyeA(const Json& record, std::string_view eventId);

// The record's list with each given event replacing the entry of the same id
// (taking its name) or appended.
std::vector<EvenementEnvoye> ajouterEvenementsEnvoyes(const Json& record, const std::vector<EvenementEnvoye>& events);

// The list as stored: [{"id": …, "nom": …}, …].
Json toJson(const std::vector<EvenementEnvoye>& events);

} // namespace vellumo

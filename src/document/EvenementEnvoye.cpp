/*
 * Builds the list of events a record was sent to from its stored list and its last-published
 * fields, merges new events into that list, and writes the list back as JSON. Each function
 * rebuilds the list from the record; none changes the record.
 */
#include "document/EvenementEnvoye.h"

#include <algorithm>

namespace vellumo {

namespace {

bool listed(const std::vector<EvenementEnvoye>& list, std::string_view id)
{
    return std::any_of(list.begin(), list.end(), [&](const EvenementEnvoye& e) { return e.id == id; });
}

} // namespace

std::vector<EvenementEnvoye> listerEvenementsEnvoyes(const Json& record)
{
    std::vector<EvenementEnvoye> out;
    // Drops a later entry whose id is already listed: a stored [{a,"X"},{a,"Y"}] gives one entry,
    // named "X".
    const auto add = [&](EvenementEnvoye e) {
        if (!listed(out, e.id))
            out.push_back(std::move(e));
    };
    if (const Json* list = jsonFind(record, "evenementsEnvoyes"); jsonIsArray(list)) {
        for (const Json& item : *list) {
            if (const auto id = jsonString(item, "id"))
                add({*id, jsonStringOr(item, "nom", "")});
        }
    }
    // Added after the stored list, so it appears only when that list lacks its id; an empty id is
    // ignored.
    if (const auto lastId = jsonString(record, "lastPublishedEventId"); lastId && !lastId->empty())
        add({*lastId, jsonString(record, "lastPublishedEventName").value_or(*lastId)});
    return out;
}

bool estEnvoyeA(const Json& record, std::string_view eventId)
{
    return listed(listerEvenementsEnvoyes(record), eventId);
}

std::vector<EvenementEnvoye> ajouterEvenementsEnvoyes(const Json& record, const std::vector<EvenementEnvoye>& events)
{
    std::vector<EvenementEnvoye> out = listerEvenementsEnvoyes(record);
    for (const EvenementEnvoye& e : events) {
        // A replaced entry keeps its place. An id given twice in `events` is appended once and
        // then renamed, so the last name wins.
        const auto it = std::find_if(out.begin(), out.end(), [&](const EvenementEnvoye& o) { return o.id == e.id; });
        if (it != out.end())
            it->nom = e.nom;
        else
            out.push_back(e);
    }
    return out;
}

Json toJson(const std::vector<EvenementEnvoye>& events)
{
    Json out = Json::array();
    for (const EvenementEnvoye& e : events) {
        Json item = Json::object();
        jsonSet(item, "id", e.id);
        jsonSet(item, "nom", e.nom);
        out.push_back(std::move(item));
    }
    return out;
}

} // namespace vellumo

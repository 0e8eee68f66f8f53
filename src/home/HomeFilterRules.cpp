/*
 * Pure rules for the filter bar: card-size snapping, the chosen event's name, and the event menu's
 * entries.
 */
#include "home/HomeFilterRules.h"

namespace vellumo {

int steppedCardSize(int value)
{
    // Adding half a step before the integer division rounds to the nearest step above the minimum,
    // not down.
    return CARD_SIZE_MIN + (value - CARD_SIZE_MIN + CARD_SIZE_STEP / 2) / CARD_SIZE_STEP * CARD_SIZE_STEP;
}

QString chosenEventName(const std::vector<EventCount>& counts, const QString& chosen,
    const std::optional<QString>& fallback)
{
    QString name;
    for (const EventCount& e : counts)
        if (e.eventId == chosen)
            name = e.eventName;
    if (name.isEmpty() && fallback)
        name = *fallback;
    return name;
}

EventMenuList eventMenuList(const std::vector<EventCount>& counts, const QString& query)
{
    EventMenuList list;
    const QString folded = foldText(query.trimmed());
    for (const EventCount& e : counts) {
        // The total sums every event's count, including events the query filters out.
        list.total += e.count;
        if (folded.isEmpty() || foldText(e.eventName).contains(folded))
            list.shown.push_back(e);
    }
    return list;
}

} // namespace vellumo

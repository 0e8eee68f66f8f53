#pragma once

// The rules behind the home screen's filter bar, as pure functions: the card
// size the slider lands on, the name the event button shows, and the entries
// of the event menu for what is typed in its search.

#include "home/HomeView.h"

#include <optional>
#include <vector>

namespace vellumo {

// The slider's value rounded to the nearest step of the card sizes.
int steppedCardSize(int value);

// The name of the chosen event: its name among the counted events, else
// `fallback` (the event of a publish request, which may have no project
// yet), else empty.
QString chosenEventName(const std::vector<EventCount>& counts, const QString& chosen,
    const std::optional<QString>& fallback);

// The event menu: the projects of every event together, then the events
// whose folded name holds the folded query (all of them for a blank one).
struct EventMenuList
{
    int total = 0;
    std::vector<EventCount> shown;
};
EventMenuList eventMenuList(const std::vector<EventCount>& counts, const QString& query);

} // namespace vellumo

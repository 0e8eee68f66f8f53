/*
 * Table-driven checks of the home filter rules: snapping the card-size slider, naming the chosen
 * event, and filtering the event menu while keeping its total.
 */
#include "home/HomeFilterRules.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(HomeFilterRulesTest, TheCardSizeSliderLandsOnTheNearestStep)
{
    const struct
    {
        int value;
        int size;
    } cases[] = {
        {CARD_SIZE_MIN, CARD_SIZE_MIN},
        {154, 150},
        {155, 160},
        {219, 220},
        {CARD_SIZE_MAX, CARD_SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(steppedCardSize(c.value), c.size);
    }
}

// Three events with project counts 3, 2 and 1, summing to the total of 6 expected from the menu.
const std::vector<EventCount> EVENTS{
    {QStringLiteral("ev1"), QStringLiteral("Été à Lyon"), 3},
    {QStringLiteral("ev2"), QStringLiteral("Mariage Nice"), 2},
    {QStringLiteral("ev3"), QStringLiteral("Salon de l'été"), 1},
};

// The name comes from the counts when the chosen id is listed there, otherwise from the request,
// otherwise it is empty.
TEST(HomeFilterRulesTest, TheChosenEventIsNamedFromTheCountsElseFromTheRequest)
{
    const struct
    {
        const char* name;
        QString chosen;
        std::optional<QString> requested;
        QString shown;
    } cases[] = {
        {"counted", "ev2", std::nullopt, "Mariage Nice"},
        // The count wins over the request's own name.
        {"counted and requested", "ev2", QStringLiteral("Ancien nom"), "Mariage Nice"},
        // A requested event no project was sent to yet.
        {"requested only", "ev-new", QStringLiteral("Gala"), "Gala"},
        {"unknown", "ev-new", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chosenEventName(EVENTS, c.chosen, c.requested), c.shown);
    }
}

// Blank queries show every event. " ete " matches both names holding "Été" or "été", so trimming
// and folding act on query and names alike.
TEST(HomeFilterRulesTest, TheEventMenuFiltersByFoldedNameAndCountsEveryEvent)
{
    const struct
    {
        const char* query;
        QStringList shown;
    } cases[] = {
        {"", {"ev1", "ev2", "ev3"}},
        {"   ", {"ev1", "ev2", "ev3"}},
        // Accents and case are folded on both sides; spaces around are trimmed.
        {" ete ", {"ev1", "ev3"}},
        {"ÉTÉ À", {"ev1"}},
        {"nice", {"ev2"}},
        {"berlin", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const EventMenuList list = eventMenuList(EVENTS, QString::fromUtf8(c.query));
        QStringList ids;
        for (const EventCount& e : list.shown)
            ids << e.eventId;
        EXPECT_EQ(ids, c.shown);
        // "All events" counts every event, whatever the search leaves.
        EXPECT_EQ(list.total, 6);
    }
}

} // namespace
} // namespace vellumo

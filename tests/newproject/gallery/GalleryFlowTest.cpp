/*
 * Drives GalleryFlow through short scripts of page events and checks where it lands: the step
 * shown, the source chosen, the open collection, the error line and whether the page must drop its
 * choice in the collection. apply turns each Move into one call on the flow and passes on that
 * call's drop signal, so each row of TransitionTable is replayed on a fresh flow built with an
 * optional starting source. A second test follows creation requests by number, where only the
 * current request's answer counts. A third checks that sourceChosen is emitted for the user's own
 * picks and not for sources handed over from the other page.
 */
#include "newproject/gallery/GalleryFlow.h"

#include <gtest/gtest.h>

#include <vector>

namespace vellumo {
namespace {

// What happens to a page, as the flow hears it.
enum class Move {
    SeriesArrive, // collections listed, the open one among them
    SeriesLoseZen, // collections listed, "zen" no longer
    SeriesEmpty, // no collection left
    OpenZen,
    Back,
    TabCollections,
    TabBlank,
    TabCanvas,
    Freeze,
    TakeCanvas, // the other page chose the canvas
    CreationFails,
    CreationSucceeds,
    ChoiceChanged,
};

// Whether the page must drop its choice in the collection.
bool apply(GalleryFlow& flow, Move move)
{
    // "zen" is the only collection these scripts open, so SeriesLoseZen only drops something after
    // OpenZen.
    const QString zen = QStringLiteral("zen");
    switch (move) {
    // The two flags are whether any collection is listed and whether the open one still is;
    // setSeries's answer is the drop signal.
    case Move::SeriesArrive:
        return flow.setSeries(true, true);
    case Move::SeriesLoseZen:
        return flow.setSeries(true, false);
    case Move::SeriesEmpty:
        return flow.setSeries(false, false);
    case Move::OpenZen:
        flow.open(zen);
        return false;
    // backToSeries answers nothing, so apply reports the drop itself; every row ending in Back
    // expects true.
    case Move::Back:
        flow.backToSeries();
        return true;
    case Move::TabCollections:
        return flow.chooseSource(GallerySource::Collections);
    case Move::TabBlank:
        return flow.chooseSource(GallerySource::Blank);
    case Move::TabCanvas:
        return flow.chooseSource(GallerySource::Canvas);
    // The rows show that freezing turns the source on screen into the chosen one only while
    // nothing is chosen: Collections once listed, Blank before, and a chosen Canvas stays.
    case Move::Freeze:
        flow.freezeSource();
        return false;
    // A source handed over from the other page reports no drop and, as "the other page's source
    // keeps it" shows, leaves the error line in place, unlike a tab.
    case Move::TakeCanvas:
        flow.takeSource(GallerySource::Canvas);
        return false;
    // startCreation gives a request number only when no creation runs; answering at once with that
    // number leaves the flow idle, which the isCreating check after each row relies on.
    case Move::CreationFails:
    case Move::CreationSucceeds:
        if (const std::optional<int> request = flow.startCreation())
            flow.finishCreation(*request, move == Move::CreationSucceeds);
        return false;
    case Move::ChoiceChanged:
        flow.clearError();
        return false;
    }
    // Reached only for a value outside the enumerators, so the function always returns.
    return false;
}

TEST(GalleryFlow, TransitionTable)
{
    using M = Move;
    using S = GalleryStep;
    const std::optional<QString> zen = QStringLiteral("zen");
    const std::optional<QString> none;
    struct Case
    {
        const char* what;
        std::optional<GallerySource> start;
        std::vector<Move> moves;
        GalleryStep step;
        // What was chosen, not what is shown: in "every collection gone: blank" Collections stays
        // chosen while the step is Blank.
        std::optional<GallerySource> chosen;
        // Not tied to the Collection step: "the canvas keeps the collection" still holds "zen" on
        // the Canvas step.
        std::optional<QString> collection;
        bool error;
        // What the last move says of the page's choice.
        bool drops;
    };
    const Case cases[] = {
        {"nothing listed: blank", std::nullopt, {}, S::Blank, std::nullopt, none, false, false},
        {"collections arrive: their list", std::nullopt, {M::SeriesArrive}, S::SeriesList, std::nullopt, none, false, false},
        {"a card opens its collection", std::nullopt, {M::SeriesArrive, M::OpenZen}, S::Collection, GallerySource::Collections, zen, false, false},
        {"the way back", std::nullopt, {M::SeriesArrive, M::OpenZen, M::Back}, S::SeriesList, GallerySource::Collections, none, false, true},
        {"the canvas keeps the collection", std::nullopt, {M::SeriesArrive, M::OpenZen, M::TabCanvas}, S::Canvas, GallerySource::Canvas, zen, false, false},
        {"collections tab from the canvas: the list", std::nullopt, {M::SeriesArrive, M::OpenZen, M::TabCanvas, M::TabCollections},
            S::SeriesList, GallerySource::Collections, none, false, true},
        {"collections tab inside a collection: the list", std::nullopt, {M::SeriesArrive, M::OpenZen, M::TabCollections},
            S::SeriesList, GallerySource::Collections, none, false, true},
        {"blank tab closes the collection", std::nullopt, {M::SeriesArrive, M::OpenZen, M::TabBlank}, S::Blank, GallerySource::Blank, none, false, true},
        {"blank tab drops the choice without a collection", std::nullopt, {M::TabBlank}, S::Blank, GallerySource::Blank, none, false, true},
        {"open collection still listed", std::nullopt, {M::SeriesArrive, M::OpenZen, M::SeriesArrive}, S::Collection, GallerySource::Collections, zen, false, false},
        {"open collection gone: the list", std::nullopt, {M::SeriesArrive, M::OpenZen, M::SeriesLoseZen}, S::SeriesList, GallerySource::Collections, none, false, true},
        {"every collection gone: blank", std::nullopt, {M::SeriesArrive, M::OpenZen, M::SeriesEmpty}, S::Blank, GallerySource::Collections, none, false, true},
        {"a list without an open collection loses nothing", std::nullopt, {M::SeriesArrive, M::SeriesLoseZen}, S::SeriesList, std::nullopt, none, false, false},
        {"collections handed over before any is listed", GallerySource::Collections, {}, S::Blank, GallerySource::Collections, none, false, false},
        {"then listed", GallerySource::Collections, {M::SeriesArrive}, S::SeriesList, GallerySource::Collections, none, false, false},
        {"first click keeps the list", std::nullopt, {M::SeriesArrive, M::Freeze}, S::SeriesList, GallerySource::Collections, none, false, false},
        {"first click without collections keeps blank", std::nullopt, {M::Freeze, M::SeriesArrive}, S::Blank, GallerySource::Blank, none, false, false},
        {"a choice is not frozen over", std::nullopt, {M::TabCanvas, M::SeriesArrive, M::Freeze}, S::Canvas, GallerySource::Canvas, none, false, false},
        {"the other page's source", std::nullopt, {M::SeriesArrive, M::TakeCanvas}, S::Canvas, GallerySource::Canvas, none, false, false},
        {"a failure shows the error", std::nullopt, {M::CreationFails}, S::Blank, std::nullopt, none, true, false},
        {"a success shows none", std::nullopt, {M::CreationFails, M::CreationSucceeds}, S::Blank, std::nullopt, none, false, false},
        {"a new choice clears it", std::nullopt, {M::CreationFails, M::ChoiceChanged}, S::Blank, std::nullopt, none, false, false},
        {"a tab clears it", std::nullopt, {M::CreationFails, M::TabCanvas}, S::Canvas, GallerySource::Canvas, none, false, false},
        {"the first click keeps it", std::nullopt, {M::CreationFails, M::Freeze}, S::Blank, GallerySource::Blank, none, true, false},
        {"opening a collection clears it", std::nullopt, {M::SeriesArrive, M::CreationFails, M::OpenZen}, S::Collection, GallerySource::Collections, zen, false, false},
        {"the way back clears it", std::nullopt, {M::SeriesArrive, M::OpenZen, M::CreationFails, M::Back}, S::SeriesList, GallerySource::Collections, none, false, true},
        {"the other page's source keeps it", std::nullopt, {M::CreationFails, M::TakeCanvas}, S::Canvas, GallerySource::Canvas, none, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GalleryFlow flow(c.start);
        // Starts false, so a row with no moves reports no drop.
        bool drops = false;
        for (Move move : c.moves)
            drops = apply(flow, move);
        EXPECT_EQ(flow.step(), c.step);
        EXPECT_EQ(flow.chosenSource(), c.chosen);
        EXPECT_EQ(flow.collection(), c.collection);
        EXPECT_EQ(flow.hasError(), c.error);
        EXPECT_EQ(drops, c.drops);
        // inSeriesList must agree with the step on every row.
        EXPECT_EQ(flow.inSeriesList(), c.step == GalleryStep::SeriesList);
        EXPECT_FALSE(flow.isCreating());
    }
}

TEST(GalleryFlow, OnlyTheCurrentCreationAnswers)
{
    GalleryFlow flow;
    int changes = 0;
    QObject::connect(&flow, &GalleryFlow::changed, [&] { ++changes; });

    // The first start is accepted, gives a request number, marks the flow as creating and emits
    // changed once.
    const std::optional<int> first = flow.startCreation();
    ASSERT_TRUE(first);
    EXPECT_TRUE(flow.isCreating());
    EXPECT_EQ(flow.currentRequest(), *first);
    EXPECT_EQ(changes, 1);
    // A second start while one runs is refused and changes nothing.
    EXPECT_FALSE(flow.startCreation());
    EXPECT_EQ(flow.currentRequest(), *first);
    // An answer for another number is not this one's.
    EXPECT_FALSE(flow.finishCreation(*first + 1, true));
    EXPECT_TRUE(flow.isCreating());

    EXPECT_TRUE(flow.finishCreation(*first, false));
    EXPECT_FALSE(flow.isCreating());
    EXPECT_TRUE(flow.hasError());
    EXPECT_EQ(changes, 2);
    // The same answer twice counts once.
    EXPECT_FALSE(flow.finishCreation(*first, true));
    EXPECT_TRUE(flow.hasError());

    // A retry: the first run's late answer no longer counts.
    const std::optional<int> second = flow.startCreation();
    ASSERT_TRUE(second);
    // Each start takes a new number, so the first run's late answers can be told from the retry's.
    EXPECT_NE(*second, *first);
    EXPECT_FALSE(flow.hasError()) << "the error line goes while the retry runs";
    EXPECT_FALSE(flow.finishCreation(*first, false));
    EXPECT_TRUE(flow.isCreating());
    EXPECT_TRUE(flow.finishCreation(*second, true));
    EXPECT_FALSE(flow.hasError());
    // Two more changes, the retry's start and its finish; the late answer and the repeated one
    // between them add none.
    EXPECT_EQ(changes, 4);
}

TEST(GalleryFlow, SourceChosenReachesTheOtherPageOnlyForTheUsersChoice)
{
    GalleryFlow flow;
    std::vector<std::optional<GallerySource>> told;
    // Records every emission in order, so both the values and their number are checked.
    QObject::connect(&flow, &GalleryFlow::sourceChosen, [&](std::optional<GallerySource> source) { told.push_back(source); });
    flow.setSeries(true, true);
    flow.freezeSource();
    flow.freezeSource();
    flow.open(QStringLiteral("zen"));
    // A source handed over from the other page, so it is not told back.
    flow.takeSource(GallerySource::Blank);
    flow.chooseSource(GallerySource::Canvas);
    // Handed over from the other page, opened from a card, frozen twice:
    // only the first freeze and the tab are the user's own choices.
    EXPECT_EQ(told, (std::vector<std::optional<GallerySource>>{GallerySource::Collections, GallerySource::Canvas}));
    // takeSource answers whether the source changed; Canvas is already chosen after the tab, so it
    // answers false.
    EXPECT_FALSE(flow.takeSource(GallerySource::Canvas)) << "the same source changes nothing";
}

} // namespace
} // namespace vellumo

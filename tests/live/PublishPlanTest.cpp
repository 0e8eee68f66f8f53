/*
 * Checks the pure planning helpers of a live publication, with no engine or network involved. The
 * helpers covered are: which mask ids a project already holds for the chosen event, which engine
 * masks a new upload replaces, and which modes start ticked. They also include which ids are
 * remembered after a run, and the text rules for engine messages, accent folding and ISO dates.
 * Each test feeds plain values or Json metadata and compares the answer with an exact expected
 * value. Table-driven cases print their name when they fail.
 */
#include "live/PublishPlan.h"

#include "LiveTestSupport.h"

#include <gtest/gtest.h>

using namespace vellumo;

TEST(PublishPlan, KnownMasksOfTheChosenEvent)
{
    // The origin ids are the base of every case, so a case expecting `origin` shows that its
    // metadata added nothing.
    const MaskIds origin{{CaptureMode::Gif, "o-gif"}};
    struct Case
    {
        const char* name;
        Json metadata;
        QString eventId;
        MaskIds expected;
    };
    // Remembered ids come from lastPublishedMaskIds (mode text to id) or from the single
    // lastPublishedMaskId, and only when lastPublishedEventId matches. An empty id and an unknown
    // mode key such as "bogus" are both dropped.
    const std::vector<Case> cases = {
        {"origin only", Json::object(), "ev1", origin},
        {"ids of the same event overlay the origin",
            Json{{"lastPublishedEventId", "ev1"}, {"lastPublishedMaskIds", {{"gif", "g2"}, {"video", "v"}}}}, "ev1",
            {{CaptureMode::Gif, "g2"}, {CaptureMode::Video, "v"}}},
        {"ids of another event are not this event's",
            Json{{"lastPublishedEventId", "ev2"}, {"lastPublishedMaskIds", {{"gif", "g2"}}}}, "ev1", origin},
        {"a single id stands for every chosen mode",
            Json{{"lastPublishedEventId", "ev1"}, {"lastPublishedMaskId", "m"}}, "ev1",
            {{CaptureMode::Gif, "m"}, {CaptureMode::PhotoIa, "m"}}},
        {"empty ids are no masks",
            Json{{"lastPublishedEventId", "ev1"}, {"lastPublishedMaskIds", {{"photo_ia", ""}, {"bogus", "x"}}}}, "ev1",
            origin},
    };
    // The chosen modes are Gif and PhotoIa, yet case two still expects Video: ids from
    // lastPublishedMaskIds are overlaid whatever the chosen modes. Only the single-id form is
    // spread over the chosen modes.
    for (const Case& c : cases)
        EXPECT_EQ(masquesConnus(origin, c.metadata, c.eventId, {CaptureMode::Gif, CaptureMode::PhotoIa}), c.expected)
            << c.name;

    const MaskIds both{{CaptureMode::Video, "a"}, {CaptureMode::VideoHd, "b"}};
    // Replacing Video takes both the Video and VideoHd ids; the same id under both modes is listed
    // once; a Gif replacement finds neither.
    EXPECT_EQ(masquesARemplacer(CaptureMode::Video, both), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(masquesARemplacer(CaptureMode::Video, {{CaptureMode::Video, "a"}, {CaptureMode::VideoHd, "a"}}),
        (std::vector<QString>{"a"}));
    EXPECT_TRUE(masquesARemplacer(CaptureMode::Gif, both).empty());
}

TEST(PublishPlan, OriginMasksAndInitialModes)
{
    // Origin masks belong to one template and one event; any mismatch in either gives no ids at
    // all.
    const std::optional<MasqueDOrigine> origin =
        MasqueDOrigine{"tpl", "ev1", {{CaptureMode::VideoHd, "m1"}, {CaptureMode::PhotoIa, "m2"}, {CaptureMode::Gif, ""}}};
    EXPECT_TRUE(masquesDOrigine(origin, "other", "ev1").empty());
    EXPECT_TRUE(masquesDOrigine(origin, "tpl", "ev2").empty());
    const MaskIds ids = masquesDOrigine(origin, "tpl", "ev1");
    // Two, not three: the Gif entry has an empty id and is dropped.
    EXPECT_EQ(ids.size(), 2u);

    const std::vector<CaptureMode> all{CaptureMode::PhotoNoAi, CaptureMode::PhotoIa, CaptureMode::Gif,
        CaptureMode::Boomerang, CaptureMode::Video};
    // video_hd reads as video; with two zones video is refused.
    EXPECT_EQ(modesInitiaux(ids, all, 1), (std::vector<CaptureMode>{CaptureMode::PhotoIa, CaptureMode::Video}));
    // Two zones refuse video, leaving only PhotoIa; an initial mode is also kept only if it is
    // among the offered modes.
    EXPECT_EQ(modesInitiaux(ids, all, 2), (std::vector<CaptureMode>{CaptureMode::PhotoIa}));
    EXPECT_EQ(modesInitiaux(ids, {CaptureMode::Video}, 1), (std::vector<CaptureMode>{CaptureMode::Video}));
}

TEST(PublishPlan, IdsAfterAPublication)
{
    // Metadata of an earlier publication to ev1, keyed by mode text.
    const Json metadata{{"lastPublishedEventId", "ev1"},
        {"lastPublishedMaskIds", {{"video_hd", "hd"}, {"gif", "g"}, {"photo_ia", "p"}}}};
    auto result = [](CaptureMode mode, bool success, const char* id) {
        PublishResult r;
        r.mode = mode;
        r.success = success;
        r.maskId = id;
        return r;
    };
    // Video succeeded with a new id, Gif failed, and PhotoIa succeeded but the engine gave no id.
    const std::vector<PublishResult> results{result(CaptureMode::Video, true, "v2"),
        result(CaptureMode::Gif, false, ""), result(CaptureMode::PhotoIa, true, "")};
    // Same event: Video takes v2 and its remembered video_hd entry is gone. Gif keeps g because it
    // failed, and PhotoIa keeps p because no new id came back.
    EXPECT_EQ(masquesApresPublication(metadata, "ev1", results),
        (MaskIds{{CaptureMode::Video, "v2"}, {CaptureMode::Gif, "g"}, {CaptureMode::PhotoIa, "p"}}));
    // Another event: remembered ids belong to ev1 and are discarded, so only the new Video id
    // remains.
    EXPECT_EQ(masquesApresPublication(metadata, "ev2", results), (MaskIds{{CaptureMode::Video, "v2"}}));
    // Keys are the mode's text form; the 0 argument gives compact output.
    EXPECT_EQ(toJsonText(maskIdsToJson({{CaptureMode::Video, "v2"}}), 0), R"({"video":"v2"})");
}

TEST(PublishPlan, TextRules)
{
    // A leading bracketed tag without spaces is removed together with the spaces after it.
    EXPECT_EQ(messageSansEtiquette("[E_HTTP-2]   Disque plein"), "Disque plein");
    // A bracket that is not at the start is left in place.
    EXPECT_EQ(messageSansEtiquette("Erreur [x] ici"), "Erreur [x] ici");
    // A tag containing a space is not treated as a tag.
    EXPECT_EQ(messageSansEtiquette("[a b] reste"), "[a b] reste");
    // Accents are folded and the text lowered: "Fête ÉTÉ Ça" becomes "fete ete ca".
    EXPECT_EQ(plierAccents(QString::fromUtf8("Fête ÉTÉ Ça")), "fete ete ca");

    struct Case
    {
        const char* text;
        const char* language;
        const char* expected;
    };
    // Only the leading yyyy-mm-dd part is read; a leading space and a time after it are accepted.
    // fr and pt give day/month/year, en month/day/year, and de uses dots. Impossible dates,
    // unpadded parts, trailing junk and empty text all give an empty string.
    const std::vector<Case> cases = {
        {"2024-03-05", "fr", "05/03/2024"},
        {" 2024-03-05T10:00:00Z", "en", "03/05/2024"},
        {"2024-03-05 10:00", "de", "05.03.2024"},
        {"2024-03-05", "pt", "05/03/2024"},
        {"2024-02-30", "fr", ""},
        {"2024-3-5", "fr", ""},
        {"2024-03-05x", "fr", ""},
        {"", "fr", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatIsoDate(c.text, c.language), QString(c.expected)) << c.text << " " << c.language;
}

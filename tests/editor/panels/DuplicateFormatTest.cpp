/*
 * Tests the duplicate-to-another-format feature at two levels: `DuplicateFormatPlan`, built from a
 * source `Template` and a catalogue, and the `DuplicateFormatModal` dialog that shows it. The plan
 * tests build sources with `design` or `designOf`, look entries up with `entry`, and check output
 * formats, the default format, per-reference match qualities, bucket order, resolved targets and
 * batches. The dialog fixture opens the modal with callbacks that record every chosen target,
 * batch and close, so tests can click widgets and inspect what arrived. The look tests also save
 * screenshots for every window size, theme and language.
 */
#include "support/Translations.h"
#include "editor/panels/DuplicateFormatModal.h"
#include "newproject/TemplateCatalog.h"
#include "kit/Theme.h"
#include "support/DialogChecks.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <set>

namespace vellumo::test {
namespace {

// Builds a source with one `photo_zone` per array of {x, y, width, height} in canvas pixels, plus
// a full-width text element. For w=1200, h=1800 and zones {{0,0,1200,900}} it gives z1 at zIndex 1
// and a title at y=1710, 40 high, zIndex 9.
Template design(double w, double h, std::vector<std::array<double, 4>> zones, bool twoCut = false,
    ContentType type = ContentType::Layout)
{
    Template t;
    t.id = "doc";
    t.name = "Mariage";
    t.contentType = type;
    t.canvas = Canvas(Json{{"width", w}, {"height", h}, {"twoCutEnabled", twoCut}});
    // Pre-incremented, so ids start at z1 and each zone's zIndex equals its number.
    int n = 0;
    for (const auto& z : zones)
        t.elements.emplace_back(Json{{"id", "z" + std::to_string(++n)}, {"type", "photo_zone"}, {"x", z[0]},
            {"y", z[1]}, {"width", z[2]}, {"height", z[3]}, {"zIndex", n}});
    // The title is a text element, so it adds no photo zone; it sits at 95% of the height.
    t.elements.emplace_back(Json{{"id", "title"}, {"type", "text"}, {"x", 0}, {"y", h * 0.95}, {"width", w},
        {"height", 40}, {"zIndex", 9}});
    return t;
}

// A document laid out exactly like a catalogue entry, as the generator writes it.
Template designOf(const TemplateCatalogEntry& e, ContentType type = ContentType::Layout)
{
    // Catalogue zones are fractions of the entry's size; each is scaled to pixels, e.g. y=0.1 on a
    // 1800-high entry becomes 180.
    std::vector<std::array<double, 4>> zones;
    for (const TemplateZone& z : e.zones)
        zones.push_back({z.x * e.width, z.y * e.height, z.w * e.width, z.h * e.height});
    return design(e.width, e.height, zones, e.twoCutEnabled, type);
}

// Throws when no catalogue entry has the id, so a renamed id fails the test with its name instead
// of dereferencing the end iterator.
const TemplateCatalogEntry& entry(const std::string& id)
{
    auto found = std::find_if(
        TEMPLATE_CATALOG.begin(), TEMPLATE_CATALOG.end(), [&](const TemplateCatalogEntry& e) { return e.id == id; });
    if (found == TEMPLATE_CATALOG.end())
        throw std::runtime_error("no entry " + id);
    return *found;
}

// Flattens every bucket's cards into reference → quality. If one reference showed on several
// cards, the last one visited would win.
std::map<std::string, LayoutMatch> qualities(const DuplicateFormatPlan& plan)
{
    std::map<std::string, LayoutMatch> out;
    for (const DuplicateBucket& b : plan.buckets())
        for (const DuplicateCard& c : b.cards)
            out[c.entry.reference] = c.quality;
    return out;
}

TEST(DuplicateFormatPlan, OutputFormatsAndDefault)
{
    const std::vector<std::string> portrait{"3.5x5", "4x6", "5x7", "6x8", "6x9"};
    const std::vector<std::string> landscape{"5x3.5", "6x4", "7x5", "8x6", "9x6"};
    struct Case
    {
        const char* name;
        double w, h;
        ContentType type;
        std::vector<std::string> formats;
        std::string expected;
    } cases[] = {
        {"exact 4x6 size", 1200, 1800, ContentType::Layout, portrait, "4x6"},
        {"exact 7x5 size", 2100, 1500, ContentType::Layout, landscape, "7x5"},
        {"no entry of that size", 1000, 1700, ContentType::Layout, portrait, "4x6"},
        // Video sizes belong to entries outside the list: the second format,
        // not the smallest layouts.
        {"landscape screen", 1920, 1080, ContentType::Screen, landscape, "6x4"},
        {"story screen", 1080, 1920, ContentType::Screen, portrait, "4x6"},
        {"square video", 1080, 1080, ContentType::Video, portrait, "4x6"},
        {"portrait video", 1080, 1350, ContentType::Video, portrait, "4x6"},
    };
    // Each case gets one zone covering the top half of its canvas, so only the size and content
    // type differ between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For 1000×1700 no entry has that size, yet the portrait list and the "4x6" default still
        // come out, as the case table expects.
        const DuplicateFormatPlan plan(design(c.w, c.h, {{0, 0, c.w, c.h / 2}}, false, c.type), TEMPLATE_CATALOG);
        EXPECT_EQ(plan.outputFormats(), c.formats);
        EXPECT_EQ(plan.defaultFormat(), c.expected);
        // "2x6" is in neither list, so the plan falls back to its default.
        EXPECT_EQ(plan.effectiveFormat(std::string("2x6")), c.expected);   // not listed
        // A listed format is returned unchanged; the last one is checked.
        EXPECT_EQ(plan.effectiveFormat(c.formats.back()), c.formats.back());
    }

    // With one format it is the default; with none there is none.
    std::vector<TemplateCatalogEntry> one{entry("4x6-1photo-C")};
    // A portrait source matches that entry's format, so it becomes the default.
    EXPECT_EQ(DuplicateFormatPlan(design(1000, 1500, {}), one).defaultFormat(), "4x6");
    // A landscape source finds no format in a portrait-only catalogue and gets no default.
    EXPECT_FALSE(DuplicateFormatPlan(design(1500, 1000, {}), one).defaultFormat());
}

TEST(DuplicateFormatPlan, QualitiesAndBuckets)
{
    // 4x6 P1C: one zone whose bottom lies at 0.639.
    const DuplicateFormatPlan p1c(designOf(entry("4x6-1photo-C")), TEMPLATE_CATALOG);
    // `qualities` indexes with `operator[]`, so a reference absent from every bucket would read as
    // a default-constructed `LayoutMatch`.
    auto q = qualities(p1c);
    EXPECT_EQ(q["P1C"], LayoutMatch::Exact);
    EXPECT_EQ(q["P2A"], LayoutMatch::Eloigne);   // 0.88: more than 0.1 lower
    EXPECT_EQ(q["H1B"], LayoutMatch::Eloigne);   // landscape
    EXPECT_EQ(q["B3A"], LayoutMatch::Eloigne);   // two-cut strip
    std::vector<std::string> names;
    for (const DuplicateBucket& b : p1c.buckets())
        names.push_back(b.name);
    // Buckets come in a fixed order, and the video bucket is present even for a print source.
    EXPECT_EQ(names, (std::vector<std::string>{"portrait", "paysage", "bandelette", "video"}));
    // Within a bucket, cards must be sorted by ascending `qualityRank`, with ties broken by
    // reference in ascending string order.
    for (const DuplicateBucket& b : p1c.buckets())
        for (size_t i = 1; i < b.cards.size(); ++i) {
            const auto& x = b.cards[i - 1];
            const auto& y = b.cards[i];
            EXPECT_TRUE(qualityRank(x.quality) < qualityRank(y.quality)
                || (x.quality == y.quality && x.entry.reference < y.entry.reference))
                << b.name << " " << x.entry.reference << " before " << y.entry.reference;
        }
    // Video entries go to their own bucket, whatever their orientation.
    EXPECT_EQ(duplicateBucketOf(entry("4x6-1photo-C")), "portrait");
    // Exactly the cards whose entry has a `contentType` belong to the video bucket, and no others.
    for (const DuplicateBucket& b : p1c.buckets())
        for (const DuplicateCard& c : b.cards)
            EXPECT_EQ(b.name == "video", c.entry.contentType.has_value()) << c.entry.reference;

    // Without photo zones: close when orientation and two-cut agree, else far.
    const DuplicateFormatPlan blank(design(1200, 1800, {}), TEMPLATE_CATALOG);
    for (const DuplicateBucket& b : blank.buckets())
        for (const DuplicateCard& c : b.cards) {
            // Square entries count as portrait here, since the check uses `>=`.
            const bool alike = (c.entry.height >= c.entry.width) && !c.entry.twoCutEnabled;
            EXPECT_EQ(c.quality, alike ? LayoutMatch::Proche : LayoutMatch::Eloigne) << c.entry.reference;
        }
    // With no zones there is nothing to match, so the group batch is empty.
    EXPECT_TRUE(blank.groupBatch().empty());

    // A two-cut strip source: only strips can fit exactly.
    const DuplicateFormatPlan strip(designOf(entry("2x6-3photos-A")), TEMPLATE_CATALOG);
    // Every reference that is not far must start with 'B', like the strip B3A.
    for (const auto& [reference, quality] : qualities(strip))
        if (quality != LayoutMatch::Eloigne) {
            EXPECT_EQ(reference[0], 'B') << reference;
        }
    EXPECT_EQ(qualities(strip)["B3A"], LayoutMatch::Exact);
}

TEST(DuplicateFormatPlan, ResolvingAReferenceForTheOutputFormat)
{
    // A portrait 4x6-sized source with one zone, so its default format is "4x6".
    const DuplicateFormatPlan plan(design(1200, 1800, {{50, 50, 1100, 1100}}), TEMPLATE_CATALOG);
    struct Case
    {
        std::string reference;
        std::optional<std::string> selected;
        std::string id, label;
    } cases[] = {
        {"P1C", std::nullopt, "4x6-1photo-C", "P1C@4x6"},
        {"P1C", "6x9", "6x9-1photo-C", "P1C@6x9"},
        // P3A has no 3.5x5 entry: its smallest, and the label says which.
        {"P3A", "3.5x5", "4x6-3photos-A", "P3A@4x6"},
        {"H1D", "4x6", "6x4-1photo-D", "H1D@6x4"},
        {"VS-A", "4x6", "story-A", "VS-A@video-story"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        // With no selection the default format is used. A format the reference lacks falls back to
        // its smallest entry (P3A at 3.5x5 → 4x6). A landscape reference takes the matching
        // landscape size (4x6 → 6x4). A video reference keeps its own size whatever is selected.
        // The label always names the size actually used.
        const DuplicateTarget t = plan.layoutTarget(c.reference, c.selected);
        EXPECT_EQ(t.kind, DuplicateTarget::Kind::Layout);
        EXPECT_EQ(t.entry.id, c.id);
        EXPECT_EQ(t.label.toStdString(), c.label);
    }
    // An unknown reference resolves to nothing rather than throwing.
    EXPECT_FALSE(plan.resolve("nope", std::nullopt));
}

TEST(DuplicateFormatPlan, Batches)
{
    // The generated P2B document: exact in its group GP4, itself left out.
    const TemplateCatalogEntry& own = entry("4x6-2photos-B");
    // The predicate marks as "own" only the entry with the source's canvas size and the same
    // reference, so the plan can leave the source's own entry out of the batch.
    const MatchesLayout isOwn = [&](const Template& t, const TemplateCatalogEntry& e) {
        return t.canvas.width() == e.width && t.canvas.height() == e.height && e.reference == own.reference;
    };
    const DuplicateFormatPlan p2b(designOf(own), TEMPLATE_CATALOG, isOwn);
    std::set<std::string> ids, groups, references;
    for (const TemplateCatalogEntry& e : p2b.groupBatch()) {
        ids.insert(e.id);
        groups.insert(e.groupe);
        references.insert(e.reference);
        EXPECT_FALSE(e.contentType) << e.id;   // a print source never batches video entries
    }
    // The source's own entry is excluded, while other sizes of the group stay in.
    EXPECT_FALSE(ids.count(own.id));
    EXPECT_TRUE(ids.count("6x9-2photos-B"));
    EXPECT_TRUE(ids.count("6x9-1photo-D"));
    for (const std::string& g : groups)
        EXPECT_TRUE(g == "GP4") << g;
    // Several batch entries can share a reference in different sizes, so the count is compared
    // with the distinct references collected.
    EXPECT_EQ(p2b.groupBatchReferenceCount(), int(references.size()));
    for (const DuplicateTarget& t : p2b.groupBatchTargets())
        EXPECT_EQ(t.kind, DuplicateTarget::Kind::Layout);

    // A video source batches only video entries.
    const DuplicateFormatPlan video(designOf(entry("portrait-B"), ContentType::Video), TEMPLATE_CATALOG);
    ASSERT_FALSE(video.groupBatch().empty());
    for (const TemplateCatalogEntry& e : video.groupBatch())
        EXPECT_TRUE(e.contentType) << e.id;

    // One leader per group (11), resolved for the format, then both screens.
    const auto label = [](const char* key) { return QString::fromLatin1(key).toUpper(); };
    // Eleven group leaders resolved for 5x7, then two screen canvases, give 13 targets.
    const auto perGroup = p2b.perGroupBatch(std::string("5x7"), label);
    ASSERT_EQ(perGroup.size(), 13u);
    EXPECT_EQ(perGroup[0].entry.id, "5x3.5-1photo-A");   // PLEIN: no 5x7 entry, its smallest
    std::set<std::string> leaders;
    // The first eleven must be layout targets, each from a different group.
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(perGroup[i].kind, DuplicateTarget::Kind::Layout);
        leaders.insert(perGroup[i].entry.groupe);
        if (perGroup[i].entry.groupe == "GP4") {
            EXPECT_EQ(perGroup[i].entry.id, "5x7-1photo-D");   // the chef de groupe
        }
    }
    EXPECT_EQ(leaders.size(), 11u);
    // The two trailing targets are bare canvases, identified by `formatId` and size rather than by
    // a catalogue entry.
    EXPECT_EQ(perGroup[11].kind, DuplicateTarget::Kind::Canvas);
    EXPECT_EQ(perGroup[11].formatId, "screen-landscape");
    EXPECT_EQ(perGroup[11].width, 1920);
    EXPECT_EQ(perGroup[11].label, "SCREEN.LANDSCAPE");
    EXPECT_EQ(perGroup[12].formatId, "screen-portrait");
    EXPECT_EQ(perGroup[12].height, 1920);
}

class DuplicateFormatDialog : public WindowFixture
{
protected:
    // Dismisses a dialog still open, then runs posted deferred deletions so nothing queued for
    // deletion outlives the fixture's window.
    void TearDown() override
    {
        if (modal)
            modal->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowFixture::TearDown();
    }

    // Each callback appends to or counts into the fixture's members. `processEvents` lets the
    // dialog lay out before the test looks at it.
    void open(Template source)
    {
        DuplicateFormatProps props;
        props.source = std::move(source);
        props.onChoose = [this](const DuplicateTarget& t) { chosen.push_back(t); };
        props.onBatch = [this](const std::vector<DuplicateTarget>& b) { batches.push_back(b); };
        props.onClose = [this] { ++closed; };
        modal = DuplicateFormatModal::open(page, std::move(props));
        QCoreApplication::processEvents();
    }

    // Tests that dismiss inside a loop reset this to null, so `TearDown` does not dismiss the same
    // dialog twice.
    DuplicateFormatModal* modal = nullptr;
    std::vector<DuplicateTarget> chosen;
    std::vector<std::vector<DuplicateTarget>> batches;
    // Counts `onClose` calls, used to tell which gestures really close the dialog.
    int closed = 0;
};

TEST_F(DuplicateFormatDialog, CardsChooseInTheSelectedFormat)
{
    open(designOf(entry("4x6-1photo-C")));
    QComboBox* output = modal->outputSelect();
    ASSERT_TRUE(output);
    // Five portrait formats. The current one is the project's own size, marked as such, while item
    // 0 is the smallest.
    ASSERT_EQ(output->count(), 5);
    EXPECT_EQ(output->currentText(), QStringLiteral("4×6 — comme votre projet"));
    EXPECT_EQ(output->itemText(0), QStringLiteral("3.5×5"));

    // With the default still selected, P1C resolves to the 4x6 entry.
    QTest::mouseClick(modal->card("P1C"), Qt::LeftButton);
    // Index 4 is the last portrait format, 6x9, so the next card chosen resolves there.
    output->setCurrentIndex(4);
    QTest::mouseClick(modal->card("P3A"), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].entry.id, "4x6-1photo-C");
    EXPECT_EQ(chosen[1].label, QStringLiteral("P3A@6x9"));

    // Texts of a card: the count capped at "4 photos +", the badge (bottom
    // lines 0.637 and 0.639), the tooltip.
    QPushButton* p4a = modal->card("P4A");
    // Collects every label text inside the P4A card to find the photo count and the badge among
    // them.
    std::vector<QString> texts;
    for (QLabel* l : p4a->findChildren<QLabel*>())
        texts.push_back(l->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("4 photos +")), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Exact")), texts.end());
    EXPECT_EQ(modal->card("P1C")->toolTip(), QStringLiteral("P1C — Exact"));
    // The card's schematic is decoration: the label says the same, so screen
    // readers and the keyboard pass it by.
    QWidget* schematic = p4a->findChild<QWidget*>(QStringLiteral("TemplateThumbnailSvg"));
    ASSERT_TRUE(schematic);
    EXPECT_EQ(schematic->focusPolicy(), Qt::NoFocus);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(schematic);
    ASSERT_TRUE(a11y);
    EXPECT_TRUE(a11y->state().invisible);
    EXPECT_TRUE(a11y->text(QAccessible::Name).isEmpty());

    // Screen card 1 yields a screen target 1920 high, labelled with the translated portrait-screen
    // text.
    QTest::mouseClick(modal->screenCard(1), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[2].kind, DuplicateTarget::Kind::Screen);
    EXPECT_EQ(chosen[2].height, 1920);
    EXPECT_EQ(chosen[2].label, I18n::t(QStringLiteral("screen.portrait")));
}

TEST_F(DuplicateFormatDialog, BatchesAndClosing)
{
    open(designOf(entry("4x6-2photos-B")));
    ASSERT_TRUE(modal->groupBatchButton());
    EXPECT_TRUE(modal->groupBatchButton()->text().startsWith(QStringLiteral("Dupliquer dans tout le groupe (")));
    ASSERT_TRUE(modal->perGroupBatchButton());
    // The count in the button text matches the 13 targets the batch delivers.
    EXPECT_EQ(modal->perGroupBatchButton()->text(), QStringLiteral("Un patron de départ par groupe (13 groupes)"));
    QTest::mouseClick(modal->perGroupBatchButton(), Qt::LeftButton);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size(), 13u);
    // The full-bleed group starts with a landscape layout, which has no 4x6: its smallest.
    EXPECT_EQ(batches[0][0].entry.id, "5x3.5-1photo-A");

    // Escape and a click beside the box leave it open; the "×" closes.
    QTest::keyClick(modal, Qt::Key_Escape);
    // A click at (2, 2) lands on the modal's backdrop, outside the box, and must not close it.
    QTest::mouseClick(modal, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(closed, 0);
    QTest::mouseClick(modal->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);

    // No zones: no group batch; a single format: no select.
    modal->dismiss();
    // Two 4x6 entries passed through `props.entries` replace the catalogue. A zone-less source
    // then has no group batch, and a single format leaves no select. `open` is bypassed, so no
    // callbacks are set here.
    std::vector<TemplateCatalogEntry> few{entry("4x6-1photo-C"), entry("4x6-1photo-D")};
    DuplicateFormatProps props;
    props.source = design(1200, 1800, {});
    props.entries = few;
    modal = DuplicateFormatModal::open(page, std::move(props));
    EXPECT_FALSE(modal->groupBatchButton());
    EXPECT_FALSE(modal->outputSelect());
}

// The dialog as an operator sees it, kept as pictures (build folder,
// tests/editor/panels/screenshots/): a 4x6 design and a screen, dark and
// light, French and German, on a laptop's window and a larger one. The box
// stays inside the window, every card is wide enough for its texts, and the
// cards of one row stand on one top edge (a portrait schematic makes its
// card taller than a landscape one's).
TEST_F(DuplicateFormatDialog, Look)
{
    // The output folder comes from the build, and `mkpath` creates it if needed.
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    const std::pair<const char*, Template> sources[] = {
        {"4x6", designOf(entry("4x6-2photos-B"))},
        {"screen", design(1920, 1080, {}, false, ContentType::Screen)},
    };
    // Two window sizes × two themes × two languages × two sources give 16 dialogs and 16
    // screenshots.
    for (const QSize size : {QSize(1366, 728), QSize(1400, 900)})
        for (const char* theme : {Theme::DARK, Theme::LIGHT})
            for (const char* language : {"fr", "de"})
                for (const auto& [name, source] : sources) {
                    SCOPED_TRACE(std::string(theme) + " " + language + " " + name + " "
                        + std::to_string(size.width()) + "x" + std::to_string(size.height()));
                    window->resize(size);
                    Theme::setTheme(QString::fromLatin1(theme));
                    test::translations().changeLanguage(QString::fromLatin1(language));
                    open(source);
                    QCoreApplication::processEvents();
                    // The box rectangle is mapped into window coordinates, so containment is
                    // checked against the window's own rect.
                    const QRect box(modal->box()->mapTo(window.get(), QPoint()), modal->box()->size());
                    EXPECT_TRUE(window->rect().contains(box));
                    std::vector<QRect> cards;
                    // Cards are told apart from other buttons by a `class` property starting with
                    // "dfm-card".
                    for (QPushButton* card : modal->box()->findChildren<QPushButton*>())
                        if (card->property("class").toString().startsWith(QStringLiteral("dfm-card"))) {
                            for (QLabel* l : card->findChildren<QLabel*>())
                                EXPECT_LE(l->sizeHint().width(), card->width()) << l->text().toStdString();
                            // All card rects are mapped to the body's coordinates, so tops from
                            // different rows compare on one origin.
                            cards.emplace_back(card->mapTo(modal->body(), QPoint()), card->size());
                        }
                    ASSERT_GT(cards.size(), 4u);
                    int rowsSeen = 0;
                    for (const QRect& a : cards)
                        for (const QRect& b : cards) {
                            // Two distinct cards share a row when their vertical ranges overlap;
                            // such cards must then have the same top. `rowsSeen` counts ordered
                            // pairs.
                            const bool sameRow = a != b && a.top() <= b.bottom() && b.top() <= a.bottom();
                            if (!sameRow)
                                continue;
                            ++rowsSeen;
                            EXPECT_EQ(a.top(), b.top()) << "cards at x " << a.x() << " and " << b.x();
                        }
                    EXPECT_GT(rowsSeen, 0);
                    window->grab().save(QStringLiteral("%1/duplicate-format-%2-%3-%4-%5x%6.png")
                            .arg(dir, QString::fromLatin1(name), QString::fromLatin1(theme), QString::fromLatin1(language))
                            .arg(size.width())
                            .arg(size.height()));
                    // Reset to null so `TearDown` skips it, and deletions are flushed before the
                    // next dialog opens in the same window.
                    modal->dismiss();
                    modal = nullptr;
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                }
    // Restores the dark theme so later tests do not inherit the last one set.
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
}

// The batch buttons at the end of the list are buttons like the others:
// their texts keep clear of their borders, in either theme and language,
// and, padded, they wrap rather than make the list scroll sideways.
TEST_F(DuplicateFormatDialog, BatchButtonsKeepTheirTextsOffTheirBorders)
{
    const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
    QDir().mkpath(dir);
    // The 800×600 window forces the batch buttons to wrap their texts.
    for (const QSize size : {QSize(1366, 728), QSize(800, 600)})
        for (const char* theme : {Theme::DARK, Theme::LIGHT})
            for (const char* language : {"fr", "de"}) {
                SCOPED_TRACE(std::string(theme) + " " + language + " " + std::to_string(size.width()));
                window->resize(size);
                Theme::setTheme(QString::fromLatin1(theme));
                test::translations().changeLanguage(QString::fromLatin1(language));
                open(designOf(entry("4x6-2photos-B")));
                auto* scroll = modal->box()->findChild<QScrollArea*>();
                ASSERT_TRUE(scroll);
                ASSERT_TRUE(modal->groupBatchButton() && modal->perGroupBatchButton());
                // Scrolls the last batch button into view and lets layout and painting settle
                // before the grab.
                scroll->ensureWidgetVisible(modal->perGroupBatchButton());
                settle();
                const QImage shot = window->grab().toImage();
                shot.save(QStringLiteral("%1/duplicate-format-batches-%2-%3-%4.png")
                              .arg(dir, QString::fromLatin1(theme), QString::fromLatin1(language))
                              .arg(size.width()));
                // A zero horizontal maximum means no content wider than the viewport.
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
                // The text's ink: pixels of the text colour inside the button.
                const QColor text = Theme::color(QStringLiteral("--text-primary"));
                // The grabbed image is in device pixels, so each logical point is scaled by this
                // ratio before reading it.
                const qreal ratio = shot.devicePixelRatio();
                for (QPushButton* button : {modal->groupBatchButton(), modal->perGroupBatchButton()}) {
                    SCOPED_TRACE(button->text().toStdString());
                    const QRect at(button->mapTo(window.get(), QPoint()), button->size());
                    const QRect shown(scroll->viewport()->mapTo(window.get(), QPoint()), scroll->viewport()->size());
                    ASSERT_TRUE(shown.contains(at));
                    QRect ink;
                    // A pixel counts as ink when its summed red, green and blue differences from
                    // the text colour are under 250; for white text, a 200,200,200 pixel differs
                    // by 165 and counts. The ink rect grows to bound every such pixel.
                    for (int y = at.top(); y <= at.bottom(); ++y)
                        for (int x = at.left(); x <= at.right(); ++x) {
                            const QColor c = shot.pixelColor(QPoint(x, y) * ratio);
                            if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green())
                                    + std::abs(c.blue() - text.blue()) < 250)
                                ink |= QRect(x, y, 1, 1);
                        }
                    // No ink would mean no text was found, and the margin checks would be
                    // meaningless.
                    ASSERT_FALSE(ink.isEmpty());
                    // Text must keep at least 12 pixels from the side borders and 6 from the top
                    // and bottom.
                    EXPECT_GE(ink.left() - at.left(), 12) << "left";
                    EXPECT_GE(at.right() - ink.right(), 12) << "right";
                    EXPECT_GE(ink.top() - at.top(), 6) << "top";
                    EXPECT_GE(at.bottom() - ink.bottom(), 6) << "bottom";
                }
                modal->dismiss();
                modal = nullptr;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
    Theme::setTheme(QString::fromLatin1(Theme::DARK));
}

// On a small screen the list is taller than the box: the wheel and the
// scroll bar both take it to its last entry, which stays in view and takes
// a click through the window.
TEST_F(DuplicateFormatDialog, ScrollsToItsLastEntry)
{
    // A 768-high window makes the list taller than the box.
    window->resize(1366, 768);
    open(designOf(entry("4x6-2photos-B")));
    // Gives layout time to settle before the scroll range is read.
    QTest::qWait(100);
    auto* scroll = modal->box()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QPushButton* last = modal->perGroupBatchButton();
    ASSERT_TRUE(last);

    const QPoint over = scroll->mapTo(window.get(), scroll->rect().center());
    // Each turn moves the bar toward its maximum. The 100-turn cap makes a list that never gets
    // there fail instead of hanging.
    for (int turn = 0; turn < 100 && bar->value() < bar->maximum(); ++turn)
        turnWheel(window.get(), over, 1);
    QTest::qWait(100);
    // Checked after a wait, so a list that jumps back after reaching the end also fails.
    EXPECT_EQ(bar->value(), bar->maximum()) << "the wheel does not reach the end, or the list jumps back";
    const QRect seen(last->mapTo(scroll->viewport(), QPoint()), last->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(seen));
    // The click goes through the window at the button's centre, so it only counts if nothing
    // covers the button.
    clickAt(last->mapTo(window.get(), last->rect().center()));
    EXPECT_EQ(batches.size(), 1u);

    // Wheels back to the top so the scroll-bar path starts from zero.
    for (int turn = 0; turn < 100 && bar->value() > 0; ++turn)
        turnWheel(window.get(), over, -1);
    ASSERT_EQ(bar->value(), 0);
    // The helper reports whether it could page the bar to its end, and the value is checked again
    // after a wait.
    EXPECT_TRUE(pageScrollBarToEnd(scroll));
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), bar->maximum());
}

} // namespace
} // namespace vellumo::test

/*
 * Drives TemplateModel through an Editor fixture that wires a HistoryModel, a SelectionModel and
 * the model together, then checks the resulting document, selection, history position and
 * documentEdited notifications. Documents are built from JSON records by small helpers, so each
 * test states its canvas, elements and folders inline. The tests cover notification and undo-step
 * counts per operation, placement and defaults of new elements, background replacement, photo-zone
 * limits per content type, ordering of duplicates and pastes, alignment, arrow moves, orientation
 * and preservation of unknown fields. The last part covers the asynchronous trim of an image to
 * its opaque part, which must give up without editing when the document or element changed while
 * it ran.
 */
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include "imaging/ImageCache.h"
#include "imaging/ImageFixtures.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Builds a Template with a fixed id and name; folders stays unset unless a list is given, and even
// an empty list creates it, so tests can tell a document without folders from one with none in it.
Template makeDocument(ContentType type, Json canvas, std::vector<Json> elements,
                      std::optional<std::vector<Json>> folders = std::nullopt)
{
    Template t;
    t.id = "doc";
    t.name = "Doc";
    t.contentType = type;
    t.canvas = Canvas(std::move(canvas));
    for (Json& e : elements)
        t.elements.emplace_back(std::move(e));
    if (folders) {
        t.folders.emplace();
        for (Json& f : *folders)
            t.folders->emplace_back(std::move(f));
    }
    return t;
}

// Minimal element record with geometry and stacking fields; type is plain text, so any kind of
// element can be built.
Json box(std::string id, std::string type, double x, double y, double w, double h, double z)
{
    return Json{{"id", id}, {"type", type}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"zIndex", z}};
}

// Returns a copy of e with each key of extra written over it through jsonSet, adding missing
// fields and replacing present ones.
Json with(Json e, const Json& extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        jsonSet(e, it.key(), it.value());
    return e;
}

// White canvas of the given size; extra is merged last, so it can override the background colour
// or add fields.
Json canvas(double w, double h, const Json& extra = Json::object())
{
    return with(Json{{"width", w}, {"height", h}, {"backgroundColor", "#ffffff"}}, extra);
}

// Member order matters: history and selection are constructed before model, which receives both in
// its initializer, and the spy is attached last to the finished model.
struct Editor
{
    explicit Editor(Template document)
        : history(std::move(document), nullptr)
        , selection(nullptr)
        , model(history, selection, nullptr)
        , edited(&model, &TemplateModel::documentEdited)
    {
    }

    // Reads the document through the model, so it reflects whatever state the history currently
    // holds, live changes included.
    const Template& doc() const { return model.currentTemplate(); }
    // Throws instead of returning null, so a missing element fails the test with its id rather
    // than dereferencing nothing.
    const Element& element(const std::string& id) const
    {
        const Element* e = doc().findElement(id);
        if (!e)
            throw std::runtime_error("no element " + id);
        return *e;
    }
    // Elements the document did not have before.
    std::vector<Element> added(const Template& before) const
    {
        std::vector<Element> out;
        for (const Element& e : doc().elements)
            if (!before.findElement(e.id()))
                out.push_back(e);
        return out;
    }
    // Replaces the whole selection; an empty list clears it.
    void select(std::vector<std::string> ids) { selection.setSelectedElementIds(std::move(ids)); }

    HistoryModel history;
    SelectionModel selection;
    TemplateModel model;
    QSignalSpy edited;
};

// Image options around a tiny PNG source; the tests vary only originalWidth and originalHeight,
// and a zero width is used for an image without pixels.
ImageOptions image(double w, double h)
{
    ImageOptions o;
    o.src = ImageSource::make("data:image/png;base64,iVBORw0KGgo=");
    o.originalWidth = w;
    o.originalHeight = h;
    return o;
}

// A print layout with a zone, a text, a locked shape, a shape in a locked
// folder and an empty open folder.
Template layoutDocument()
{
    // Stacking: zone 0, text 1, locked 2, guarded 3 inside the locked folder, fOpen at 5; the
    // highest element zIndex is 3, and several tests expect new elements at 4.
    return makeDocument(ContentType::Layout, canvas(1800, 1200),
        {box("zone", "photo_zone", 100, 100, 300, 200, 0),
         with(box("text", "text", 500, 500, 400, 80, 1), {{"content", "Bonjour"}}),
         with(box("locked", "shape", 0, 0, 50, 50, 2), {{"locked", true}}),
         with(box("guarded", "shape", 60, 0, 50, 50, 3), {{"folderId", "fLocked"}})},
        std::vector<Json>{{{"id", "fLocked"}, {"name", "A"}, {"zIndex", 3}, {"locked", true}},
                          {{"id", "fOpen"}, {"name", "B"}, {"zIndex", 5}}});
}

// A patch setting only x, the smallest edit that really changes an element.
Patch moveTo(double x) { return Patch().set("x", x); }

} // namespace

// Every operation: how many edit notifications it sends and how many undo
// steps it records, no-op paths included.
TEST(TemplateModel, NotificationsAndHistoryStepsPerOperation)
{
    using Act = std::function<void(Editor&)>;
    // steps is the change of currentIndex, so -1 means one undo; unnotifiedChange marks cases that
    // alter the document without emitting documentEdited.
    struct Case
    {
        const char* name;
        Act prepare;
        Act act;
        int notifications;
        int steps;   // change of the history position
        bool unnotifiedChange = false;
    };
    const Act none = [](Editor&) {};
    const Act selectText = [](Editor& ed) { ed.select({"text"}); };
    // Both selected elements are protected, one locked itself and one inside the locked folder, so
    // operations that skip locked elements find nothing to act on.
    const Act selectLockedOnly = [](Editor& ed) { ed.select({"locked", "guarded"}); };
    // One committed edit, giving the undo and redo cases a step to move over.
    const Act commitOnce = [](Editor& ed) { ed.model.updateElement("text", moveTo(7)); };
    const std::vector<Case> cases = {
        {"updateElement", none, [](Editor& ed) { ed.model.updateElement("text", moveTo(1)); }, 1, 1},
        {"updateElement of a locked element", none, [](Editor& ed) { ed.model.updateElement("locked", Patch().set("locked", false)); }, 1, 1},
        {"updateElement of no element", none, [](Editor& ed) { ed.model.updateElement("nope", moveTo(1)); }, 0, 0},
        {"updateElement without changes", none, [](Editor& ed) { ed.model.updateElement("text", Patch()); }, 0, 0},
        {"updateElementLive", none, [](Editor& ed) { ed.model.updateElementLive("text", moveTo(1)); }, 1, 0},
        {"updateElementLive unnotified", none, [](Editor& ed) { ed.model.updateElementLive("text", moveTo(1), false); }, 0, 0, true},
        {"gesture: live moves then one commit", none, [](Editor& ed) {
             // Five unnotified live moves followed by one commit at the same x: the whole gesture
             // costs one notification and one step.
             for (int x = 1; x <= 5; ++x)
                 ed.model.updateElementLive("text", moveTo(x), false);
             ed.model.updateElement("text", moveTo(5));
         }, 1, 1},
        {"updateMultipleElements", none, [](Editor& ed) { ed.model.updateMultipleElements({{"text", moveTo(1)}, {"zone", moveTo(2)}}); }, 1, 1},
        {"updateMultipleElements of no element", none, [](Editor& ed) { ed.model.updateMultipleElements({{"nope", moveTo(1)}}); }, 0, 0},
        {"deleteElement", none, [](Editor& ed) { ed.model.deleteElement("text"); }, 1, 1},
        {"deleteElement of a locked element", none, [](Editor& ed) { ed.model.deleteElement("locked"); }, 0, 0},
        {"deleteElement in a locked folder", none, [](Editor& ed) { ed.model.deleteElement("guarded"); }, 0, 0},
        {"deleteElement of no element", none, [](Editor& ed) { ed.model.deleteElement("nope"); }, 0, 0},
        {"duplicateElement", selectText, [](Editor& ed) { ed.model.duplicateElement(); }, 1, 1},
        {"duplicateElement of an empty selection", none, [](Editor& ed) { ed.model.duplicateElement(); }, 0, 0},
        {"duplicateElement of stale ids", [](Editor& ed) { ed.select({"gone"}); }, [](Editor& ed) { ed.model.duplicateElement(); }, 0, 0},
        {"copyElement", selectText, [](Editor& ed) { ed.model.copyElement(); }, 0, 0},
        {"pasteElement", [](Editor& ed) { ed.select({"text"}); ed.model.copyElement(); }, [](Editor& ed) { ed.model.pasteElement(); }, 1, 1},
        {"pasteElement of an empty clipboard", none, [](Editor& ed) { ed.model.pasteElement(); }, 0, 0},
        {"addFolder", none, [](Editor& ed) { ed.model.addFolder("Dossier"); }, 1, 1},
        {"updateFolder", none, [](Editor& ed) { ed.model.updateFolder("fOpen", Patch().set("collapsed", true)); }, 1, 1},
        {"updateFolder of no folder", none, [](Editor& ed) { ed.model.updateFolder("nope", Patch().set("collapsed", true)); }, 0, 0},
        {"dropInPanel", none, [](Editor& ed) { ed.model.dropInPanel({LayerGenre::Calque, "zone"}, {LayerGenre::Dossier, "fOpen"}); }, 1, 1},
        {"dropInPanel onto itself", none, [](Editor& ed) { ed.model.dropInPanel({LayerGenre::Calque, "zone"}, {LayerGenre::Calque, "zone"}); }, 0, 0},
        {"dropInPanel onto nothing", none, [](Editor& ed) { ed.model.dropInPanel({LayerGenre::Calque, "zone"}, {LayerGenre::Dossier, "nope"}); }, 0, 0},
        {"deleteFolder", none, [](Editor& ed) { ed.model.deleteFolder("fLocked"); }, 1, 1},
        {"deleteFolder of no folder", none, [](Editor& ed) { ed.model.deleteFolder("nope"); }, 0, 0},
        {"addPhotoZone", none, [](Editor& ed) { ed.model.addPhotoZone(); }, 1, 1},
        {"addImage", none, [](Editor& ed) { ed.model.addImage(image(100, 100)); }, 1, 1},
        {"addImage without pixels", none, [](Editor& ed) { ed.model.addImage(image(0, 100)); }, 0, 0},
        {"addImages", none, [](Editor& ed) { ed.model.addImages({image(100, 100), image(50, 50)}); }, 1, 1},
        {"addImages of an empty list", none, [](Editor& ed) { ed.model.addImages({}); }, 0, 0},
        {"poserFondIA", none, [](Editor& ed) { ed.model.poserFondIA(image(10, 10).src, 1800, 1200); }, 1, 1},
        {"addText", none, [](Editor& ed) { ed.model.addText(); }, 1, 1},
        {"addShape", none, [](Editor& ed) { ed.model.addShape(ShapeType::Star); }, 1, 1},
        {"addEmoji", none, [](Editor& ed) { ed.model.addEmoji("🎉"); }, 1, 1},
        {"addEmoji without an emoji", none, [](Editor& ed) { ed.model.addEmoji(""); }, 0, 0},
        {"updateCanvas", none, [](Editor& ed) { ed.model.updateCanvas(Patch().set("showGrid", true)); }, 1, 1},
        {"updateCanvasLive", none, [](Editor& ed) { ed.model.updateCanvasLive(Patch().set("backgroundColor", "#000")); }, 1, 0},
        {"updateCanvasLive unnotified", none, [](Editor& ed) { ed.model.updateCanvasLive(Patch().set("backgroundColor", "#000"), false); }, 0, 0, true},
        {"setCanvasBackgroundFill", none, [](Editor& ed) { ed.model.setCanvasBackgroundFill(Patch().set("backgroundFill", "solid")); }, 1, 1},
        {"setOrientation to the other one", none, [](Editor& ed) { ed.model.setOrientation(Orientation::Portrait); }, 1, 1},
        {"setOrientation to the same one", none, [](Editor& ed) { ed.model.setOrientation(Orientation::Landscape); }, 0, 0},
        {"alignLeft", selectText, [](Editor& ed) { ed.model.alignLeft(); }, 1, 1},
        {"alignLeft of several", [](Editor& ed) { ed.select({"text", "zone", "locked"}); }, [](Editor& ed) { ed.model.alignLeft(); }, 1, 1},
        {"alignLeft of locked elements only", selectLockedOnly, [](Editor& ed) { ed.model.alignLeft(); }, 0, 0},
        {"centerOnCanvas of an empty selection", none, [](Editor& ed) { ed.model.centerOnCanvas(); }, 0, 0},
        {"moveSelectedElements", [](Editor& ed) { ed.select({"text", "zone"}); }, [](Editor& ed) { ed.model.moveSelectedElements(10, 0); }, 1, 1},
        {"moveSelectedElements of locked elements", selectLockedOnly, [](Editor& ed) { ed.model.moveSelectedElements(10, 0); }, 0, 0},
        {"replaceTemplate", none, [](Editor& ed) { ed.model.replaceTemplate(layoutDocument()); }, 0, 0},
        {"undo of a commit", commitOnce, [](Editor& ed) { ed.history.undo(); }, 1, -1},
        {"undo with nothing to undo", none, [](Editor& ed) { ed.history.undo(); }, 0, 0},
        {"undo of a live change", [](Editor& ed) { ed.model.updateElementLive("text", moveTo(3), false); }, [](Editor& ed) { ed.history.undo(); }, 1, 0},
        {"redo", [](Editor& ed) { ed.model.updateElement("text", moveTo(7)); ed.history.undo(); }, [](Editor& ed) { ed.history.redo(); }, 1, 1},
        {"redo with nothing to redo", commitOnce, [](Editor& ed) { ed.history.redo(); }, 0, 0},
    };
    // Each case runs on a fresh editor; the snapshot and index are taken after prepare, and the
    // spy is cleared, so only act is measured.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed(layoutDocument());
        c.prepare(ed);
        const Template before = ed.doc();
        const int index = int(ed.history.currentIndex());
        ed.edited.clear();

        c.act(ed);

        EXPECT_EQ(ed.edited.count(), c.notifications);
        EXPECT_EQ(int(ed.history.currentIndex()) - index, c.steps);
        // Notifications must match real changes: a notified case must alter the document, and a
        // silent one must leave it equal unless it is marked unnotifiedChange.
        if (c.notifications > 0 || c.unnotifiedChange)
            EXPECT_NE(ed.doc(), before);
        else
            EXPECT_EQ(ed.doc(), before);
    }
}

// Edit, save, undo: the open project must learn that the document no longer
// matches its file, or closing would drop the undone state without asking.
TEST(TemplateModel, UndoAfterSaveMarksTheDocumentEdited)
{
    Editor ed(layoutDocument());
    bool dirty = false;
    QObject::connect(&ed.model, &TemplateModel::documentEdited, [&] { dirty = true; });

    ed.model.updateElement("text", moveTo(42));
    EXPECT_TRUE(dirty);
    dirty = false;   // saved
    ed.history.undo();
    EXPECT_TRUE(dirty);
    // 500 is the text's x in layoutDocument, so undo restored the state before the edit.
    EXPECT_EQ(ed.element("text").x(), 500);

    dirty = false;   // saved again
    ed.history.redo();
    EXPECT_TRUE(dirty);
    EXPECT_EQ(ed.element("text").x(), 42);
}

TEST(TemplateModel, ReplaceTemplateStartsAFreshDocumentAndKeepsTheClipboard)
{
    Editor ed(layoutDocument());
    ed.select({"text"});
    ed.model.copyElement();
    ed.model.updateElement("text", moveTo(1));
    // The document number is expected to rise by exactly one per replacement.
    const auto number = ed.model.lireNumeroDocument();

    Template other = makeDocument(ContentType::Layout, canvas(600, 400), {});
    other.id = "other";
    // Replacement resets history to one state and clears the selection, yet the earlier copy stays
    // in the clipboard.
    ed.model.replaceTemplate(other);

    EXPECT_EQ(ed.model.lireNumeroDocument(), number + 1);
    EXPECT_EQ(ed.doc().id, "other");
    EXPECT_EQ(ed.history.historyLength(), 1u);
    EXPECT_FALSE(ed.history.canUndo());
    EXPECT_TRUE(ed.selection.selectedElementIds().empty());
    EXPECT_EQ(ed.edited.count(), 1);   // the edit only, not the replacement

    // The clipboard still holds the text from the old document, so pasting into the empty new one
    // yields it as the only element.
    ed.model.pasteElement();
    ASSERT_EQ(ed.doc().elements.size(), 1u);
    EXPECT_EQ(ed.doc().elements[0].stringOr("content", ""), "Bonjour");
}

TEST(TemplateModel, ImagePlacement)
{
    struct Case
    {
        const char* name;
        double sourceWidth, sourceHeight;
        std::optional<QRectF> crop;
        int placementIndex;
        QRectF expected;
    };
    // On 1800 x 1200, a 4000 x 3000 source fits 900 x 600 (half the canvas) as 800 x 600 centred
    // at (500, 300); each placementIndex adds 20 px, so 3 gives (560, 360) and 100 stops at (1000,
    // 600); a half-width crop of 1000 x 1000 fits as 300 x 600 at x 750; a 200 x 100 source keeps
    // its size.
    const std::vector<Case> cases = {
        {"large image fitted in half the canvas", 4000, 3000, std::nullopt, 0, {500, 300, 800, 600}},
        {"third image of a batch", 4000, 3000, std::nullopt, 3, {560, 360, 800, 600}},
        {"crop scaled from the whole source", 1000, 1000, QRectF(0, 0, 0.5, 1), 0, {750, 300, 300, 600}},
        {"small image at its own size", 200, 100, std::nullopt, 0, {800, 550, 200, 100}},
        {"offset stops at the edges", 4000, 3000, std::nullopt, 100, {1000, 600, 800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed(layoutDocument());
        ImageOptions o = image(c.sourceWidth, c.sourceHeight);
        o.crop = c.crop;
        o.placementIndex = c.placementIndex;
        const auto id = ed.model.addImage(o);
        ASSERT_TRUE(id);
        const Element& e = ed.element(*id);
        EXPECT_EQ(QRectF(e.x(), e.y(), e.width(), e.height()), c.expected);
        // Every placement lands on zIndex 4, one above the highest element, whatever its
        // placementIndex.
        EXPECT_EQ(e.zIndex(), 4);
    }
}

TEST(TemplateModel, NewImagesCarryTheirOriginAndTheFillFit)
{
    Editor ed(layoutDocument());
    std::vector<CatalogueUse> uses;
    // The tracker collects catalogue uses; only the image with a catalogElementId is expected to
    // report one.
    ed.model.setCatalogueUseTracker([&](const CatalogueUse& use) { uses.push_back(use); });

    ImageOptions piece = image(100, 80);
    piece.catalogElementId = "piece-7";
    piece.tintable = false;
    // The crop is given in fractions of the source and expected back unchanged in the element.
    piece.crop = QRectF(0.1, 0, 0.5, 1);
    ImageOptions plain = image(100, 80);
    plain.tintable = true;
    const auto ids = ed.model.addImages({piece, plain});
    ASSERT_EQ(ids.size(), 2u);

    const Element& a = ed.element(ids[0]);
    EXPECT_EQ(a.stringOr("fit", ""), "fill");
    EXPECT_FALSE(a.has("objectFit"));
    EXPECT_TRUE(a.isTrue("lockAspectRatio"));
    EXPECT_EQ(a.numberOr("opacity", 0), 1);
    EXPECT_EQ(a.stringOr("catalogElementId", ""), "piece-7");
    EXPECT_TRUE(a.isFalse("tintable"));
    EXPECT_EQ(*a.get("crop"), (Json{{"x", 0.1}, {"y", 0}, {"width", 0.5}, {"height", 1}}));
    // The element must hold the very same source object, compared by pointer.
    EXPECT_EQ(a.src().get(), piece.src.get());

    const Element& b = ed.element(ids[1]);
    EXPECT_FALSE(b.has("tintable"));   // only false is ever stored
    EXPECT_FALSE(b.has("catalogElementId"));
    // Images added in one batch stack in list order, one zIndex apart.
    EXPECT_EQ(b.zIndex(), a.zIndex() + 1);

    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].catalogueId, "piece-7");
    EXPECT_EQ(uses[0].kind, "element");
}

TEST(TemplateModel, ABackgroundReplacesTheOldOneUnderEverythingElse)
{
    Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200),
        {box("a", "text", 0, 0, 10, 10, 0), box("b", "shape", 0, 0, 10, 10, 1),
         with(box("old", "image", 0, 0, 1800, 1200, 5), {{"isBackground", true}})}));
    // A 3000 x 2000 source with a quarter crop, which the background is expected to drop in favour
    // of objectFit cover over the whole canvas.
    ImageOptions o = image(3000, 2000);
    o.asBackground = true;
    o.crop = QRectF(0, 0, 0.5, 0.5);
    const auto id = ed.model.addImage(o);
    ASSERT_TRUE(id);

    EXPECT_FALSE(ed.doc().findElement("old"));
    // The old background at 5 is removed; the new one takes zIndex 1, a and b move from 0 and 1 to
    // 2 and 3, and the background is stored last in the element list.
    EXPECT_EQ(ed.element("a").zIndex(), 2);
    EXPECT_EQ(ed.element("b").zIndex(), 3);
    const Element& bg = ed.element(*id);
    EXPECT_EQ(bg.zIndex(), 1);
    EXPECT_EQ(QRectF(bg.x(), bg.y(), bg.width(), bg.height()), QRectF(0, 0, 1800, 1200));
    EXPECT_TRUE(bg.isBackground());
    EXPECT_EQ(bg.stringOr("objectFit", ""), "cover");
    EXPECT_FALSE(bg.has("crop"));
    EXPECT_EQ(ed.doc().elements.back().id(), *id);

    // A mirrored two-cut sheet is designed on its first half (cut across a landscape 6x4).
    ed.model.updateCanvas(Patch().set("twoCutEnabled", true).set("twoCutMirror", true));
    // With a mirrored two-cut enabled, the background covers only the first half, 1800 x 600 on
    // the landscape canvas, and again replaces the previous background.
    const auto onSheet = ed.model.addImage(o);
    const Element& half = ed.element(*onSheet);
    EXPECT_EQ(QRectF(half.x(), half.y(), half.width(), half.height()), QRectF(0, 0, 1800, 600));
    EXPECT_FALSE(ed.doc().findElement(*id));

    // A plain background fill takes the background image away.
    ed.model.setCanvasBackgroundFill(Patch().set("backgroundColor", "#123456").set("backgroundFill", "solid"));
    EXPECT_FALSE(ed.doc().findElement(*onSheet));
    EXPECT_EQ(ed.doc().canvas.backgroundColor(), "#123456");
}

TEST(TemplateModel, GeneratedBackgroundIsLockedAndMarked)
{
    Editor ed(makeDocument(ContentType::Layout, canvas(1200, 1800),
        {box("zone", "photo_zone", 100, 100, 300, 200, 4),
         with(box("old", "image", 0, 0, 1200, 1800, 1), {{"isBackground", true}, {"locked", true}})}));
    // The generated background replaces the old locked one and takes zIndex 3, one below the zone,
    // which keeps its 4.
    EXPECT_TRUE(ed.model.poserFondIA(image(1, 1).src, 1200, 1800));
    int backgrounds = 0;
    for (const Element& e : ed.doc().elements) {
        if (!e.isBackground())
            continue;
        ++backgrounds;
        EXPECT_TRUE(e.isTrue("locked"));
        EXPECT_TRUE(e.isTrue("genereParIA"));
        EXPECT_EQ(e.zIndex(), 3);
        EXPECT_FALSE(e.has("catalogElementId"));
    }
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(ed.element("zone").zIndex(), 4);
}

TEST(TemplateModel, PhotoZoneLimitOfTheContentType)
{
    // A video mask holds one zone: a duplicate of the zone and a text copies the text only.
    Editor video(makeDocument(ContentType::Video, canvas(1080, 1920),
        {box("zone", "photo_zone", 100, 100, 300, 200, 0), box("text", "text", 100, 500, 400, 80, 1)}));
    // The video document already holds its single zone, so addPhotoZone returns nothing.
    EXPECT_FALSE(video.model.addPhotoZone());
    video.select({"zone", "text"});
    const Template before = video.doc();
    video.model.duplicateElement();
    // Only the text is copied, and the selection moves to that copy alone.
    const auto copies = video.added(before);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].typeText(), "text");
    EXPECT_EQ(video.selection.selectedElementIds(), std::vector<std::string>{copies[0].id()});

    // A screen holds none: a copied zone is neither pasted nor duplicated.
    Editor screen(makeDocument(ContentType::Screen, canvas(1920, 1080), {box("zone", "photo_zone", 0, 0, 300, 200, 0)}));
    screen.select({"zone"});
    screen.model.copyElement();
    screen.model.pasteElement();
    screen.model.duplicateElement();
    EXPECT_FALSE(screen.model.addPhotoZone());
    EXPECT_EQ(screen.doc().elements.size(), 1u);
    // None of the calls sent a notification, since none of them changed the document.
    EXPECT_EQ(screen.edited.count(), 0);

    // A layout takes any number.
    Editor layout(layoutDocument());
    // A new zone is 300 x 200, centred on 1800 x 1200 at (750, 500), and stacks one above the
    // highest zIndex 3.
    const auto zone = layout.model.addPhotoZone();
    ASSERT_TRUE(zone);
    const Element& z = layout.element(*zone);
    EXPECT_EQ(QRectF(z.x(), z.y(), z.width(), z.height()), QRectF(750, 500, 300, 200));
    EXPECT_EQ(z.stringOr("backgroundColor", ""), "#ff6b6b");
    EXPECT_EQ(z.zIndex(), 4);
}

TEST(TemplateModel, DuplicatesStayInTheirFolderRightAboveTheOriginal)
{
    Editor ed(makeDocument(ContentType::Layout, canvas(1000, 1000),
        {with(box("a", "shape", 10, 10, 100, 100, 0), {{"folderId", "f"}}), box("b", "text", 950, 960, 100, 50, 1),
         box("c", "emoji", 0, 0, 100, 100, 2)},
        std::vector<Json>{{{"id", "f"}, {"name", "F"}, {"zIndex", 0}}}));
    // The selection is given as b then a, yet copies follow document order, each inserted right
    // after its original.
    ed.select({"b", "a"});
    const Template before = ed.doc();
    ed.model.duplicateElement();

    // Document order: a, copy of a, b, copy of b, c, renumbered from 0.
    std::vector<std::string> order;
    for (const Element& e : ed.doc().elements)
        order.push_back(e.id());
    const auto copies = ed.added(before);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"a", copies[0].id(), "b", copies[1].id(), "c"}));
    for (size_t i = 0; i < ed.doc().elements.size(); ++i)
        EXPECT_EQ(ed.doc().elements[i].zIndex(), double(i));
    EXPECT_EQ(copies[0].folderId(), "f");
    // The copy of a is offset by 20 from its x of 10.
    EXPECT_EQ(copies[0].x(), 30);
    // Never past the right or bottom edge.
    EXPECT_EQ(copies[1].x(), 900);
    // b is 100 x 50 at (950, 960); a 20 px offset would reach (970, 980), so it is clamped to 1000
    // - 100 and 1000 - 50.
    EXPECT_EQ(copies[1].y(), 950);
    EXPECT_EQ(ed.selection.selectedElementIds(), (std::vector<std::string>{copies[0].id(), copies[1].id()}));
}

TEST(TemplateModel, PastesLandOneStepFurtherEachTimeOutsideFolders)
{
    Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200),
        {with(box("a", "shape", 100, 200, 50, 50, 3), {{"folderId", "f"}}), box("b", "text", 300, 200, 50, 50, 7)},
        std::vector<Json>{{{"id", "f"}, {"name", "F"}, {"zIndex", 3}}}));
    ed.select({"b", "a"});
    ed.model.copyElement();

    Template before = ed.doc();
    // The first paste is offset by 20 px from the originals, stacks above the highest zIndex 7 as
    // 8 and 9, and leaves folder f.
    ed.model.pasteElement();
    auto first = ed.added(before);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].x(), 120);   // clipboard in document order: a, then b
    EXPECT_EQ(first[0].zIndex(), 8);
    EXPECT_EQ(first[1].zIndex(), 9);
    EXPECT_FALSE(first[0].has("folderId"));

    before = ed.doc();
    ed.model.pasteElement();
    auto second = ed.added(before);
    ASSERT_EQ(second.size(), 2u);
    // The second paste is offset by 40 px: a at (100, 200) becomes (140, 240), b at 300 becomes
    // 340, stacked from 10.
    EXPECT_EQ(second[0].x(), 140);
    EXPECT_EQ(second[0].y(), 240);
    EXPECT_EQ(second[1].x(), 340);
    EXPECT_EQ(second[0].zIndex(), 10);
    EXPECT_EQ(ed.selection.selectedElementIds(), (std::vector<std::string>{second[0].id(), second[1].id()}));
    EXPECT_EQ(ed.element("a").x(), 100);   // the originals stay
}

TEST(TemplateModel, DeletingUpdatesTheSelection)
{
    Editor ed(layoutDocument());
    ed.select({"zone", "text"});
    // Deleting a selected element removes its id from the selection; the other selected id stays.
    ed.model.deleteElement("zone");
    EXPECT_FALSE(ed.doc().findElement("zone"));
    EXPECT_EQ(ed.selection.selectedElementIds(), std::vector<std::string>{"text"});
}

TEST(TemplateModel, NewElementsTakeTheirDefaults)
{
    struct Case
    {
        const char* name;
        std::function<std::optional<std::string>(TemplateModel&)> add;
        QRectF box;
        Json fields;
        std::vector<std::string> absent;
    };
    // Every box is centred on 1800 x 1200: text 400 x 80 at (700, 560), shapes 150 x 150 at (825,
    // 525), the 200 x 4 line at (800, 598), the emoji 100 x 100 at (850, 550).
    const std::vector<Case> cases = {
        {"text", [](TemplateModel& m) { return m.addText(); }, {700, 560, 400, 80},
         {{"content", "Nouveau texte"}, {"fontFamily", "Arial"}, {"fontSize", 48}, {"fontWeight", "normal"},
          {"fontStyle", "normal"}, {"textAlign", "center"}, {"verticalAlign", "middle"}, {"color", "#000000"}}, {}},
        {"rectangle", [](TemplateModel& m) { return m.addShape(ShapeType::Rectangle); }, {825, 525, 150, 150},
         {{"shapeType", "rectangle"}, {"backgroundColor", "#3b82f6"}, {"borderColor", "#1d4ed8"}, {"borderWidth", 0},
          {"borderRadius", 8}, {"opacity", 1}}, {}},
        {"ellipse", [](TemplateModel& m) { return m.addShape(ShapeType::Ellipse); }, {825, 525, 150, 150},
         {{"shapeType", "ellipse"}, {"backgroundColor", "#3b82f6"}}, {"borderRadius"}},
        {"line", [](TemplateModel& m) { return m.addShape(ShapeType::Line); }, {800, 598, 200, 4},
         {{"shapeType", "line"}, {"backgroundColor", "#000000"}, {"borderColor", "#1d4ed8"}}, {"borderRadius"}},
        {"emoji", [](TemplateModel& m) { return m.addEmoji("🥳"); }, {850, 550, 100, 100},
         {{"emoji", "🥳"}, {"fontSize", 64}, {"opacity", 1}, {"lockAspectRatio", true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200), {}));
        const auto id = c.add(ed.model);
        ASSERT_TRUE(id);
        const Element& e = ed.element(*id);
        EXPECT_EQ(e.id().size(), 36u);
        EXPECT_EQ(QRectF(e.x(), e.y(), e.width(), e.height()), c.box);
        EXPECT_EQ(e.zIndex(), 1);   // the top of an empty document
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            EXPECT_EQ(*e.get(it.key()), it.value()) << it.key();
        for (const std::string& key : c.absent)
            EXPECT_FALSE(e.has(key)) << key;
    }
}

TEST(TemplateModel, NewTextContrastsWithTheCanvas)
{
    // A dark background gives white text; light, transparent and missing ones give black; a hex
    // value without # is still read as dark, while rgb(0,0,0) gives black.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"#222", "#ffffff"}, {"transparent", "#000000"}, {"#ffffff", "#000000"}, {std::nullopt, "#000000"},
        {"rgb(0,0,0)", "#000000"}, {"102030", "#ffffff"},
    };
    for (const auto& [background, expected] : cases) {
        SCOPED_TRACE(background.value_or("absent"));
        Json c = Json{{"width", 1800}, {"height", 1200}};
        // A missing background is expressed by leaving the key out, not by an empty string.
        if (background)
            jsonSet(c, "backgroundColor", *background);
        Editor ed(makeDocument(ContentType::Layout, c, {}));
        EXPECT_EQ(ed.element(*ed.model.addText()).stringOr("color", ""), expected);
    }
}

TEST(TemplateModel, AddFolderStandsAboveTheSelection)
{
    Editor ed(layoutDocument());
    ed.select({"zone", "text"});
    // With zone and text selected, the folder takes zIndex 1, the highest of the selection, goes
    // last in the folder list and receives none of the elements.
    const std::string id = ed.model.addFolder("Dossier");
    const Folder* f = ed.doc().findFolder(id);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name(), "Dossier");
    EXPECT_EQ(f->zIndex(), 1);
    EXPECT_EQ(ed.doc().folders->back().id(), id);
    for (const Element& e : ed.doc().elements)
        EXPECT_NE(e.folderId(), id);

    ed.select({});
    // With nothing selected the folder goes to 4, one above the highest element zIndex 3.
    const std::string top = ed.model.addFolder("X");
    EXPECT_EQ(ed.doc().findFolder(top)->zIndex(), 4);

    Editor bare(makeDocument(ContentType::Layout, canvas(100, 100), {box("a", "text", 0, 0, 10, 10, 2)}));
    ASSERT_FALSE(bare.doc().folders);
    // A document without a folder list gains one with its first folder.
    bare.model.addFolder("Y");
    ASSERT_TRUE(bare.doc().folders);
    EXPECT_EQ(bare.doc().folders->size(), 1u);
}

TEST(TemplateModel, Alignment)
{
    using Op = void (TemplateModel::*)();
    struct Case
    {
        const char* name;
        std::vector<std::string> selected;
        Op op;
        std::vector<QPointF> expected;   // positions of a, b, c
    };
    // a (0,0 100x50), b (300,200 200x100), c (900,600 50x50) on 1800 x 1200.
    const std::vector<Case> cases = {
        {"one element left", {"b"}, &TemplateModel::alignLeft, {{0, 0}, {0, 200}, {900, 600}}},
        {"one element right", {"b"}, &TemplateModel::alignRight, {{0, 0}, {1600, 200}, {900, 600}}},
        {"one element bottom", {"b"}, &TemplateModel::alignBottom, {{0, 0}, {300, 1100}, {900, 600}}},
        {"one element centred", {"b"}, &TemplateModel::centerOnCanvas, {{0, 0}, {800, 550}, {900, 600}}},
        {"group left", {"c", "a", "b"}, &TemplateModel::alignLeft, {{0, 0}, {0, 200}, {0, 600}}},
        {"group right", {"a", "b", "c"}, &TemplateModel::alignRight, {{850, 0}, {750, 200}, {900, 600}}},
        {"group top", {"a", "b", "c"}, &TemplateModel::alignTop, {{0, 0}, {300, 0}, {900, 0}}},
        {"group bottom", {"a", "b", "c"}, &TemplateModel::alignBottom, {{0, 600}, {300, 550}, {900, 600}}},
        // Centres x 50, 400, 925 (mean 458.33…, not the middle of the group box);
        // centres y 25, 250, 625 (mean 300).
        {"group centre horizontally", {"a", "b", "c"}, &TemplateModel::alignCenterH,
         {{1375.0 / 3 - 50, 0}, {1375.0 / 3 - 100, 200}, {1375.0 / 3 - 25, 600}}},
        {"group centre vertically", {"a", "b", "c"}, &TemplateModel::alignCenterV,
         {{0, 275}, {300, 250}, {900, 275}}},
        // Group box 0..950 x 0..650 moves by (425, 275).
        {"group on the canvas", {"a", "b", "c"}, &TemplateModel::centerOnCanvas, {{425, 275}, {725, 475}, {1325, 875}}},
        {"locked members stay", {"a", "locked"}, &TemplateModel::alignRight, {{1700, 0}, {300, 200}, {900, 600}}},
    };
    // A group aligns within its own extent: for right, the rightmost edge is c's at 950, so a
    // moves to 850 and b to 750; a lone element aligns to the canvas instead, b giving 1800 - 200
    // = 1600.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200),
            {box("a", "shape", 0, 0, 100, 50, 0), box("b", "shape", 300, 200, 200, 100, 1),
             box("c", "shape", 900, 600, 50, 50, 2), with(box("locked", "shape", 5, 5, 10, 10, 3), {{"locked", true}})}));
        ed.select(c.selected);
        (ed.model.*c.op)();
        const char* ids[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ed.element(ids[i]).x(), c.expected[i].x(), 1e-9) << ids[i];
            EXPECT_NEAR(ed.element(ids[i]).y(), c.expected[i].y(), 1e-9) << ids[i];
        }
        // The locked element never moves; in the last case it is selected too, so a is left alone
        // and aligns to the canvas at 1800 - 100 = 1700.
        EXPECT_EQ(ed.element("locked").x(), 5);
        // Each alignment is a single undo step.
        EXPECT_EQ(ed.history.currentIndex(), 1u);
    }
}

TEST(TemplateModel, ArrowMovesKeep24PixelsOnTheCanvas)
{
    Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200),
        {box("far", "shape", -1000, 100, 100, 50, 0), box("near", "shape", 1790, 1190, 100, 50, 1),
         box("free", "shape", 500, 500, 100, 50, 2)}));
    ed.select({"far"});
    // far spans -1000 to -900; moving it keeps 24 px on the canvas, so x becomes 24 - 100 = -76
    // and y is untouched.
    ed.model.moveSelectedElements(-10, 0);
    EXPECT_EQ(ed.element("far").x(), -76);
    EXPECT_EQ(ed.element("far").y(), 100);

    ed.select({"near", "free"});
    // near is clamped to 1800 - 24 = 1776 and 1200 - 24 = 1176 while free just moves by 10; the
    // two arrow moves make two steps.
    ed.model.moveSelectedElements(10, 10);
    EXPECT_EQ(ed.element("near").x(), 1776);
    EXPECT_EQ(ed.element("near").y(), 1176);
    EXPECT_EQ(ed.element("free").x(), 510);
    EXPECT_EQ(ed.history.currentIndex(), 2u);
}

TEST(TemplateModel, OrientationSwapsTheCanvasOnly)
{
    Editor ed(layoutDocument());
    // Portrait turns 1800 x 1200 into 1200 x 1800; elements keep their coordinates and the canvas
    // keeps its key set.
    ed.model.setOrientation(Orientation::Portrait);
    EXPECT_EQ(ed.doc().canvas.width(), 1200);
    EXPECT_EQ(ed.doc().canvas.height(), 1800);
    EXPECT_EQ(ed.doc().elements, layoutDocument().elements);
    EXPECT_EQ(ed.doc().canvas.keys(), layoutDocument().canvas.keys());

    Editor square(makeDocument(ContentType::Layout, canvas(1000, 1000), {}));
    // A square canvas has nothing to swap, so neither call notifies.
    square.model.setOrientation(Orientation::Portrait);
    square.model.setOrientation(Orientation::Landscape);
    EXPECT_EQ(square.edited.count(), 0);
}

TEST(TemplateModel, EditsKeepUnknownFieldsAndShareUntouchedRecords)
{
    Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200, {{"futureField", 1}}),
        {with(box("a", "shape", 0, 0, 10, 10, 0), {{"futureKey", {{"k", 2}}}}), box("b", "shape", 0, 0, 10, 10, 1)}));
    const Element untouched = ed.element("b");
    // The expected key order shows existing keys keep their place, the unset zIndex is gone, the
    // new rotation comes last and the unknown futureKey survives.
    ed.model.updateElement("a", Patch().set("x", 5).unset("zIndex").set("rotation", 15));
    const Element& a = ed.element("a");
    EXPECT_EQ(a.keys(), (std::vector<std::string>{"id", "type", "x", "y", "width", "height", "futureKey", "rotation"}));
    // b must be identical to the copy taken before the edit, per Element::identical, not merely
    // equal.
    EXPECT_TRUE(ed.element("b").identical(untouched));
    ed.model.updateCanvas(Patch().set("showGrid", true));
    EXPECT_EQ(ed.doc().canvas.numberOr("futureField", 0), 1);
}

// ---------------------------------------------------------------- trim to content

namespace {

// A w x h image, transparent but for one opaque rectangle.
ImageSourcePtr transparentFramed(int w, int h, const QRect& opaque)
{
    QImage img = filled(w, h, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    QPainter(&img).fillRect(opaque, Qt::blue);
    return pngUrl(img);
}

// Image element record; originalWidth and originalHeight are fixed at 100, the size of the test
// images.
Json imageElement(const std::string& id, const ImageSourcePtr& src, QRectF boxRect, const Json& extra = Json::object())
{
    Json e = with(box(id, "image", boxRect.x(), boxRect.y(), boxRect.width(), boxRect.height(), 0),
                  {{"src", src->toText()}, {"originalWidth", 100}, {"originalHeight", 100}});
    return with(e, extra);
}

// Waits up to 10 seconds while processing Qt events so the trim can finish; returns false on
// timeout.
bool finished(const QFuture<bool>& f)
{
    return QTest::qWaitFor([&] { return f.isFinished(); }, 10000);
}

} // namespace

TEST(TemplateModel, TrimCropsToTheOpaquePartKeepingCentreAndScale)
{
    // The opaque block spans 20 to 60 by 30 to 80 of 100 x 100, so every case expects the crop
    // (0.2, 0.3, 0.4, 0.5).
    const ImageSourcePtr src = transparentFramed(100, 100, QRect(20, 30, 40, 50));
    struct Case
    {
        const char* name;
        QRectF box;
        Json extra;
        QRectF expectedBox;
    };
    const std::vector<Case> cases = {
        // 2 canvas px per source px: 40 x 50 source px become 80 x 100 around the centre (100, 100).
        {"whole image", {0, 0, 200, 200}, Json::object(), {60, 50, 80, 100}},
        // Showing half the width on 100 px: still 2 px per source px.
        {"already cropped", {0, 0, 100, 200}, {{"crop", {{"x", 0.5}, {"y", 0}, {"width", 0.5}, {"height", 1}}}}, {10, 50, 80, 100}},
        // A crop with only its width is drawn as x 0, y 0, height 1: the same scale.
        {"crop giving only its width", {0, 0, 100, 200}, {{"crop", {{"width", 0.5}}}}, {10, 50, 80, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed(makeDocument(ContentType::Layout, canvas(1800, 1200), {imageElement("img", src, c.box, c.extra)}));
        // The trim runs in the background; its result and the edited element are read only once
        // the future has finished.
        const QFuture<bool> done = ed.model.trimImageToContent("img");
        ASSERT_TRUE(finished(done));
        EXPECT_TRUE(done.result());
        const Element& e = ed.element("img");
        EXPECT_EQ(*e.get("crop"), (Json{{"x", 0.2}, {"y", 0.3}, {"width", 0.4}, {"height", 0.5}}));
        EXPECT_NEAR(e.x(), c.expectedBox.x(), 1e-9);
        EXPECT_NEAR(e.y(), c.expectedBox.y(), 1e-9);
        EXPECT_NEAR(e.width(), c.expectedBox.width(), 1e-9);
        EXPECT_NEAR(e.height(), c.expectedBox.height(), 1e-9);
        // A successful trim is one commit: one notification and one step.
        EXPECT_EQ(ed.edited.count(), 1);
        EXPECT_EQ(ed.history.currentIndex(), 1u);
    }
}

TEST(TemplateModel, TrimAppliesOnlyToTheSameDocumentAndElement)
{
    const ImageSourcePtr src = transparentFramed(100, 100, QRect(20, 30, 40, 50));
    const auto document = [&] {
        return makeDocument(ContentType::Layout, canvas(1800, 1200),
            {imageElement("img", src, {0, 0, 200, 200}), box("text", "text", 0, 0, 10, 10, 1),
             with(box("broken", "image", 0, 0, 10, 10, 2), {{"src", "data:image/png;base64,AAAA"}, {"originalWidth", 10}, {"originalHeight", 10}}),
             with(box("clear", "image", 0, 0, 10, 10, 3), {{"src", pngUrl(filled(8, 8, Qt::transparent))->toText()}})});
    };
    struct Case
    {
        const char* name;
        std::string id;
        std::function<void(Editor&)> meanwhile;
    };
    const std::vector<Case> cases = {
        {"element moved meanwhile", "img", [](Editor& ed) { ed.model.updateElement("img", moveTo(3)); }},
        {"element dragged live meanwhile", "img", [](Editor& ed) { ed.model.updateElementLive("img", moveTo(3), false); }},
        {"element deleted meanwhile", "img", [](Editor& ed) { ed.model.deleteElement("img"); }},
        {"another document loaded meanwhile", "img", [&](Editor& ed) { ed.model.replaceTemplate(document()); }},
        {"not an image", "text", [](Editor&) {}},
        {"no element", "nope", [](Editor&) {}},
        {"source cannot be decoded", "broken", [](Editor&) {}},
        {"no opaque pixel", "clear", [](Editor&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed(document());
        // meanwhile runs after the trim starts and before it finishes, so the trim must detect the
        // change and give up.
        const QFuture<bool> done = ed.model.trimImageToContent(c.id);
        c.meanwhile(ed);
        // The snapshot and count are taken after meanwhile, so only the trim's own effect is
        // checked.
        const Template before = ed.doc();
        const int notified = int(ed.edited.count());
        ASSERT_TRUE(finished(done));
        EXPECT_FALSE(done.result());
        EXPECT_EQ(ed.doc(), before);
        EXPECT_EQ(ed.edited.count(), notified);
    }
}

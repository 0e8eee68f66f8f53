// The layers panel's rules as values: rows, visible order, click selection
// and which drops change anything.

#include "editor/panels/LayerRows.h"
#include "support/EditorDocument.h"

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Top first: a (outside), folder F {b, c}, d (outside), folded folder G {e}.
Template stacked(bool foldG = true)
{
    // Rows are listed top first, so the z-indices give a=5, b=4, c=3, d=2 and e=1; folder F at
    // zIndex 4 sits between a and d, and folder G at zIndex 1 comes last. G starts folded unless
    // foldG is false.
    return makeTemplate(Json{{"width", 100}, {"height", 100}},
        {elementRecord("e", "text", 1, {{"folderId", "G"}}), elementRecord("d", "shape", 2), elementRecord("c", "emoji", 3, {{"folderId", "F"}}),
            elementRecord("b", "photo_zone", 4, {{"folderId", "F"}}), elementRecord("a", "photo_zone", 5)},
        std::vector<Json>{Json{{"id", "F"}, {"name", "Fleurs"}, {"zIndex", 4}},
            Json{{"id", "G"}, {"name", "Gris"}, {"zIndex", 1}, {"collapsed", foldG}}});
}

// Flattens rows to one string each for short expectations, e.g. {a, +F, b} for element a, folder F
// and element b.
std::vector<std::string> ids(const std::vector<LayerRowView>& rows)
{
    std::vector<std::string> out;
    for (const LayerRowView& r : rows)
        out.push_back((r.handle.genre == LayerGenre::Dossier ? "+" : "") + r.handle.id);
    return out;
}

} // namespace

TEST(LayerRows, FoldersListTheirElementsUnlessFolded)
{
    const Template doc = stacked();
    // The folded G keeps its own header row but hides its element e.
    EXPECT_EQ(ids(layerRows(doc)), (std::vector<std::string>{"a", "+F", "b", "c", "d", "+G"}));
    // The visible order holds element ids only: no folder entries, and nothing from inside a
    // folded folder.
    EXPECT_EQ(visibleOrder(buildLayerTree(doc.elements, doc.folderList())),
        (std::vector<std::string>{"a", "b", "c", "d"}));
    const Template open = stacked(false);
    // Once G is open, e follows its folder's row. Being the last row, it is the one checked for
    // inFolder.
    EXPECT_EQ(ids(layerRows(open)), (std::vector<std::string>{"a", "+F", "b", "c", "d", "+G", "e"}));
    EXPECT_TRUE(layerRows(open).back().inFolder);
}

TEST(LayerRows, MarkersAndNamesByKind)
{
    const Template doc = makeTemplate(Json{{"width", 100}, {"height", 100}},
        {elementRecord("z2", "photo_zone", 1, {{"backgroundColor", "#00ff00"}}), elementRecord("t", "text", 2),
            elementRecord("s", "shape", 3, {{"shapeType", "star"}, {"backgroundColor", "#123456"}}),
            elementRecord("u", "shape", 4, {{"shapeType", "blob"}}), elementRecord("l", "shape", 5, {{"shapeType", "line"}}),
            elementRecord("m", "emoji", 6, {{"emoji", "🎉"}}), elementRecord("z1", "photo_zone", 7), elementRecord("x", "sticker", 8)});
    // Records are given bottom first (z2 at zIndex 1, x at 8), so z1 is shown above z2.
    const std::vector<LayerRowView> rows = layerRows(doc);
    // A missing id yields a default LayerRowView, so a missing row fails the expectations below
    // instead of ending the test.
    auto row = [&](const char* id) {
        for (const LayerRowView& r : rows)
            if (r.handle.id == id)
                return r;
        return LayerRowView{};
    };
    // Photo zones are numbered in document order, not display order.
    EXPECT_EQ(row("z2").photoIndex, 1);
    EXPECT_EQ(row("z1").photoIndex, 2);
    // Without a backgroundColor, a photo zone takes the #ff6b6b marker; a zone that has one (z2)
    // keeps its own.
    EXPECT_EQ(row("z1").markerColour, "#ff6b6b");
    EXPECT_EQ(row("z2").markerColour, "#00ff00");
    // Only photo zones lose the hide button; the unknown "sticker" type still has it.
    EXPECT_FALSE(row("z1").canHide);
    EXPECT_TRUE(row("t").canHide);
    // A text with no colour of its own gets a white marker.
    EXPECT_EQ(row("t").markerColour, "#ffffff");
    EXPECT_EQ(row("t").glyph, QStringLiteral("T"));
    EXPECT_EQ(row("s").glyph, QStringLiteral("★"));
    EXPECT_EQ(row("s").markerColour, "#123456");
    EXPECT_EQ(row("s").nameKey, QStringLiteral("layers.typeStar"));
    // An unrecognised shapeType such as "blob" falls back to the rectangle's name key and glyph.
    EXPECT_EQ(row("u").nameKey, QStringLiteral("layers.typeRectangle"));
    EXPECT_EQ(row("u").glyph, QStringLiteral("□"));
    // A line shape with no background colour gets a black marker.
    EXPECT_EQ(row("l").markerColour, "#000000");
    EXPECT_EQ(row("m").glyph, QStringLiteral("🎉"));
    // An unrecognised element type gets the generic element name key.
    EXPECT_EQ(row("x").nameKey, QStringLiteral("layers.typeElement"));
    EXPECT_TRUE(row("x").canHide);
}

TEST(LayerRows, ElementsOfALockedFolderCannotBeDeleted)
{
    Template doc = stacked(false);
    (*doc.folders)[0] = (*doc.folders)[0].with(Patch().set("locked", true));
    for (const LayerRowView& r : layerRows(doc)) {
        // Only element rows are checked; folder rows are skipped.
        if (r.handle.genre == LayerGenre::Calque) {
            const bool inLockedFolder = r.handle.id == "b" || r.handle.id == "c";
            // Only b and c, inside the locked F, lose editable; a, d and e keep it. The id is
            // streamed so a failure names its row.
            EXPECT_EQ(r.editable, !inLockedFolder) << r.handle.id;
        }
    }
}

TEST(LayerRows, ClickSelectionModes)
{
    const std::vector<std::string> visible{"a", "b", "c", "d", "e"};
    using V = std::vector<std::string>;
    // Each case gives the mode, the clicked id, the selection and anchor before the click, and the
    // expected ids and anchor after it.
    const struct
    {
        const char* what;
        SelectMode mode;
        std::string clicked;
        V selection;
        std::string anchor;
        V ids;
        std::string newAnchor;
    } cases[] = {
        {"simple replaces", SelectMode::Simple, "c", {"a", "b"}, "a", {"c"}, "c"},
        {"toggle adds", SelectMode::Bascule, "d", {"a"}, "a", {"a", "d"}, "d"},
        {"toggle removes", SelectMode::Bascule, "a", {"a", "d"}, "d", {"d"}, "a"},
        {"range from the anchor", SelectMode::Plage, "d", {"b"}, "b", {"b", "c", "d"}, "b"},
        {"range upwards keeps anchor first", SelectMode::Plage, "a", {"c"}, "c", {"c", "a", "b"}, "c"},
        {"range after a toggle starts there", SelectMode::Plage, "e", {"a", "c"}, "c", {"c", "d", "e"}, "c"},
        {"anchor not selected: last selected", SelectMode::Plage, "e", {"b", "d"}, "a", {"d", "e"}, "d"},
        {"empty selection: the row alone", SelectMode::Plage, "c", {}, "", {"c"}, "c"},
        {"anchor hidden in a fold", SelectMode::Plage, "b", {"x"}, "x", {"b"}, "b"},
    };
    for (const auto& c : cases) {
        // Every case uses the same visible order. In "anchor not selected", anchor a is not in {b,
        // d}, so the range runs from the last selected, d, to e.
        const ClickSelection got = selectionAfterClick(c.mode, c.clicked, c.selection, c.anchor, visible);
        EXPECT_EQ(got.ids, c.ids) << c.what;
        EXPECT_EQ(got.anchor, c.newAnchor) << c.what;
    }
    // Shift wins over Control, giving a range. Meta toggles. Alt, which has no mode of its own,
    // falls back to a simple click.
    EXPECT_EQ(selectModeFor(Qt::ShiftModifier | Qt::ControlModifier), SelectMode::Plage);
    EXPECT_EQ(selectModeFor(Qt::MetaModifier), SelectMode::Bascule);
    EXPECT_EQ(selectModeFor(Qt::AltModifier), SelectMode::Simple);
}

TEST(LayerRows, RangeSelectionSkipsAFoldedFolder)
{
    const Template doc = stacked(true);
    // Folded G drops e, so visible is {a, b, c, d}.
    const std::vector<std::string> visible = visibleOrder(buildLayerTree(doc.elements, doc.folderList()));
    // e sits in the folded folder G: it is not part of the walk.
    EXPECT_EQ(selectionAfterClick(SelectMode::Plage, "d", {"a"}, "a", visible).ids,
        (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(LayerRows, DropsThatChangeNothingAreKnown)
{
    // G is open here, so every element has a row to drop on.
    const Template doc = stacked(false);
    const LayerHandle F{LayerGenre::Dossier, "F"}, G{LayerGenre::Dossier, "G"};
    const LayerHandle a{LayerGenre::Calque, "a"}, b{LayerGenre::Calque, "b"}, d{LayerGenre::Calque, "d"};
    // Dropping F onto b, which is already inside F, and dropping a onto itself both leave the
    // layers as they are. So does a drop on an id that does not exist.
    EXPECT_FALSE(dropChangesLayers(doc, F, b)) << "a folder onto its own element";
    EXPECT_FALSE(dropChangesLayers(doc, a, a));
    EXPECT_FALSE(dropChangesLayers(doc, F, {LayerGenre::Calque, "nothing"}));
    // Moving a past d, moving d into F, and moving one folder onto another each change the stack.
    EXPECT_TRUE(dropChangesLayers(doc, a, d));
    EXPECT_TRUE(dropChangesLayers(doc, d, F)) << "into a folder";
    EXPECT_TRUE(dropChangesLayers(doc, F, G));
}

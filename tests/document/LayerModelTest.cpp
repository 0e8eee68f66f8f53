/*
 * Checks the layer panel model built from element and folder JSON records. It covers the top-first
 * tree of folders and loose layers, drag moves that renumber zIndex, keeping unknown fields and
 * sharing unchanged records, visibility and lock rules inherited from folders, inserting copies
 * after anchors, and making room for a background. Stack is the common fixture, and the describe
 * helpers turn results into short strings; list outputs are bottom first, while the tree is top
 * first.
 */
#include "core/JsonWriter.h"
#include "document/LayerModel.h"

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

Element el(const char* json)
{
    return Element(Json::parse(json));
}

Folder folder(const char* json)
{
    return Folder(Json::parse(json));
}

// Folder F holds a (z 9, with a field this program does not know) and b (z 3);
// c (z 5) and d (z 2) are loose; G is an empty folder at z 4.
struct Stack
{
    std::vector<Element> elements{
        el(R"({"id":"a","type":"shape","zIndex":9,"x-future":{"k":1},"folderId":"F","x":0})"),
        el(R"({"id":"b","type":"text","zIndex":3,"folderId":"F"})"),
        el(R"({"id":"c","type":"image","zIndex":5})"),
        el(R"({"id":"d","type":"emoji","zIndex":2})"),
    };
    std::vector<Folder> folders{
        folder(R"({"id":"F","name":"Folder","zIndex":3,"x-future":true})"),
        folder(R"({"id":"G","name":"Empty","zIndex":4})"),
    };
};

// "id:z" for each record, in list order.
template <typename R>
std::string describe(const std::vector<R>& records)
{
    std::string out;
    for (const R& r : records) {
        if (!out.empty())
            out += ' ';
        out += r.id() + ":" + formatJsonNumber(r.zIndex());
    }
    return out;
}

// Tree form, top first: a loose layer is its id, and a folder is its id followed by its layers'
// ids in brackets.
std::string describe(const std::vector<LayerEntry>& tree)
{
    std::string out;
    for (const LayerEntry& e : tree) {
        if (!out.empty())
            out += ' ';
        if (e.genre == LayerGenre::Calque) {
            out += e.calque.id();
        } else {
            out += e.dossier.id() + "[";
            for (const Element& c : e.calques)
                out += c.id();
            out += "]";
        }
    }
    return out;
}

} // namespace

TEST(LayerModel, TreeGathersFoldersAndPlacesEmptyOnes)
{
    const Stack s;
    // F sits where its top element a (z 9) is, above c (5); the empty G at z 4 goes before d (2).
    EXPECT_EQ(describe(buildLayerTree(s.elements, s.folders)), "F[ab] c G[] d");

    // Without the element at 2 there is no entry at or below 4: the empty folder goes last.
    std::vector<Element> noD(s.elements.begin(), s.elements.begin() + 3);
    EXPECT_EQ(describe(buildLayerTree(noD, s.folders)), "F[ab] c G[]");

    // An element whose folder id names nothing is a plain layer.
    std::vector<Element> stray = s.elements;
    stray.push_back(el(R"({"id":"e","type":"shape","zIndex":4,"folderId":"gone"})"));
    // e ties with G at 4 and lands after it, so an empty folder goes before the first entry at or
    // below its own level.
    EXPECT_EQ(describe(buildLayerTree(stray, s.folders)), "F[ab] c G[] e d");

    // Equal levels: the later element in the list is drawn on top, so it comes first.
    const std::vector<Element> ties{el(R"({"id":"p","zIndex":1})"), el(R"({"id":"q","zIndex":1})"), el(R"({"id":"r","zIndex":0})")};
    EXPECT_EQ(describe(buildLayerTree(ties, {})), "q p r");
}

TEST(LayerModel, MovesEntriesAndRenumbers)
{
    const Stack s;
    // Every result is renumbered bottom first from 0, even when nothing moves: the no-op cases
    // turn F from 3 into 2 and G from 4 into 0. Unknown handles, or a folder dropped on its own
    // element, change nothing else. Dropping d on F's line puts d at F's top and leaves G below
    // everything, numbered -1. A moved folder carries its elements together, while an empty folder
    // moves alone to the target's level.
    const struct {
        const char* name;
        LayerHandle dragged, target;
        const char* elements;  // bottom first
        const char* folders;   // bottom first
    } cases[] = {
        {"onto itself", {LayerGenre::Calque, "c"}, {LayerGenre::Calque, "c"}, "d:0 c:1 b:2 a:3", "G:0 F:2"},
        {"unknown target", {LayerGenre::Calque, "c"}, {LayerGenre::Calque, "zz"}, "d:0 c:1 b:2 a:3", "G:0 F:2"},
        {"unknown folder", {LayerGenre::Dossier, "zz"}, {LayerGenre::Calque, "c"}, "d:0 c:1 b:2 a:3", "G:0 F:2"},
        {"element onto folder line", {LayerGenre::Calque, "d"}, {LayerGenre::Dossier, "F"}, "c:0 b:1 a:2 d:3", "G:-1 F:1"},
        {"element onto element in folder", {LayerGenre::Calque, "c"}, {LayerGenre::Calque, "a"}, "d:0 b:1 a:2 c:3", "G:0 F:1"},
        {"element out of folder, down", {LayerGenre::Calque, "a"}, {LayerGenre::Calque, "d"}, "a:0 d:1 c:2 b:3", "G:1 F:3"},
        {"folder down past elements", {LayerGenre::Dossier, "F"}, {LayerGenre::Calque, "d"}, "b:0 a:1 d:2 c:3", "F:0 G:2"},
        {"folder onto its own element", {LayerGenre::Dossier, "F"}, {LayerGenre::Calque, "b"}, "d:0 c:1 b:2 a:3", "G:0 F:2"},
        {"empty folder up", {LayerGenre::Dossier, "G"}, {LayerGenre::Calque, "c"}, "d:0 c:1 b:2 a:3", "G:1 F:2"},
    };
    // Each move starts from the same untouched Stack, since moveLayerEntry returns new lists.
    for (const auto& c : cases) {
        const LayerLists out = moveLayerEntry(s.elements, s.folders, c.dragged, c.target);
        EXPECT_EQ(describe(out.elements), c.elements) << c.name;
        EXPECT_EQ(describe(out.folders), c.folders) << c.name;
    }

    // Dropping on the folder line writes the folder id into the moved element, which then heads F
    // in the tree.
    const LayerLists joined = moveLayerEntry(s.elements, s.folders, {LayerGenre::Calque, "d"}, {LayerGenre::Dossier, "F"});
    EXPECT_EQ(joined.elements.back().folderId(), "F");
    EXPECT_EQ(describe(buildLayerTree(joined.elements, joined.folders)), "F[dab] c G[]");
}

TEST(LayerModel, UnknownFieldsKeepTheirPlace)
{
    const Stack s;
    const LayerLists moved = moveLayerEntry(s.elements, s.folders, {LayerGenre::Calque, "a"}, {LayerGenre::Calque, "d"});
    ASSERT_EQ(moved.elements.front().id(), "a");
    // a leaves F, so folderId is removed and zIndex becomes 0, while the unknown x-future and x
    // stay in their original order.
    EXPECT_EQ(toJsonText(moved.elements.front().toJson(), 0),
        R"({"id":"a","type":"shape","zIndex":0,"x-future":{"k":1},"x":0})");
    // F keeps zIndex 3 after this move, so its record comes out unchanged, unknown field included.
    EXPECT_EQ(toJsonText(moved.folders.back().toJson(), 0), R"({"id":"F","name":"Folder","zIndex":3,"x-future":true})");
    // Records whose number did not change are shared, not copied.
    const std::vector<Element> contiguous{el(R"({"id":"p","zIndex":0})"), el(R"({"id":"q","zIndex":1})")};
    const LayerLists same = moveLayerEntry(contiguous, {}, {LayerGenre::Calque, "p"}, {LayerGenre::Calque, "p"});
    EXPECT_TRUE(same.elements[0].identical(contiguous[0]) && same.elements[1].identical(contiguous[1]));

    // Removing F drops its record and every element's folderId but leaves all zIndex values as
    // they were; c had nothing to change and is the same shared record.
    const LayerLists removed = removeFolder(s.elements, s.folders, "F");
    EXPECT_EQ(describe(removed.elements), "a:9 b:3 c:5 d:2");
    EXPECT_EQ(describe(removed.folders), "G:4");
    EXPECT_EQ(toJsonText(removed.elements[0].toJson(), 0), R"({"id":"a","type":"shape","zIndex":9,"x-future":{"k":1},"x":0})");
    EXPECT_TRUE(removed.elements[2].identical(s.elements[2]));
}

TEST(LayerModel, VisibilityAndEditabilityFollowTheFolder)
{
    const std::vector<Folder> folders{
        folder(R"({"id":"H","hidden":true})"),
        folder(R"({"id":"L","locked":true})"),
        folder(R"({"id":"P","hidden":"yes","locked":1})"),  // only exactly true counts
    };
    // An element is hidden by its own hidden flag or its folder's, and is not editable if either
    // is locked. Each flag counts only when it is exactly true, and a folder id that names nothing
    // is ignored.
    const struct { const char* element; bool visible, editable; } cases[] = {
        {R"({"id":"1"})", true, true},
        {R"({"id":"2","hidden":true})", false, true},
        {R"({"id":"3","locked":true,"folderId":"P"})", true, false},
        {R"({"id":"4","folderId":"H"})", false, true},
        {R"({"id":"5","folderId":"L"})", true, false},
        {R"({"id":"6","folderId":"gone","hidden":false})", true, true},
        {R"({"id":"7","folderId":"P"})", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isElementVisible(el(c.element), folders), c.visible) << c.element;
        EXPECT_EQ(isElementEditable(el(c.element), folders), c.editable) << c.element;
        // With no folders, visibility is just the element's own hidden flag.
        EXPECT_EQ(isElementVisible(el(c.element), {}), !isHidden(el(c.element))) << c.element;
    }
}

TEST(LayerModel, InsertsAfterAnchors)
{
    const std::vector<Element> elements{el(R"({"id":"top","zIndex":7})"), el(R"({"id":"low","zIndex":2})")};
    // Each new element goes right after its anchor, and one whose anchor is missing goes on top.
    // The result is bottom first and renumbered 0 to 3, whatever zIndex the new records carried.
    const std::vector<Element> out = insertAfterAnchors(elements, {
        {"missing", el(R"({"id":"orphan","zIndex":50})")},
        {"low", el(R"({"id":"lowCopy","zIndex":3})")},
    });
    EXPECT_EQ(describe(out), "low:0 lowCopy:1 top:2 orphan:3");
}

TEST(LayerModel, MakesRoomForABackground)
{
    const auto zs = [](std::initializer_list<int> values) {
        std::vector<Element> out;
        for (int z : values)
            out.push_back(el(("{\"id\":\"e" + std::to_string(z) + "\",\"zIndex\":" + std::to_string(z) + "}").c_str()));
        return out;
    };
    // rangDuFond is the level the background takes, and autres holds the others in their input
    // order. When the lowest element is below 2, all move up by one amount so the lowest lands on
    // 2 and the background takes 1: for 5 and -3 the shift is 5. With room already, as for 4 and
    // 6, nothing moves and the background sits one below the lowest, at 3. With no elements it
    // takes 1.
    const struct { std::vector<Element> in; double rang; const char* autres; } cases[] = {
        {{}, 1, ""},
        {zs({0, 1, 5}), 1, "e0:2 e1:3 e5:7"},
        {zs({5, -3}), 1, "e5:10 e-3:2"},
        {zs({4, 6}), 3, "e4:4 e6:6"},
        {zs({2}), 1, "e2:2"},
    };
    for (const auto& c : cases) {
        const BackgroundRoom room = makeRoomForBackground(c.in);
        EXPECT_EQ(room.rangDuFond, c.rang) << c.autres;
        EXPECT_EQ(describe(room.autres), c.autres);
    }
    const auto unchanged = zs({4, 6});
    // Elements that did not move are the same shared records.
    EXPECT_TRUE(makeRoomForBackground(unchanged).autres[0].identical(unchanged[0]));
}

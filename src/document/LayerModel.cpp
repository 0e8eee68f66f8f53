/*
 * Pure functions that read and reorder the stacking of elements and folders, returning new lists
 * rather than changing their inputs. buildLayerTree turns the zIndex values into the panel's
 * top-first tree. moveLayerEntry flattens that tree into one top-first line list, moves one line,
 * and renumbers every element and folder from its new place. removeFolder, insertAfterAnchors and
 * makeRoomForBackground work on the flat lists directly. Every zIndex write goes through
 * withZIndex, which leaves a record as it is when its value is already right.
 */
#include "document/LayerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace vellumo {

namespace {

// Whole numbers are stored as integers so that files show 3, not 3.0.
Json zIndexValue(double z)
{
    // Whole values below 2^53 in magnitude become integers, where a double converts exactly: 3.0
    // is stored as 3; 2.5, 1e20 and non-finite values stay doubles.
    if (std::isfinite(z) && std::trunc(z) == z && std::abs(z) < 9007199254740992.0)
        return Json(static_cast<std::int64_t>(z));
    return Json(z);
}

template <typename R>
R withZIndex(const R& record, double z)
{
    // An unchanged value returns the record itself, so the results share records that kept their
    // level.
    if (record.number("zIndex") == z)
        return record;
    return record.with(Patch().set("zIndex", zIndexValue(z)));
}

// Lookup from folder id for buildLayerTree. It holds pointers into `folders`, which must outlive
// it.
struct FolderIndex
{
    explicit FolderIndex(const std::vector<Folder>& folders)
    {
        for (const Folder& f : folders)
            byId.emplace(f.id(), &f);  // the first of equal ids wins
    }
    const Folder* find(const std::optional<std::string>& id) const
    {
        // No folderId, or an id that names no folder, both give nullptr; the element is then
        // treated as outside any folder.
        if (!id)
            return nullptr;
        const auto it = byId.find(*id);
        return it == byId.end() ? nullptr : it->second;
    }
    std::unordered_map<std::string, const Folder*> byId;
};

// One line of the flattened tree: a folder line or an element.
struct FlatItem
{
    bool isFolder = false;
    // Only the side chosen by isFolder is meaningful; the other stays default-constructed.
    Element element;
    Folder folder;
};

// The tree is top first, so the result is too: a lone element is one line, and a folder is its own
// line followed by its elements, top first.
std::vector<FlatItem> flatten(const std::vector<LayerEntry>& tree)
{
    std::vector<FlatItem> flat;
    for (const LayerEntry& entry : tree) {
        if (entry.genre == LayerGenre::Calque) {
            flat.push_back({false, entry.calque, {}});
            continue;
        }
        flat.push_back({true, {}, entry.dossier});
        for (const Element& e : entry.calques)
            flat.push_back({false, e, {}});
    }
    return flat;
}

// Expects a top-first flat list. Elements get n-1 down to 0. A folder gets the level of its lowest
// element; counts come from each element's folderId field. With 5 elements and a folder below 1
// element holding 2: the two get 3 and 2, and the folder gets 5-1-2 = 2.
LayerLists renumber(const std::vector<FlatItem>& flat)
{
    std::unordered_map<std::string, size_t> countByFolder;
    size_t n = 0;
    for (const FlatItem& item : flat) {
        if (item.isFolder)
            continue;
        ++n;
        if (const auto fid = item.element.folderId())
            ++countByFolder[*fid];
    }
    LayerLists out;
    size_t met = 0;
    for (const FlatItem& item : flat) {
        if (item.isFolder) {
            const auto it = countByFolder.find(item.folder.id());
            const size_t c = it == countByFolder.end() ? 0 : it->second;
            // An empty folder uses a count of 1, which is the level of the element just below its
            // line: n-met-1. When no element lies below it, that is -1.
            const double z = static_cast<double>(n) - static_cast<double>(met) - static_cast<double>(std::max<size_t>(c, 1));
            out.folders.push_back(withZIndex(item.folder, z));
        } else {
            out.elements.push_back(withZIndex(item.element, static_cast<double>(n - 1 - met)));
            ++met;
        }
    }
    // Both lists were built top first; the results are bottom first.
    std::reverse(out.elements.begin(), out.elements.end());
    std::reverse(out.folders.begin(), out.folders.end());
    return out;
}

// A folder handle matches only a folder entry with that id. An element handle matches a lone
// element or any element inside a folder entry.
bool entryHolds(const LayerEntry& entry, const LayerHandle& handle)
{
    if (handle.genre == LayerGenre::Dossier)
        return entry.genre == LayerGenre::Dossier && entry.dossier.id() == handle.id;
    if (entry.genre == LayerGenre::Calque)
        return entry.calque.id() == handle.id;
    return std::any_of(entry.calques.begin(), entry.calques.end(),
        [&](const Element& e) { return e.id() == handle.id; });
}

// The first line of the handle's kind with that id, or -1 when none has it.
std::ptrdiff_t flatIndex(const std::vector<FlatItem>& flat, const LayerHandle& handle)
{
    const bool folder = handle.genre == LayerGenre::Dossier;
    for (size_t i = 0; i < flat.size(); ++i) {
        if (flat[i].isFolder != folder)
            continue;
        if ((folder ? flat[i].folder.id() : flat[i].element.id()) == handle.id)
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

} // namespace

std::vector<size_t> stackingOrder(const std::vector<Element>& elements)
{
    std::vector<size_t> order(elements.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Each zIndex is read once into a vector rather than at every comparison. stable_sort keeps
    // equal levels in list order.
    std::vector<double> z(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        z[i] = elements[i].zIndex();
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return z[a] < z[b]; });
    return order;
}

bool isHidden(const Record& r)
{
    return r.isTrue("hidden");
}

bool isLocked(const Record& r)
{
    return r.isTrue("locked");
}

const Folder* folderOf(const Element& element, const std::vector<Folder>& folders)
{
    const auto& id = element.folderId();
    if (!id)
        return nullptr;
    for (const Folder& f : folders)
        if (f.id() == *id)
            return &f;
    return nullptr;
}

bool isElementVisible(const Element& element, const std::vector<Folder>& folders)
{
    // The element's own flags from its typed values: every frame asks for
    // every element.
    if (element.hidden())
        return false;
    // The element's folder is read through its record flag. A folderId naming no folder counts as
    // no folder.
    const Folder* f = folderOf(element, folders);
    return !(f && isHidden(*f));
}

bool isElementEditable(const Element& element, const std::vector<Folder>& folders)
{
    if (element.locked())
        return false;
    const Folder* f = folderOf(element, folders);
    return !(f && isLocked(*f));
}

std::string_view toString(LayerGenre genre)
{
    return genre == LayerGenre::Calque ? "calque" : "dossier";
}

double LayerEntry::level() const
{
    if (genre == LayerGenre::Calque)
        return calque.zIndex();
    // The tree is built top first, so front() is the folder's topmost element.
    return calques.empty() ? dossier.zIndex() : calques.front().zIndex();
}

std::vector<LayerEntry> buildLayerTree(const std::vector<Element>& elements, const std::vector<Folder>& folders)
{
    const FolderIndex index(folders);
    std::vector<LayerEntry> tree;
    std::unordered_map<std::string, size_t> entryOfFolder;
    std::vector<size_t> order = stackingOrder(elements);
    // Walks from the top down. The first element of a folder creates the folder's entry at that
    // place; its later elements are appended below inside it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const Element& e = elements[*it];
        const Folder* f = index.find(e.folderId());
        if (!f) {
            tree.push_back({LayerGenre::Calque, e, {}, {}});
            continue;
        }
        const auto [pos, fresh] = entryOfFolder.try_emplace(f->id(), tree.size());
        if (fresh)
            tree.push_back({LayerGenre::Dossier, {}, *f, {e}});
        else
            tree[pos->second].calques.push_back(e);
    }
    for (const Folder& f : folders) {
        // The folders left are those with no element, plus any folder whose id was already used.
        // The folder already handled keeps the id, and the later one is skipped.
        if (!entryOfFolder.try_emplace(f.id(), 0).second)
            continue;
        const double z = f.zIndex();
        // An empty folder goes above the first entry at or below its level: with levels 5, 3, 1
        // and a folder at 3, it lands between 5 and 3. When no entry is that low, it goes at the
        // bottom.
        const auto at = std::find_if(tree.begin(), tree.end(), [&](const LayerEntry& entry) { return entry.level() <= z; });
        tree.insert(at, LayerEntry{LayerGenre::Dossier, {}, f, {}});
    }
    return tree;
}

LayerLists moveLayerEntry(const std::vector<Element>& elements, const std::vector<Folder>& folders,
    const LayerHandle& dragged, const LayerHandle& target)
{
    std::vector<LayerEntry> tree = buildLayerTree(elements, folders);
    std::vector<FlatItem> flat = flatten(tree);
    // Even a no-op move renumbers, so the result is always contiguous.
    if (dragged == target)
        return renumber(flat);

    if (dragged.genre == LayerGenre::Dossier) {
        // A folder moves as a whole top-level entry. A target element inside a folder finds that
        // folder's entry.
        const auto find = [&](const LayerHandle& h) -> std::ptrdiff_t {
            for (size_t i = 0; i < tree.size(); ++i)
                if (entryHolds(tree[i], h))
                    return static_cast<std::ptrdiff_t>(i);
            return -1;
        };
        const std::ptrdiff_t from = find(dragged);
        const std::ptrdiff_t to = find(target);
        if (from < 0 || to < 0 || from == to)
            return renumber(flat);
        // Inserting at the target's old index after erasing puts a downward drag below the target
        // and an upward drag above it. [A,B,C] with A moved to C gives [B,C,A].
        LayerEntry moved = std::move(tree[static_cast<size_t>(from)]);
        tree.erase(tree.begin() + from);
        tree.insert(tree.begin() + to, std::move(moved));
        return renumber(flatten(tree));
    }

    const std::ptrdiff_t from = flatIndex(flat, dragged);
    const std::ptrdiff_t to = flatIndex(flat, target);
    if (from < 0 || to < 0)
        return renumber(flat);

    // The folder the element joins: the target folder, or the target
    // element's folder when it is in one (known to the tree), else none.
    std::optional<std::string> joined;
    // A folder target names its own folder, which flatIndex has found, so it exists.
    if (target.genre == LayerGenre::Dossier) {
        joined = target.id;
    } else {
        for (const LayerEntry& entry : tree)
            if (entry.genre == LayerGenre::Dossier && entryHolds(entry, target))
                joined = entry.dossier.id();
    }
    Element copy = flat[static_cast<size_t>(from)].element;
    if (joined) {
        // Patching only on a change keeps the record shared when its folder stays the same.
        if (copy.folderId() != joined)
            copy = copy.with(Patch().set("folderId", *joined));
    } else if (copy.has("folderId")) {
        copy = copy.with(Patch().unset("folderId"));
    }

    flat.erase(flat.begin() + from);
    size_t at = static_cast<size_t>(to);
    // The folder line is still in the list, because the dragged line is an element. Inserting
    // right after it makes the element the folder's top one.
    if (target.genre == LayerGenre::Dossier)
        at = static_cast<size_t>(flatIndex(flat, target)) + 1;
    // For an element target, the index behaves as for folders: [X,Y,Z] with X dropped on Z gives
    // [Y,Z,X]. min() guards the end of the list.
    flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(std::min(at, flat.size())), FlatItem{false, std::move(copy), {}});
    return renumber(flat);
}

LayerLists removeFolder(const std::vector<Element>& elements, const std::vector<Folder>& folders,
    std::string_view folderId)
{
    LayerLists out;
    out.elements.reserve(elements.size());
    for (const Element& e : elements) {
        // Only folder membership changes. zIndex values are untouched, so no renumbering is
        // needed. Every folder with that id is dropped.
        if (e.folderId() == folderId)
            out.elements.push_back(e.with(Patch().unset("folderId")));
        else
            out.elements.push_back(e);
    }
    for (const Folder& f : folders)
        if (f.id() != folderId)
            out.folders.push_back(f);
    return out;
}

std::vector<Element> insertAfterAnchors(const std::vector<Element>& elements,
    const std::vector<std::pair<std::string, Element>>& newElementByAnchor)
{
    std::vector<bool> placed(newElementByAnchor.size(), false);
    std::vector<Element> ordered;
    ordered.reserve(elements.size() + newElementByAnchor.size());
    // New elements are placed only after existing elements, so an anchor naming another new
    // element counts as missing.
    for (size_t i : stackingOrder(elements)) {
        ordered.push_back(elements[i]);
        const std::string id = elements[i].id();
        for (size_t k = 0; k < newElementByAnchor.size(); ++k) {
            if (!placed[k] && newElementByAnchor[k].first == id) {
                ordered.push_back(newElementByAnchor[k].second);
                placed[k] = true;
                // At most one new element is placed per existing element. A second new element
                // with the same anchor goes on top with the missing ones, unless another element
                // shares that id.
                break;
            }
        }
    }
    for (size_t k = 0; k < newElementByAnchor.size(); ++k)
        if (!placed[k])
            ordered.push_back(newElementByAnchor[k].second);
    // Levels are rewritten from positions: 0 for the bottom, up to size-1.
    for (size_t i = 0; i < ordered.size(); ++i)
        ordered[i] = withZIndex(ordered[i], static_cast<double>(i));
    return ordered;
}

BackgroundRoom makeRoomForBackground(const std::vector<Element>& elements)
{
    BackgroundRoom out;
    double lowest = std::numeric_limits<double>::infinity();
    for (const Element& e : elements)
        lowest = std::min(lowest, e.zIndex());
    // An empty list becomes lowest = 1. That falls to the shifting branch with shift 1 and no
    // elements to move, so the background goes at 1.
    if (elements.empty())
        lowest = 1;
    // With lowest 4, the background takes 3 and the other elements are kept as they are.
    if (lowest > 1) {
        out.rangDuFond = lowest - 1;
        out.autres = elements;
        return out;
    }
    // Moves the lowest element to 2 so the background fits at 1. Lowest 0 gives a shift of 2;
    // lowest -3 gives a shift of 5.
    const double shift = 2 - lowest;
    out.rangDuFond = 1;
    out.autres.reserve(elements.size());
    for (const Element& e : elements)
        out.autres.push_back(withZIndex(e, e.zIndex() + shift));
    return out;
}

} // namespace vellumo

/*
 * Turns a document into plain row values for the layers panel and works out what a click or a drop
 * does to them. layerRows walks the layer tree once: each top-level element gives one row, and
 * each folder gives its own row followed by its elements unless it is collapsed. Each element row
 * is filled by elementRow, with describeShape for shapes. visibleOrder lists the same elements in
 * the same order, without the folder rows. selectionAfterClick and dropChangesLayers take those
 * orders and the current selection or document, and return new values without changing anything
 * themselves.
 */
#include "editor/panels/LayerRows.h"

#include "document/Enums.h"

#include <algorithm>
#include <unordered_map>

namespace vellumo {

// Compares all fourteen fields, so that refreshRows in the panel can skip rows whose view did not
// change and only calls apply on rows that really differ.
bool LayerRowView::operator==(const LayerRowView& o) const
{
    return handle == o.handle && inFolder == o.inFolder && marker == o.marker && glyph == o.glyph
        && markerColour == o.markerColour && picture == o.picture && nameKey == o.nameKey
        && photoIndex == o.photoIndex && canHide == o.canHide && editable == o.editable && hidden == o.hidden
        && locked == o.locked && folderName == o.folderName && collapsed == o.collapsed;
}

namespace {

void describeShape(const Element& e, LayerRowView& row)
{
    // A missing shapeType counts as a rectangle. An unrecognised string gives an empty optional,
    // which the switch below also draws as a rectangle.
    const std::string shapeType = e.stringOr("shapeType", "rectangle");
    const std::optional<ShapeType> type = fromString<ShapeType>(shapeType);
    row.marker = LayerMarker::Glyph;
    // The fallback colour depends on the type. An unknown type is not equal to Line, so it gets
    // the non-line default.
    row.markerColour = e.stringOr("backgroundColor", type == ShapeType::Line ? "#000000" : "#3b82f6");
    switch (type.value_or(ShapeType::Rectangle)) {
    case ShapeType::Ellipse:
        row.glyph = QStringLiteral("○");
        row.nameKey = QStringLiteral("layers.typeEllipse");
        break;
    case ShapeType::Triangle:
        row.glyph = QStringLiteral("△");
        row.nameKey = QStringLiteral("layers.typeTriangle");
        break;
    case ShapeType::Star:
        row.glyph = QStringLiteral("★");
        row.nameKey = QStringLiteral("layers.typeStar");
        break;
    case ShapeType::Diamond:
        row.glyph = QStringLiteral("◇");
        row.nameKey = QStringLiteral("layers.typeDiamond");
        break;
    case ShapeType::Line:
        row.glyph = QStringLiteral("—");
        row.nameKey = QStringLiteral("layers.typeLine");
        break;
    case ShapeType::Rectangle:
        row.glyph = QStringLiteral("□");
        row.nameKey = QStringLiteral("layers.typeRectangle");
        break;
    }
}

// Photo zones are numbered from 1 in document order.
using PhotoNumbers = std::unordered_map<std::string, int>;

// Fills one element row. Fields that do not apply to the element's kind keep their defaults from
// LayerRowView, for example canHide true and photoIndex 0.
LayerRowView elementRow(const Element& e, const std::vector<Folder>& folders, bool inFolder,
    const PhotoNumbers& photoNumbers)
{
    LayerRowView row;
    row.handle = {LayerGenre::Calque, e.id()};
    row.inFolder = inFolder;
    row.hidden = e.hidden();
    row.locked = e.locked();
    row.editable = isElementEditable(e, folders);
    switch (e.type().value_or(ElementType::PhotoZone)) {
    case ElementType::Image:
        row.marker = LayerMarker::Picture;
        row.picture = e.src();
        row.nameKey = QStringLiteral("layers.typeImage");
        break;
    case ElementType::Text:
        row.marker = LayerMarker::Glyph;
        row.glyph = QStringLiteral("T");
        row.markerColour = e.stringOr("color", "#ffffff");
        row.nameKey = QStringLiteral("layers.typeText");
        break;
    case ElementType::Shape:
        describeShape(e, row);
        break;
    case ElementType::Emoji:
        row.marker = LayerMarker::Glyph;
        row.glyph = QString::fromStdString(e.stringOr("emoji", ""));
        row.nameKey = QStringLiteral("layers.typeEmoji");
        break;
    case ElementType::PhotoZone:
        row.marker = LayerMarker::Square;
        if (e.is(ElementType::PhotoZone)) {
            row.markerColour = e.stringOr("backgroundColor", "#ff6b6b");
            row.canHide = false;
            row.nameKey = QStringLiteral("layers.typePhoto");
            // A zone missing from the map gets 0. Numbered zones start at 1, so 0 never clashes
            // with a real number.
            const auto it = photoNumbers.find(e.id());
            row.photoIndex = it != photoNumbers.end() ? it->second : 0;
        } else {
            // A kind this program does not know: its colour, a generic name.
            row.markerColour = e.stringOr("backgroundColor", "#ff6b6b");
            row.nameKey = QStringLiteral("layers.typeElement");
        }
        // Unknown kinds keep canHide true, so unlike photo zones they still get a visibility
        // button.
        break;
    }
    return row;
}

} // namespace

std::vector<LayerRowView> layerRows(const Template& document)
{
    const std::vector<Folder>& folders = document.folderList();
    PhotoNumbers photoNumbers;
    // Zones are numbered in document.elements order, not display order. If the third and the fifth
    // elements are zones, they get 1 and 2 wherever folders put them. With a repeated id, emplace
    // keeps the first number.
    int zones = 0;
    for (const Element& e : document.elements)
        if (e.is(ElementType::PhotoZone))
            photoNumbers.emplace(e.id(), ++zones);

    std::vector<LayerRowView> rows;
    // This is an upper bound: elements inside collapsed folders are counted here but get no row.
    rows.reserve(document.elements.size() + folders.size());
    for (const LayerEntry& entry : buildLayerTree(document.elements, folders)) {
        if (entry.genre == LayerGenre::Calque) {
            // Top-level elements are never indented. Only the loop below passes true.
            rows.push_back(elementRow(entry.calque, folders, false, photoNumbers));
            continue;
        }
        // A folder row sets only the folder fields. Its marker, name key and other element fields
        // keep their defaults.
        LayerRowView folder;
        folder.handle = {LayerGenre::Dossier, entry.dossier.id()};
        folder.folderName = entry.dossier.name();
        folder.hidden = entry.dossier.hidden();
        folder.locked = entry.dossier.locked();
        folder.collapsed = entry.dossier.collapsed();
        rows.push_back(std::move(folder));
        // A collapsed folder still gets its own row, but its elements are left out.
        if (entry.dossier.collapsed())
            continue;
        for (const Element& e : entry.calques)
            rows.push_back(elementRow(e, folders, true, photoNumbers));
    }
    return rows;
}

// Matches the element rows of layerRows entry for entry, so indices into it follow the element
// order on screen.
std::vector<std::string> visibleOrder(const std::vector<LayerEntry>& tree)
{
    std::vector<std::string> ids;
    for (const LayerEntry& entry : tree) {
        if (entry.genre == LayerGenre::Calque) {
            ids.push_back(entry.calque.id());
        } else if (!entry.dossier.collapsed()) {
            for (const Element& e : entry.calques)
                ids.push_back(e.id());
        }
    }
    return ids;
}

SelectMode selectModeFor(Qt::KeyboardModifiers modifiers)
{
    // Shift is tested first, so Shift with Ctrl gives a range, not a toggle.
    if (modifiers & Qt::ShiftModifier)
        return SelectMode::Plage;
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return SelectMode::Bascule;
    return SelectMode::Simple;
}

ClickSelection selectionAfterClick(SelectMode mode, const std::string& clicked,
    const std::vector<std::string>& selection, const std::string& anchor, const std::vector<std::string>& visible)
{
    auto contains = [](const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    // A toggle removes the first matching id or appends the clicked one. The anchor moves to the
    // clicked id even when that id was just removed.
    if (mode == SelectMode::Bascule) {
        std::vector<std::string> ids = selection;
        if (contains(ids, clicked))
            ids.erase(std::find(ids.begin(), ids.end(), clicked));
        else
            ids.push_back(clicked);
        return {std::move(ids), clicked};
    }
    if (mode == SelectMode::Plage) {
        std::string from;
        // The range starts at the stored anchor only if it is set, still selected and still
        // visible. Otherwise it starts at the last visible id in the selection list.
        if (!anchor.empty() && contains(selection, anchor) && contains(visible, anchor)) {
            from = anchor;
        } else {
            for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
                if (contains(visible, *it)) {
                    from = *it;
                    break;
                }
            }
        }
        const auto a = std::find(visible.begin(), visible.end(), from);
        const auto b = std::find(visible.begin(), visible.end(), clicked);
        // The range holds `from` first, then every other visible id between the two ends in
        // display order, and `from` stays the anchor. With visible [a,b,c,d], anchor c and a click
        // on a, the result is [c,a,b] with anchor c.
        if (!from.empty() && a != visible.end() && b != visible.end()) {
            std::vector<std::string> ids{from};
            const auto [lo, hi] = std::minmax(a, b);
            for (auto it = lo; it <= hi; ++it)
                if (*it != from)
                    ids.push_back(*it);
            return {std::move(ids), from};
        }
    }
    // A simple click, or a range with no usable start or end, selects only the clicked id and
    // makes it the anchor.
    return {{clicked}, clicked};
}

namespace {

// The order and grouping a user sees: the tree's entries with their
// elements, numbers aside.
std::vector<std::pair<LayerHandle, std::vector<std::string>>> layerShape(
    const std::vector<Element>& elements, const std::vector<Folder>& folders)
{
    std::vector<std::pair<LayerHandle, std::vector<std::string>>> shape;
    for (const LayerEntry& entry : buildLayerTree(elements, folders)) {
        if (entry.genre == LayerGenre::Calque) {
            shape.push_back({{LayerGenre::Calque, entry.calque.id()}, {}});
            continue;
        }
        std::vector<std::string> ids;
        for (const Element& e : entry.calques)
            ids.push_back(e.id());
        shape.push_back({{LayerGenre::Dossier, entry.dossier.id()}, std::move(ids)});
    }
    return shape;
}

} // namespace

// Runs the move on copies of the lists and compares the grouping before and after. A drop that
// lands everything where it already was returns false.
bool dropChangesLayers(const Template& document, const LayerHandle& dragged, const LayerHandle& target)
{
    if (dragged == target)
        return false;
    const std::vector<Folder>& folders = document.folderList();
    const LayerLists moved = moveLayerEntry(document.elements, folders, dragged, target);
    return layerShape(moved.elements, moved.folders) != layerShape(document.elements, folders);
}

} // namespace vellumo

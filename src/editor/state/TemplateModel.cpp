/*
 * Performs the editing operations on the history's current Template. Each one copies the document,
 * changes the copy and hands it to commit(), which pushes an undo step and emits documentEdited(),
 * or to showLive(), which replaces the state without a step. Shared helpers collect the selected
 * elements in document order, limit photo zones against the content type's allowance and shift
 * copies for duplicate and paste. The selection model is updated after commits that create or
 * remove elements. Trimming measures the picture on a pool and applies the result later, only if
 * the document number and the element are still unchanged.
 */
#include "editor/state/TemplateModel.h"

#include "core/Ids.h"
#include "document/ContentTypes.h"
#include "document/PrintFormats.h"
#include "editor/state/CropGeometry.h"
#include "editor/state/Geometry.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/OpaqueBounds.h"
#include "editor/state/SelectionModel.h"
#include "core/Futures.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageDecoder.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace vellumo {

namespace {

Patch positionPatch(double x, double y)
{
    return Patch().set("x", jsonNumberValue(x)).set("y", jsonNumberValue(y));
}

// The copy a duplicate or a paste starts from: a new id, one step right and
// down, never past the right or bottom edge.
Element shiftedCopy(const Element& e, double W, double H)
{
    // The min keeps the copy's right and bottom edges within W and H, so an element already
    // touching the right edge keeps its x. The new uuid keeps the copy's id apart from its
    // original's.
    return e.with(Patch()
                      .set("id", newUuid())
                      .set("x", jsonNumberValue(std::min(e.x() + NEW_ELEMENT_STEP, W - e.width())))
                      .set("y", jsonNumberValue(std::min(e.y() + NEW_ELEMENT_STEP, H - e.height()))));
}

bool layerHandleExists(const Template& document, const LayerHandle& handle)
{
    // Folder handles are looked up among the folders and every other genre among the elements, so
    // a handle whose id names nothing is reported missing.
    if (handle.genre == LayerGenre::Dossier)
        return document.findFolder(handle.id) != nullptr;
    return document.findElement(handle.id) != nullptr;
}

} // namespace

struct TemplateModel::TrimMeasure
{
    QSize natural;
    // The opaque region in the same pixel units as natural; absent when it was not measured.
    std::optional<QRectF> bounds;
};

TemplateModel::TemplateModel(HistoryModel& history, SelectionModel& selection, QObject* parent)
    : QObject(parent)
    , m_history(history)
    , m_selection(selection)
{
    // Every change of the current state reaches templateChanged. Only undo and redo are forwarded
    // as edits here, because commit() and showLive() emit documentEdited themselves.
    connect(&m_history, &HistoryModel::currentChanged, this, &TemplateModel::templateChanged);
    connect(&m_history, &HistoryModel::undoneOrRedone, this, &TemplateModel::documentEdited);
}

const Template& TemplateModel::currentTemplate() const
{
    return m_history.current();
}

void TemplateModel::setImageDecoding(ImageCache* cache, QThreadPool* pool)
{
    // Neither pointer is owned. A null cache or pool makes trimImageToContent use its own cache or
    // measure inside the call.
    m_imageCache = cache;
    m_decodePool = pool;
}

void TemplateModel::commit(Template next)
{
    // The history is updated first, so handlers of documentEdited read the new current template.
    m_history.pushState(std::move(next));
    emit documentEdited();
}

void TemplateModel::showLive(Template next, bool notify)
{
    // Adds no undo step; with notify false a gesture can redraw without the project being marked
    // modified.
    m_history.setWithoutHistory(std::move(next));
    if (notify)
        emit documentEdited();
}

// ---------------------------------------------------------------- elements

std::optional<Template> TemplateModel::withElementChanged(const std::string& id, const Patch& changes) const
{
    // An empty patch or an unknown id gives nullopt, so callers commit nothing. Only the first
    // element carrying the id is changed.
    if (changes.empty())
        return std::nullopt;
    Template next = currentTemplate();
    for (Element& e : next.elements) {
        if (e.id() == id) {
            e = e.with(changes);
            return next;
        }
    }
    return std::nullopt;
}

void TemplateModel::updateElement(const std::string& id, const Patch& changes)
{
    if (auto next = withElementChanged(id, changes))
        commit(std::move(*next));
}

void TemplateModel::updateElementLive(const std::string& id, const Patch& changes, bool notify)
{
    if (auto next = withElementChanged(id, changes))
        showLive(std::move(*next), notify);
}

void TemplateModel::updateMultipleElements(const std::vector<std::pair<std::string, Patch>>& changesById)
{
    Template next = currentTemplate();
    // Where each id lies, found once: a drop of thousands of elements
    // searched the whole layout for each of them.
    std::unordered_map<std::string, std::size_t> at;
    // Reserving for every element avoids rehashing while the index is built.
    at.reserve(next.elements.size());
    for (std::size_t i = 0; i < next.elements.size(); ++i)
        at.emplace(next.elements[i].id(), i);
    // Stays false when every patch is empty or every id unknown; in that case no undo step is
    // pushed.
    bool changed = false;
    for (const auto& [id, changes] : changesById) {
        if (changes.empty())
            continue;
        if (const auto found = at.find(id); found != at.end()) {
            Element& e = next.elements[found->second];
            e = e.with(changes);
            changed = true;
        }
    }
    if (changed)
        commit(std::move(next));
}

void TemplateModel::deleteElement(const std::string& id)
{
    const Template& current = currentTemplate();
    const Element* target = current.findElement(id);
    // Unknown ids and elements that isElementEditable rejects for the folder list are ignored
    // without a step.
    if (!target || !isElementEditable(*target, current.folderList()))
        return;
    Template next = current;
    // Removes every element carrying this id.
    std::erase_if(next.elements, [&](const Element& e) { return e.id() == id; });
    commit(std::move(next));
    // The selection is pruned after the commit. setSelectedElementIds emits only when the id was
    // actually selected.
    std::vector<std::string> selected = m_selection.selectedElementIds();
    std::erase(selected, id);
    m_selection.setSelectedElementIds(std::move(selected));
}

// Results follow the document's element order, not the selection order. Ids that name no element,
// such as those left by an undo, are skipped.
std::vector<Element> TemplateModel::selectedInDocumentOrder(bool editableOnly) const
{
    const Template& current = currentTemplate();
    const std::vector<std::string>& ids = m_selection.selectedElementIds();
    const std::unordered_set<std::string> selected(ids.begin(), ids.end());
    std::vector<Element> out;
    for (const Element& e : current.elements) {
        if (!selected.count(e.id()))
            continue;
        if (editableOnly && !isElementEditable(e, current.folderList()))
            continue;
        out.push_back(e);
    }
    return out;
}

double TemplateModel::photoZoneRoom() const
{
    const Template& current = currentTemplate();
    // A double, so an unlimited content type can give +infinity and the subtractions leave it
    // infinite. Example: a limit of 3 with two zones placed gives 1.
    double room = maxPhotoZones(current.contentType);
    for (const Element& e : current.elements)
        if (e.is(ElementType::PhotoZone))
            room -= 1;
    return room;
}

std::vector<Element> TemplateModel::limitPhotoZones(const std::vector<Element>& candidates) const
{
    double room = photoZoneRoom();
    std::vector<Element> kept;
    for (const Element& e : candidates) {
        if (e.is(ElementType::PhotoZone)) {
            // Example: with room 1, the candidates [zone A, text, zone B] keep A and the text and
            // drop B. Other element types are always kept.
            if (room < 1)
                continue;
            room -= 1;
        }
        kept.push_back(e);
    }
    return kept;
}

void TemplateModel::duplicateElement()
{
    // Locked elements are duplicated too. If every candidate was a photo zone beyond the limit,
    // nothing is left and no step is made.
    const std::vector<Element> originals = limitPhotoZones(selectedInDocumentOrder(false));
    if (originals.empty())
        return;
    Template next = currentTemplate();
    const double W = next.canvas.width();
    const double H = next.canvas.height();
    std::vector<std::pair<std::string, Element>> copies;
    std::vector<std::string> copyIds;
    for (const Element& e : originals) {
        copies.emplace_back(e.id(), shiftedCopy(e, W, H));
        copyIds.push_back(copies.back().second.id());
    }
    // Each pair names the original its copy is inserted after.
    next.elements = insertAfterAnchors(next.elements, copies);
    commit(std::move(next));
    // The copies replace the selection, in the document order of their originals.
    m_selection.setSelectedElementIds(std::move(copyIds));
}

void TemplateModel::copyElement()
{
    // Locked elements can be copied; an empty selection leaves the clipboard as it was.
    std::vector<Element> copied = selectedInDocumentOrder(false);
    if (copied.empty())
        return;
    // Records are immutable, so holding them is holding deep copies.
    m_clipboard = std::move(copied);
}

void TemplateModel::pasteElement()
{
    if (m_clipboard.empty())
        return;
    // The limit is checked against the document at paste time, so a full layout drops the zones
    // but still pastes the rest.
    const std::vector<Element> pasting = limitPhotoZones(m_clipboard);
    if (pasting.empty())
        return;
    Template next = currentTemplate();
    const double W = next.canvas.width();
    const double H = next.canvas.height();
    // With topZIndex giving t, three pasted elements get t, t+1 and t+2, in clipboard order.
    const double top = topZIndex(next.elements);
    std::vector<Element> pasted;
    std::vector<std::string> pastedIds;
    for (size_t i = 0; i < pasting.size(); ++i) {
        Element copy = shiftedCopy(pasting[i], W, H)
                           .with(Patch().set("zIndex", jsonNumberValue(top + double(i))).unset("folderId"));
        pastedIds.push_back(copy.id());
        pasted.push_back(copy);
        next.elements.push_back(std::move(copy));
    }
    commit(std::move(next));
    m_selection.setSelectedElementIds(std::move(pastedIds));
    // The clipboard becomes the pasted copies, so the next paste starts from their positions, one
    // step further, with fresh ids again.
    m_clipboard = std::move(pasted);
}

// ---------------------------------------------------------------- folders

std::string TemplateModel::addFolder(const std::string& name)
{
    Template next = currentTemplate();
    std::optional<double> highestSelected;
    for (const Element& e : selectedInDocumentOrder(false))
        highestSelected = std::max(highestSelected.value_or(e.zIndex()), e.zIndex());
    const double zIndex = highestSelected.value_or(topZIndex(next.elements));

    Json folder = Json::object();
    jsonSet(folder, "id", newUuid());
    jsonSet(folder, "name", name);
    jsonSet(folder, "zIndex", jsonNumberValue(zIndex));
    Folder created(std::move(folder));
    std::string id = created.id();
    // The folder list is optional and created with the first folder.
    if (!next.folders)
        next.folders.emplace();
    next.folders->push_back(std::move(created));
    commit(std::move(next));
    return id;
}

void TemplateModel::updateFolder(const std::string& folderId, const Patch& changes)
{
    // Checked first, so an unknown folder or an empty patch makes no undo step.
    if (changes.empty() || !currentTemplate().findFolder(folderId))
        return;
    Template next = currentTemplate();
    for (Folder& f : *next.folders) {
        if (f.id() == folderId) {
            f = f.with(changes);
            break;
        }
    }
    commit(std::move(next));
}

void TemplateModel::dropInPanel(const LayerHandle& dragged, const LayerHandle& target)
{
    const Template& current = currentTemplate();
    // A drop on itself or on nothing moves nothing: no step for the user to undo.
    if (dragged == target || !layerHandleExists(current, dragged) || !layerHandleExists(current, target))
        return;
    // The move may touch both lists, so both are taken from its result.
    LayerLists moved = moveLayerEntry(current.elements, current.folderList(), dragged, target);
    Template next = current;
    next.elements = std::move(moved.elements);
    next.folders = std::move(moved.folders);
    commit(std::move(next));
}

void TemplateModel::deleteFolder(const std::string& folderId)
{
    const Template& current = currentTemplate();
    if (!current.findFolder(folderId))
        return;
    // removeFolder decides what happens to the folder's elements; both lists are replaced from its
    // result.
    LayerLists removed = removeFolder(current.elements, current.folderList(), folderId);
    Template next = current;
    next.elements = std::move(removed.elements);
    next.folders = std::move(removed.folders);
    commit(std::move(next));
}

// ---------------------------------------------------------------- new elements

std::optional<std::string> TemplateModel::addOne(Element element)
{
    // The id is read before the element is moved into the document. addOne always commits; only
    // its callers answer nothing.
    std::string id = element.id();
    Template next = currentTemplate();
    next.elements.push_back(std::move(element));
    commit(std::move(next));
    return id;
}

std::optional<std::string> TemplateModel::addPhotoZone()
{
    // Refused without a step once the content type's photo zone allowance is used up.
    if (photoZoneRoom() < 1)
        return std::nullopt;
    const Template& current = currentTemplate();
    return addOne(newPhotoZone(current.canvas, topZIndex(current.elements)));
}

std::optional<std::string> TemplateModel::addText()
{
    const Template& current = currentTemplate();
    return addOne(newText(current.canvas, topZIndex(current.elements)));
}

std::optional<std::string> TemplateModel::addShape(ShapeType shapeType)
{
    const Template& current = currentTemplate();
    return addOne(newShape(shapeType, current.canvas, topZIndex(current.elements)));
}

std::optional<std::string> TemplateModel::addEmoji(const std::string& emoji)
{
    // An empty emoji adds nothing.
    if (emoji.empty())
        return std::nullopt;
    const Template& current = currentTemplate();
    return addOne(newEmoji(emoji, current.canvas, topZIndex(current.elements)));
}

std::string TemplateModel::placeImage(Template& document, const ImageOptions& image) const
{
    if (!image.asBackground) {
        // A plain image gets a box from imagePlacement for the canvas size and goes on top.
        const QRectF box = imagePlacement(image, document.canvas.width(), document.canvas.height());
        Element e = newImage(image, box, topZIndex(document.elements));
        std::string id = e.id();
        document.elements.push_back(std::move(e));
        return id;
    }
    // A layout has one background: the old one goes, the new one covers the
    // work area under everything else.
    std::vector<Element> others;
    // Every existing background image is dropped, so after this call the new one is the only
    // background.
    for (const Element& e : document.elements)
        if (!(e.is(ElementType::Image) && e.isBackground()))
            others.push_back(e);
    // room.autres becomes the element list and room.rangDuFond is the new background's zIndex
    // argument.
    BackgroundRoom room = makeRoomForBackground(others);
    Element background = newImage(image, twoCutWorkArea(document.canvas), room.rangDuFond);
    std::string id = background.id();
    document.elements = std::move(room.autres);
    document.elements.push_back(std::move(background));
    return id;
}

void TemplateModel::trackCatalogueUse(const ImageOptions& image) const
{
    // Reports only images from the catalogue, and only once a tracker is set.
    if (image.catalogElementId && m_trackCatalogueUse)
        m_trackCatalogueUse({*image.catalogElementId, "element"});
}

std::optional<std::string> TemplateModel::addImage(const ImageOptions& image)
{
    // An image that cannot be placed is neither tracked nor committed.
    if (!isPlaceable(image))
        return std::nullopt;
    trackCatalogueUse(image);
    Template next = currentTemplate();
    std::string id = placeImage(next, image);
    commit(std::move(next));
    return id;
}

std::vector<std::string> TemplateModel::addImages(const std::vector<ImageOptions>& images)
{
    std::vector<std::string> ids;
    Template next = currentTemplate();
    // Unplaceable images are skipped. The ids follow the input order of the placed ones, and when
    // none is placed no step is made.
    for (const ImageOptions& image : images) {
        if (!isPlaceable(image))
            continue;
        trackCatalogueUse(image);
        // Each placement sees the earlier ones in next, so a later background in the same batch
        // replaces an earlier one.
        ids.push_back(placeImage(next, image));
    }
    if (!ids.empty())
        commit(std::move(next));
    return ids;
}

bool TemplateModel::poserFondIA(ImageSourcePtr src, double originalWidth, double originalHeight)
{
    ImageOptions image;
    image.src = std::move(src);
    image.originalWidth = originalWidth;
    image.originalHeight = originalHeight;
    image.asBackground = true;
    if (!isPlaceable(image))
        return false;
    // The generation took a while: start from the document as it is now.
    Template next = currentTemplate();
    placeImage(next, image);
    // placeImage removed every older background, so only the new image is locked and marked.
    for (Element& e : next.elements)
        if (e.is(ElementType::Image) && e.isBackground())
            e = e.with(Patch().set("locked", true).set("genereParIA", true));
    commit(std::move(next));
    return true;
}

// ---------------------------------------------------------------- trim

QFuture<bool> TemplateModel::trimImageToContent(const std::string& id)
{
    const Element* found = currentTemplate().findElement(id);
    // Only image elements with a source can be trimmed; anything else gets a future already
    // holding false.
    if (!found || !found->is(ElementType::Image) || !found->src())
        return QtFuture::makeReadyFuture(false);
    // The element and the document number are captured by value so that the continuation can
    // detect changes made meanwhile.
    const Element before = *found;
    const std::uint64_t documentNumber = m_documentNumber;
    // Without a cache of the page's, the picture is decoded for this trim
    // alone; either lives until the trim is done (the page's when a
    // shared_ptr owns it).
    const std::shared_ptr<ImageCache> keep
        = m_imageCache ? m_imageCache->weak_from_this().lock() : std::make_shared<ImageCache>();
    ImageCache* cache = m_imageCache ? m_imageCache : keep.get();
    QThreadPool* pool = m_decodePool; // none: measured inside the call

    // Capturing keep makes the fallback cache live until the measuring ends.
    QFuture<TrimMeasure> measured = runOnPool(pool, [source = before.src(), cache, keep]() -> TrimMeasure {
        try {
            TrimMeasure m;
            m.natural = naturalImageSize(*source);
            // Bounds are measured only for a picture with pixels. Any exception yields an empty
            // measure, which applyTrim rejects.
            if (!m.natural.isEmpty())
                m.bounds = findOpaqueBounds(source, *cache);
            return m;
        } catch (...) {
            return {};
        }
    });
    // Runs once the measure is ready; an exception is logged and the future holds false.
    return thenOn(measured, this, "trim to content", [this, id, before, documentNumber](const TrimMeasure& measure) {
        try {
            return applyTrim(id, before, documentNumber, measure);
        } catch (const std::exception& e) {
            qWarning() << "[editor] trim to content failed:" << e.what();
        }
        return false;
    });
}

bool TemplateModel::applyTrim(const std::string& id, const Element& before, std::uint64_t documentNumber,
                              const TrimMeasure& measure)
{
    // Another document was loaded since the request.
    if (documentNumber != m_documentNumber)
        return false;
    const Element* now = currentTemplate().findElement(id);
    // The element is compared whole, so any edit since the request, such as a move or a new crop,
    // cancels the trim.
    if (!now || !(*now == before))
        return false;
    // A picture with no opaque pixels or no size leaves the element as it is.
    if (!measure.bounds || measure.natural.isEmpty() || measure.bounds->isEmpty())
        return false;

    // The opaque bounds become fractions of the natural size. Example: bounds x 250 to 750 on a
    // 1000 px wide picture give 0.25 to 0.75.
    const QRectF crop = toFractionRect(*measure.bounds, measure.natural.width(), measure.natural.height());
    // The element's own originalWidth wins when positive; otherwise the decoded width is used. The
    // height follows the same rule.
    const double sourceWidth = before.numberOr("originalWidth", 0) > 0 ? before.numberOr("originalWidth", 0)
                                                                       : measure.natural.width();
    const double sourceHeight = before.numberOr("originalHeight", 0) > 0 ? before.numberOr("originalHeight", 0)
                                                                         : measure.natural.height();
    const std::optional<QRectF> oldCrop = before.crop();
    // The fraction of the source the old crop shows; with no crop it is the whole width, 1.
    const double shownWidth = oldCrop ? oldCrop->width() : 1.0;
    if (!(shownWidth > 0))
        return false;
    // Displayed units per source pixel. Example: width 200, no crop and a source 1000 px wide give
    // 0.2; a new crop 0.5 wide then yields width 0.5 × 1000 × 0.2 = 100.
    const double scale = before.width() / (shownWidth * sourceWidth);
    const double width = crop.width() * sourceWidth * scale;
    const double height = crop.height() * sourceHeight * scale;
    // The old centre is kept, and the new box is laid out around it.
    const double centreX = before.x() + before.width() / 2;
    const double centreY = before.y() + before.height() / 2;
    // Goes through updateElement, so the trim is one undo step.
    updateElement(id, Patch()
                          .set("crop", cropJson(crop))
                          .set("x", jsonNumberValue(centreX - width / 2))
                          .set("y", jsonNumberValue(centreY - height / 2))
                          .set("width", jsonNumberValue(width))
                          .set("height", jsonNumberValue(height)));
    return true;
}

// ---------------------------------------------------------------- canvas

std::optional<Template> TemplateModel::withCanvasChanged(const Patch& changes) const
{
    // An empty patch gives nullopt, so nothing is committed or shown.
    if (changes.empty())
        return std::nullopt;
    Template next = currentTemplate();
    next.canvas = next.canvas.with(changes);
    return next;
}

void TemplateModel::updateCanvas(const Patch& changes)
{
    if (auto next = withCanvasChanged(changes))
        commit(std::move(*next));
}

void TemplateModel::updateCanvasLive(const Patch& changes, bool notify)
{
    if (auto next = withCanvasChanged(changes))
        showLive(std::move(*next), notify);
}

void TemplateModel::setCanvasBackgroundFill(const Patch& changes)
{
    Template next = currentTemplate();
    next.canvas = next.canvas.with(changes);
    // Every background image is removed, whatever the patch.
    const size_t removed = std::erase_if(next.elements,
        [](const Element& e) { return e.is(ElementType::Image) && e.isBackground(); });
    // An empty patch with no background to remove makes no step.
    if (changes.empty() && removed == 0)
        return;
    commit(std::move(next));
}

void TemplateModel::setOrientation(Orientation orientation)
{
    const Canvas& canvas = currentTemplate().canvas;
    const double W = canvas.width();
    const double H = canvas.height();
    // Example: an 800 × 600 canvas asked for Portrait has W > H, so it becomes 600 × 800. A square
    // has neither side larger and is left as it is.
    const bool swap = orientation == Orientation::Portrait ? W > H : H > W;
    if (!swap)
        return;
    Template next = currentTemplate();
    // Only the canvas changes; element positions are not touched.
    next.canvas = canvas.with(Patch().set("width", jsonNumberValue(H)).set("height", jsonNumberValue(W)));
    commit(std::move(next));
}

// ---------------------------------------------------------------- alignment and moves

void TemplateModel::applyPositions(const std::vector<std::pair<std::string, Patch>>& changes)
{
    // Either way the move is a single undo step; an empty list does nothing.
    if (changes.size() == 1)
        updateElement(changes.front().first, changes.front().second);
    else if (changes.size() > 1)
        updateMultipleElements(changes);
}

void TemplateModel::align(Align how)
{
    // Only editable elements are aligned; locked ones keep their place.
    const std::vector<Element> boxes = selectedInDocumentOrder(true);
    if (boxes.empty())
        return;
    const double W = currentTemplate().canvas.width();
    const double H = currentTemplate().canvas.height();

    // The reference: the canvas for one element, the group for several.
    double left = 0, top = 0, right = W, bottom = H, centreX = W / 2, centreY = H / 2;
    // For several elements the edges come from their bounding box, but the centres are the mean of
    // the element centres. Example: centres at x 100 and 300 make CenterH put both centres at 200.
    if (boxes.size() > 1) {
        left = top = std::numeric_limits<double>::infinity();
        right = bottom = -std::numeric_limits<double>::infinity();
        double sumX = 0, sumY = 0;
        for (const Element& e : boxes) {
            left = std::min(left, e.x());
            top = std::min(top, e.y());
            right = std::max(right, e.x() + e.width());
            bottom = std::max(bottom, e.y() + e.height());
            sumX += e.x() + e.width() / 2;
            sumY += e.y() + e.height() / 2;
        }
        centreX = sumX / double(boxes.size());
        centreY = sumY / double(boxes.size());
    }
    // Centring a group on the canvas moves it as one block.
    const double groupDx = W / 2 - (left + right) / 2;
    const double groupDy = H / 2 - (top + bottom) / 2;

    std::vector<std::pair<std::string, Patch>> changes;
    for (const Element& e : boxes) {
        Patch p;
        switch (how) {
        case Align::Left: p.set("x", jsonNumberValue(left)); break;
        case Align::CenterH: p.set("x", jsonNumberValue(centreX - e.width() / 2)); break;
        case Align::Right: p.set("x", jsonNumberValue(right - e.width())); break;
        case Align::Top: p.set("y", jsonNumberValue(top)); break;
        case Align::CenterV: p.set("y", jsonNumberValue(centreY - e.height() / 2)); break;
        case Align::Bottom: p.set("y", jsonNumberValue(bottom - e.height())); break;
        case Align::Canvas:
            if (boxes.size() == 1)
                p = positionPatch((W - e.width()) / 2, (H - e.height()) / 2);
            else
                p = positionPatch(e.x() + groupDx, e.y() + groupDy);
            break;
        }
        changes.emplace_back(e.id(), std::move(p));
    }
    applyPositions(changes);
}

void TemplateModel::alignLeft() { align(Align::Left); }
void TemplateModel::alignCenterH() { align(Align::CenterH); }
void TemplateModel::alignRight() { align(Align::Right); }
void TemplateModel::alignTop() { align(Align::Top); }
void TemplateModel::alignCenterV() { align(Align::CenterV); }
void TemplateModel::alignBottom() { align(Align::Bottom); }
void TemplateModel::centerOnCanvas() { align(Align::Canvas); }

void TemplateModel::moveSelectedElements(double dx, double dy)
{
    const double W = currentTemplate().canvas.width();
    const double H = currentTemplate().canvas.height();
    std::vector<std::pair<std::string, Patch>> changes;
    for (const Element& e : selectedInDocumentOrder(true)) {
        // Each element is clamped on its own, with the canvas size as the limit.
        const QPointF p = clampPopup(e.x() + dx, e.y() + dy, e.width(), e.height(), W, H);
        changes.emplace_back(e.id(), positionPatch(p.x(), p.y()));
    }
    applyPositions(changes);
}

// ---------------------------------------------------------------- documents

void TemplateModel::replaceTemplate(Template document)
{
    // Trims still pending captured the old number, so their results are dropped when they return.
    // The clipboard is kept.
    ++m_documentNumber;
    m_history.resetWithTemplate(std::move(document));
    // Cleared after the reset, since ids from the old document name nothing in the new one.
    m_selection.clearSelection();
}

} // namespace vellumo

#include "moc_TemplateModel.cpp"

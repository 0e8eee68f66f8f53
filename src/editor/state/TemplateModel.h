#pragma once

// The document under edit and every editing operation on it. Each operation
// builds a new Template from the current one and either commits it (one
// undo step, then one documentEdited()) or, for a gesture in progress, shows
// it live without a step and notifies only when asked. An operation that
// ends up changing nothing (a locked element, an empty selection, an id that
// names nothing) records nothing and notifies nothing; so does
// replaceTemplate(), which loads another document rather than editing this
// one. An undo or redo that changes the document notifies as an edit, so the
// open project knows it differs from its file.

#include "document/LayerModel.h"
#include "document/Patch.h"
#include "document/Template.h"
#include "editor/state/NewElements.h"

#include <QFuture>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;

namespace vellumo {

class HistoryModel;
class ImageCache;
class SelectionModel;

// A catalogue piece put to use, for the usage statistics.
struct CatalogueUse
{
    std::string catalogueId;
    std::string kind;   // "element": a library image placed
};
using CatalogueUseTracker = std::function<void(const CatalogueUse&)>;

class TemplateModel : public QObject
{
    Q_OBJECT
public:
    // Both models must outlive this one (the page root owns all three).
    TemplateModel(HistoryModel& history, SelectionModel& selection, QObject* parent);

    const Template& currentTemplate() const;
    // Goes up by one with every replaceTemplate(): an asynchronous step
    // compares it before and after to notice another document was loaded.
    std::uint64_t lireNumeroDocument() const { return m_documentNumber; }
    // Deep copies of the last copied or pasted elements; survives replaceTemplate().
    const std::vector<Element>& clipboard() const { return m_clipboard; }

    // Where catalogue use is reported; nothing is reported until one is set.
    void setCatalogueUseTracker(CatalogueUseTracker tracker) { m_trackCatalogueUse = std::move(tracker); }
    // Where trimImageToContent() decodes (the page's image cache, else a
    // cache of the trim's own; on the pool given, else inside the call).
    void setImageDecoding(ImageCache* cache, QThreadPool* pool);

    // Elements.
    void updateElement(const std::string& id, const Patch& changes);
    void updateElementLive(const std::string& id, const Patch& changes, bool notify = true);
    void updateMultipleElements(const std::vector<std::pair<std::string, Patch>>& changesById);
    // Not when the element or its folder is locked.
    void deleteElement(const std::string& id);
    // The selected elements, each copy just above its original and selected.
    void duplicateElement();
    void copyElement();
    // The clipboard on top, out of any folder, selected; the next paste lands
    // one step further.
    void pasteElement();

    // Folders. addFolder answers the new folder's id.
    std::string addFolder(const std::string& name);
    void updateFolder(const std::string& folderId, const Patch& changes);
    void dropInPanel(const LayerHandle& dragged, const LayerHandle& target);
    void deleteFolder(const std::string& folderId);

    // New elements; each answers the new id, or nothing when nothing was added.
    std::optional<std::string> addPhotoZone();
    std::optional<std::string> addImage(const ImageOptions& image);
    // One step for all of them.
    std::vector<std::string> addImages(const std::vector<ImageOptions>& images);
    std::optional<std::string> addText();
    std::optional<std::string> addShape(ShapeType shapeType);
    std::optional<std::string> addEmoji(const std::string& emoji);
    // Lays a generated image as the background, locked and marked as
    // generated; false only when the image has no pixels.
    bool poserFondIA(ImageSourcePtr src, double originalWidth, double originalHeight);

    // Crops an image to its non-transparent part, keeping its centre and
    // scale. The image is decoded off this thread; the result is applied only
    // if the same document is loaded and the element has not changed
    // meanwhile. The future tells whether it was applied.
    QFuture<bool> trimImageToContent(const std::string& id);

    // Canvas.
    void updateCanvas(const Patch& changes);
    void updateCanvasLive(const Patch& changes, bool notify = true);
    // Also removes every background image.
    void setCanvasBackgroundFill(const Patch& changes);
    // Swaps the canvas sides when it has the other orientation (a square has
    // both); elements stay where they are.
    void setOrientation(Orientation orientation);

    // Alignment of the editable selected elements: one to the canvas,
    // several to each other.
    void alignLeft();
    void alignCenterH();
    void alignRight();
    void alignTop();
    void alignCenterV();
    void alignBottom();
    void centerOnCanvas();
    // Arrow keys and the end of a group drag: at least 24 px of each element
    // stay on the canvas.
    void moveSelectedElements(double dx, double dy);

    // Loads another document: a fresh history, an empty selection, the next
    // document number.
    void replaceTemplate(Template document);

signals:
    // The document was edited (committed, shown live with notification, or
    // changed by an undo or redo). The open project marks itself modified.
    void documentEdited();
    // The current Template is another one, for whatever reason.
    void templateChanged();

private:
    enum class Align { Left, CenterH, Right, Top, CenterV, Bottom, Canvas };
    struct TrimMeasure;

    void commit(Template next);
    void showLive(Template next, bool notify);
    std::optional<Template> withElementChanged(const std::string& id, const Patch& changes) const;
    std::optional<Template> withCanvasChanged(const Patch& changes) const;
    std::vector<Element> selectedInDocumentOrder(bool editableOnly) const;
    // How many more photo zones the content type allows (+infinity for a layout).
    double photoZoneRoom() const;
    // The candidates in order, photo zones only as far as there is room.
    std::vector<Element> limitPhotoZones(const std::vector<Element>& candidates) const;
    std::optional<std::string> addOne(Element element);
    // Adds the image to `document`; answers its id.
    std::string placeImage(Template& document, const ImageOptions& image) const;
    void trackCatalogueUse(const ImageOptions& image) const;
    void align(Align how);
    void applyPositions(const std::vector<std::pair<std::string, Patch>>& changes);
    bool applyTrim(const std::string& id, const Element& before, std::uint64_t documentNumber,
                   const TrimMeasure& measure);

    HistoryModel& m_history;
    SelectionModel& m_selection;
    std::vector<Element> m_clipboard;
    std::uint64_t m_documentNumber = 0;
    CatalogueUseTracker m_trackCatalogueUse;
    ImageCache* m_imageCache = nullptr;
    QThreadPool* m_decodePool = nullptr;
};

} // namespace vellumo

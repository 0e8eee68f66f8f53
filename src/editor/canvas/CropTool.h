#pragma once

// The crop mode of an image, on the stage. Entered by a double-click on an
// editable image or by C while it is the only selection (not while typing in
// a field). The whole source shows at the crop's scale over the stage, the
// image's box outlined and everything else darkened: a press on the picture
// pans it, the wheel zooms it, the side handles trim one side, the corner
// handles resize the box (the crop re-fitted), R resets to the cover crop.
//
// Every change is live, without an undo step: Enter, or a press anywhere
// outside the overlay, stores the crop as one step holding the whole
// session (box and crop); Escape puts the image back as it was on entry.
// Keys and outside presses are taken before any other handler of the
// stage's window.

#include "core/Json.h"
#include "editor/canvas/ResizeMath.h"
#include "editor/canvas/StageTool.h"
#include "editor/state/CropGeometry.h"
#include "imaging/ImageCache.h"
#include "render/StyleFunctions.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QThreadPool;

namespace vellumo {

class CanvasStage;
class CropModeModel;
class SelectionModel;
class TemplateModel;

class CropTool : public QObject, public StageTool
{
    Q_OBJECT
public:
    // Handle sizes in widget pixels.
    static constexpr double CORNER_HANDLE = 12;
    static constexpr double SIDE_HANDLE_LENGTH = 28;
    static constexpr double SIDE_HANDLE_THICKNESS = 8;
    // Wheel factors: up shows the picture larger.
    static constexpr double WHEEL_UP_FACTOR = 0.95;
    static constexpr double WHEEL_DOWN_FACTOR = 1.05;

    // `stage` is the widget the tool is added to; the models outlive it. The
    // picture's levels are built on `pool`, the stage's.
    CropTool(TemplateModel& templates, SelectionModel& selection, CropModeModel& crop, ImageCache& images,
             QThreadPool* pool, CanvasStage* stage);
    ~CropTool() override;

    // Starts cropping an editable, visible image; false otherwise.
    bool enter(const std::string& id);
    // Enter, Escape and R.
    void validate();
    void cancel();
    void reset();

    // The halved pictures of the image being cropped are made, as large as
    // the overlay shows the source now (tests and benchmarks).
    bool picturesReady() const;
    // The size of the largest of them (tests and benchmarks).
    QSize pictureSize() const;

    bool isActive() const override;
    bool holdsElement(const std::string& id) const override;
    bool drawsElement(const std::string& id) const override;
    void paint(QPainter& painter, const StageTransform& view) override;
    bool mousePress(QMouseEvent* event, const StageTransform& view) override;
    bool mouseMove(QMouseEvent* event, const StageTransform& view) override;
    bool mouseRelease(QMouseEvent* event, const StageTransform& view) override;
    bool wheel(QWheelEvent* event, const StageTransform& view) override;
    bool elementDoubleClicked(const Element& element) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Session
    {
        std::string id;
        std::uint64_t document = 0;
        QRectF box;                  // on entry
        std::optional<Json> crop;    // on entry, as stored
    };
    enum class Part { None, Picture, Edge, Corner };
    struct Hit
    {
        Part part = Part::None;
        CropEdge edge = CropEdge::West;
        ResizeHandle handle = ResizeHandle::NorthWest;
    };
    struct Gesture
    {
        Hit hit;
        QPointF pressScreen;
        QPointF lastScreen;
        QRectF startBox;
        QRectF startCrop;
    };
    // The cropped image as it is now.
    struct Shown
    {
        const Element* element;
        QRectF box;
        QRectF crop;
        double rotation;
        double sourceWidth;
        double sourceHeight;
    };

    std::optional<Shown> shown() const;
    void sessionStarted(const std::string& id);
    void end();
    void documentChanged();
    // The part of the overlay under a widget point.
    Hit hitAt(const Shown& s, QPointF screen, const StageTransform& view) const;
    void store(const QRectF& box, const QRectF& crop);
    void storeCrop(const QRectF& crop);
    bool keyPressed(QKeyEvent* event, bool overrideOnly);
    bool pressedOutside(QObject* watched, QMouseEvent* event);
    bool typingInField() const;
    // The picture the overlay draws the whole source from, at `view`.
    const QImage* pictureFor(const Shown& s, const StageTransform& view);
    // What the overlay asks the image cache for at `view`.
    ImageNeed overlayNeed(const Shown& s, const StageTransform& view) const;
    // Whether the source is shown larger than the pictures held were read.
    bool wantsLargerRead(const ImageNeed& need) const;
    void buildPictures(const ImageSourcePtr& src, const ColorFilter& filter, const ImageNeed& need);
    void dropPictures();
    StageTransform currentView() const;
    void repaint();

    TemplateModel& m_templates;
    SelectionModel& m_selection;
    CropModeModel& m_crop;
    ImageCache& m_images;
    QThreadPool* m_pool;
    QPointer<CanvasStage> m_stage;
    std::optional<Session> m_session;
    std::optional<Gesture> m_gesture;

    // The source as the overlay shows it, with the image's colour filter:
    // read through the image cache at the size the overlay draws the whole
    // source (the box divided by the crop, at the zoom and the screen's
    // pixel ratio, within the stage's share of the cache, as the stage
    // draws the image once cropped so), then halved again and again on the
    // worker pool. The overlay draws from the smallest one still at least
    // as wide as it shows, so that panning and zooming never rescale the
    // photo. Shown larger than that read (the crop zoomed in, the stage
    // zoomed), the source is read again at the larger size, the pictures
    // before standing in meanwhile; never whole unless it is shown so.
    struct Pictures
    {
        ImageSourcePtr source;
        std::string filterKey;
        std::uint64_t generation = 0;
        bool building = false;
        bool broken = false;
        QSize read;                   // the decode the levels were made from
        std::vector<QImage> levels;   // levels[k] is 2^k times smaller than `read`; [0] may be null
        ImagePtr standIn;             // the cache's decode, until the levels are made
    } m_pictures;
};

} // namespace vellumo

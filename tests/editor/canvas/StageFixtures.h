/*
 * Builds test layouts from JSON text and sets up the editor's models with a live, offscreen
 * CanvasStage that tests drive by mouse. stageLayout parses canvas fields, elements and folders
 * into a Template. StageBench hands that template to a HistoryModel, builds the other models on
 * it, then creates the stage over them. Its pointer helpers take canvas coordinates and map them
 * through the stage's current view to widget pixels, so the same test points work at any zoom.
 */
#pragma once

// Layouts and a stage with its models for the stage tests.

#include "document/Template.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>

namespace vellumo::test {

// A layout of w x h: canvas fields (a JSON object text without braces, may
// be empty), elements (a JSON array text), folders (likewise).
inline Template stageLayout(double w, double h, const std::string& canvasFields, const std::string& elements,
                            const std::string& folders = "")
{
    Template t;
    t.id = "doc";
    t.name = "Doc";
    // The fields are wrapped in braces, so an empty string gives an empty object; width and height
    // are written afterwards and override any the fields hold.
    Json canvas = Json::parse("{" + canvasFields + "}");
    canvas["width"] = w;
    canvas["height"] = h;
    t.canvas = Canvas(canvas);
    for (const auto& e : Json::parse(elements))
        t.elements.emplace_back(e);
    // Without folder text the template's folders are left untouched.
    if (!folders.empty()) {
        std::vector<Folder> list;
        for (const auto& f : Json::parse(folders))
            list.emplace_back(f);
        t.folders = std::move(list);
    }
    return t;
}

// The editor's models and a stage over them, shown offscreen.
struct StageBench
{
    explicit StageBench(Template layout, double zoom = 1, CanvasStage::Dependencies deps = {})
        : history(std::move(layout), nullptr), selection(nullptr), templates(history, selection, nullptr),
          crop(nullptr)
    {
        // Unset callbacks are filled so the stage always has one to call: textures resolve at once
        // to a null QImage, and reports are ignored.
        if (!deps.loadTexture)
            deps.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
        if (!deps.reportFondUnavailable)
            deps.reportFondUnavailable = [](const QString&, const QString&) {};
        stage = std::make_unique<CanvasStage>(templates, selection, crop, std::move(deps));
        stage->setZoom(zoom);
        stage->show();
        // Focus moves (a field left for the canvas) need an active window.
        stage->activateWindow();
        // Waits up to 2000 ms; the result is discarded, so a window that never activates does not
        // fail construction.
        static_cast<void>(QTest::qWaitForWindowActive(stage.get(), 2000));
    }

    const Template& doc() const { return templates.currentTemplate(); }
    const Element& element(const std::string& id) const { return *doc().findElement(id); }
    // A canvas point in the stage's pixels.
    QPoint at(double x, double y) const { return stage->view().toScreen(QPointF(x, y)).toPoint(); }

    void press(QPointF canvas, Qt::KeyboardModifiers mods = {}) { QTest::mousePress(stage.get(), Qt::LeftButton, mods, at(canvas.x(), canvas.y())); }
    void moveTo(QPointF canvas, Qt::KeyboardModifiers mods = {}) { send(QEvent::MouseMove, at(canvas.x(), canvas.y()), mods); }
    void release(QPointF canvas, Qt::KeyboardModifiers mods = {}) { QTest::mouseRelease(stage.get(), Qt::LeftButton, mods, at(canvas.x(), canvas.y())); }
    void click(QPointF canvas, Qt::KeyboardModifiers mods = {})
    {
        press(canvas, mods);
        release(canvas, mods);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {})
    {
        press(from, mods);
        // The move through the midpoint gives the stage a position between the start and the end.
        moveTo((from + to) / 2, mods);
        moveTo(to, mods);
        release(to, mods);
    }
    // The same with screen positions, for handles.
    void pressScreen(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mousePress(stage.get(), Qt::LeftButton, mods, p); }
    void moveScreen(QPoint p, Qt::KeyboardModifiers mods = {}) { send(QEvent::MouseMove, p, mods); }
    void releaseScreen(QPoint p, Qt::KeyboardModifiers mods = {}) { QTest::mouseRelease(stage.get(), Qt::LeftButton, mods, p); }
    void doubleClick(QPointF canvas)
    {
        click(canvas);
        // Qt's double-click order: a full click, then the double-click press, then its release.
        QTest::mouseDClick(stage.get(), Qt::LeftButton, {}, at(canvas.x(), canvas.y()));
        QTest::mouseRelease(stage.get(), Qt::LeftButton, {}, at(canvas.x(), canvas.y()));
    }
    void send(QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods)
    {
        // Moves report the left button as held, matching the press and release sent around them.
        QMouseEvent event(type, QPointF(p), stage->mapToGlobal(QPointF(p)), Qt::NoButton,
                          type == QEvent::MouseMove ? Qt::LeftButton : Qt::NoButton, mods);
        QApplication::sendEvent(stage.get(), &event);
    }
    std::vector<std::string> selected() const { return selection.selectedElementIds(); }

    // Built in this order, so history and selection exist before templates takes them; destroyed
    // in reverse, so the stage goes before the models it was given.
    HistoryModel history;
    SelectionModel selection;
    TemplateModel templates;
    CropModeModel crop;
    std::unique_ptr<CanvasStage> stage;
};

} // namespace vellumo::test

// Renders the editor page at 1400 x 900, in both themes, in French and in
// German: fitted, at 10 % and 300 %, and with the shortcuts help open. The
// pictures are kept for a look (build folder, tests/editor/page/screenshots/).

#include "editor/page/EditorPage.h"

#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/state/CropModeModel.h"
#include "frame/base/Theme.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QMainWindow>

namespace vellumo::test {
namespace {

struct Look
{
    const char* theme;
    const char* language;
};

class EditorLook : public WindowFixture, public ::testing::WithParamInterface<Look>
{
protected:
    void TearDown() override
    {
        window.reset();
        editor.reset();
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    void save(const QString& name)
    {
        settle();
        static_cast<CanvasStage*>(page->viewport()->stage())->settle();
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        const QImage shot = window->grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(QStringLiteral("%1/editor-%2-%3-%4.png")
                      .arg(dir, name, QString::fromLatin1(GetParam().theme), QString::fromLatin1(GetParam().language)));
    }

    std::unique_ptr<EditorDocument> editor;
    std::unique_ptr<CropModeModel> crop;
    EditorPage* page = nullptr;
};

TEST_P(EditorLook, Renders)
{
    Theme::setTheme(QString::fromLatin1(GetParam().theme));
    I18n::instance().changeLanguage(QString::fromLatin1(GetParam().language));
    editor = std::make_unique<EditorDocument>(makeTemplate(Json {{"width", 1200}, {"height", 1800}, {"backgroundColor", "#f4efe6"}},
        {
            elementRecord("zone", "photoZone", 1, Json {{"x", 100}, {"y", 120}, {"width", 1000}, {"height", 1200}}),
            elementRecord("title", "text", 2, Json {{"x", 100}, {"y", 1400}, {"width", 1000}, {"height", 160},
                {"content", "Mariage Léa & Tom"}, {"fontSize", 96}, {"color", "#7a4e2d"}, {"textAlign", "center"}}),
            elementRecord("heart", "shape", 3, Json {{"x", 540}, {"y", 1600}, {"width", 120}, {"height", 120},
                {"shapeType", "heart"}, {"fillColor", "#d9534f"}}),
        }));
    crop = std::make_unique<CropModeModel>(nullptr);
    EditorPage::Context context(editor->model, editor->selection, editor->history, *crop);
    context.project.openFondIA = [] {};
    context.stage.loadTexture = [](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); };
    context.stage.reportFondUnavailable = [](const QString&, const QString&) {};
    window->resize(1400, 900);
    page = new EditorPage(std::move(context), true);
    window->setCentralWidget(page);
    settle();
    editor->selection.setSelectedElementIds({"title"});
    save(QStringLiteral("fit"));
    page->viewport()->zoom().setZoom(0.1);
    save(QStringLiteral("10"));
    page->viewport()->zoom().setZoom(3);
    save(QStringLiteral("300"));
    page->viewport()->zoom().fitToView();
    page->showShortcuts();
    save(QStringLiteral("help"));
}

INSTANTIATE_TEST_SUITE_P(Themes, EditorLook,
    ::testing::Values(Look {"dark", "fr"}, Look {"light", "fr"}, Look {"dark", "de"}, Look {"light", "de"}),
    [](const auto& info) { return std::string(info.param.theme) + "_" + info.param.language; });

} // namespace
} // namespace vellumo::test

// The toolbar of a modified project with a publish request pending, its file
// menu, the hidden-layers question, the share preview and a failed large
// preview, in each theme, in French and Portuguese, at 1400 and 1500 px;
// keeps the pictures for a look (build folder,
// tests/editor/panels/screenshots/) and checks every control of the bar
// fits in the window.

#include "support/Translations.h"
#include "home/ApercuGrandModal.h"
#include "controls/SharePreviewModal.h"
#include "editor/panels/Toolbar.h"
#include "editor/panels/ToolbarProject.h"
#include "core/Futures.h"
#include "kit/ConfirmModal.h"
#include "kit/Theme.h"
#include "ToolbarFakes.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "support/EditorDocument.h"
#include "support/WindowFixture.h"

#include <QBuffer>
#include <QBoxLayout>
#include <QDir>
#include <QPainter>
#include <QPushButton>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Reports a modified project that has a file and no publish-on-load. Every action does nothing,
// and each future resolves false at once, so nothing the toolbar triggers changes what is shot.
class StillProject : public ToolbarProject
{
public:
    // Filled in by the test before the toolbar is built.
    std::optional<ProjectFile> project;
    bool isDirty() const override { return true; }
    const std::optional<ProjectFile>& currentProject() const override { return project; }
    bool hasFile() const override { return true; }
    bool openPublishOnLoad() const override { return false; }
    void setOpenPublishOnLoad(bool) override {}
    QFuture<bool> newProject(const BlankDocumentOptions&) override { return readyFuture(false); }
    QFuture<bool> newProjectFromTemplate(const ProjectFile&, const NewFromTemplateOptions&) override
    {
        return readyFuture(false);
    }
    void importProject() override {}
    void saveProject() override {}
    QFuture<bool> exportCurrentProject() override { return readyFuture(false); }
    void duplicateProject() override {}
    void closeProject() override {}
    void updateProjectMetadata(const Json&) override {}
    void renameCurrentProject(const QString&) override {}
};

// Returns a 300 by 450 image with two filled rectangles, encoded as PNG in memory. It is the
// render result of the toolbar's PNG service and the share preview, and decoded for the large
// preview's thumbnail.
QByteArray samplePng()
{
    QImage image(300, 450, QImage::Format_ARGB32);
    image.fill(QColor("#f4e6d4"));
    QPainter p(&image);
    p.fillRect(30, 40, 240, 180, QColor("#9ab7d3"));
    p.fillRect(30, 240, 240, 180, QColor("#9ab7d3"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ToolbarLook : public WindowFixture,
                    public ::testing::WithParamInterface<std::tuple<const char*, const char*, int>>
{
protected:
    // Restores the dark theme after the fixture's own teardown, so a light-theme run does not leak
    // into the next test.
    void TearDown() override
    {
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    // Settles first so layout and painting catch up. Pictures are named, for example,
    // toolbar-bar-light-pt-1500.png, and mkpath is harmless when the folder exists.
    void shoot(const QString& what)
    {
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        // The three-string arg fills %1 to %3, then the chained arg fills %4 with the width.
        window->grab().save(dir + QStringLiteral("/toolbar-%1-%2-%3-%4.png").arg(what, theme, language).arg(width));
    }

    QString theme, language;
    int width = 0;
};

} // namespace

TEST_P(ToolbarLook, ModifiedProjectMenuQuestionAndPreviews)
{
    theme = QString::fromLatin1(std::get<0>(GetParam()));
    language = QString::fromLatin1(std::get<1>(GetParam()));
    // Theme, language and width come from the Combine at the end, one value of each per run.
    width = std::get<2>(GetParam());
    Theme::setTheme(theme);
    test::translations().changeLanguage(language);
    window->resize(width, 800);
    settle();

    // Two of the three elements are hidden, so requestPngExport below raises the hidden-layers
    // question.
    EditorDocument editor(makeTemplate(Json {{"width", 1200}, {"height", 1800}},
        {elementRecord("z1", "photo_zone", 1), elementRecord("t", "text", 2, {{"hidden", true}}),
            elementRecord("s", "shape", 3, {{"hidden", true}})}));
    StillProject project;
    project.project.emplace();
    project.project->metadata = Json {{"id", "p1"}, {"name", "Mariage Julie & Thomas — 4x6"}, {"status", "in_progress"}};
    GalerieNouveauProjetModel galerie;
    FakePublishState publishing;
    // A pending event shows the publish button highlighted for the first shots.
    publishing.set(true, QStringLiteral("Gala du 12 juin"));
    ToolbarLaunchers launchers;
    // Registering both launchers makes their buttons usable; returning nullptr means clicking
    // opens nothing.
    launchers.registerPublish([](QWidget*, PublishDialogRequest) { return nullptr; });
    launchers.registerFondIA([](QWidget*, FondIARequest) { return nullptr; });
    ToolbarServices services;
    services.png.render = [](const Template&, const RenderOptions&) { return readyFuture(samplePng()); };
    auto* toolbar = new Toolbar(ToolbarModels {editor.model, editor.history, project, galerie, launchers, publishing},
        services, true, page);
    // The page's layout is taken as a box layout; index 0 puts the toolbar above anything already
    // in it.
    qobject_cast<QBoxLayout*>(page->layout())->insertWidget(0, toolbar);
    settle();

    // The highlighted publish button is as tall as the plain one: the bar, and
    // the editor under it, stay put when a request comes or goes.
    QPushButton* publish = toolbar->button(QStringLiteral("toolbar-btn-publish"));
    ASSERT_TRUE(publish && publish->isVisibleTo(toolbar));
    // Heights are taken with a request pending and compared after clearing it. The pending event
    // is then restored for the shots.
    const int highlightedBar = toolbar->height();
    const int highlightedButton = publish->height();
    publishing.set(true, std::nullopt);
    settle();
    EXPECT_EQ(publish->height(), highlightedButton);
    EXPECT_EQ(toolbar->height(), highlightedBar);
    publishing.set(true, QStringLiteral("Gala du 12 juin"));
    settle();

    // Each visible button must end inside the window and be no narrower than its minimum size
    // hint, with 1 px of slack.
    for (QPushButton* b : toolbar->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(toolbar))
            continue;
        // mapTo gives the button's top-left corner in window coordinates, so r.right() is its last
        // pixel column there.
        const QRect r(b->mapTo(window.get(), QPoint(0, 0)), b->size());
        EXPECT_LE(r.right(), window->width()) << b->objectName().toStdString() << " " << language.toStdString();
        EXPECT_GE(b->width(), b->minimumSizeHint().width() - 1) << b->objectName().toStdString();
    }
    shoot(QStringLiteral("bar"));

    toolbar->openFileMenu();
    shoot(QStringLiteral("menu"));
    toolbar->closeFileMenu();

    // With hidden elements present, this only opens the question. Dismissing it rather than
    // confirming means no export runs.
    toolbar->requestPngExport();
    shoot(QStringLiteral("hidden"));
    toolbar->openConfirm()->dismiss();
    settle();

    SharePreviewProps share;
    share.document = editor.doc();
    share.projectName = QStringLiteral("Mariage");
    share.render = [](const Template&, const RenderOptions&) { return readyFuture(samplePng()); };
    QPointer<SharePreviewModal> preview = SharePreviewModal::open(window.get(), std::move(share));
    // The preview renders asynchronously; qWaitFor processes events and polls for up to 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->hasImage(); }, 5000));
    shoot(QStringLiteral("share"));
    preview->dismiss();
    settle();

    ApercuGrandProps large;
    large.nom = QStringLiteral("Mariage Julie & Thomas");
    large.miniature = QImage::fromData(samplePng()).scaled(120, 180);
    // Loading fails, so the modal should reach its Echec state, which is what gets shot.
    large.charger = [] { return failedFuture<Template>(std::runtime_error("fichier illisible")); };
    QPointer<ApercuGrandModal> grand = ApercuGrandModal::open(window.get(), std::move(large));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grand->etat() == ApercuGrandModal::Etat::Echec; }, 5000));
    shoot(QStringLiteral("apercu-echec"));
    grand->dismiss();
    settle();
    // Deleted while the editor, project, galerie, launchers and publishing objects it was built
    // from are still in scope.
    delete toolbar;
}

// Two themes, two languages and two widths give eight runs.
INSTANTIATE_TEST_SUITE_P(ThemesLanguagesWidths, ToolbarLook,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "pt"), ::testing::Values(1400, 1500)));

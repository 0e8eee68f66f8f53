// One library, in order: a project made from a built-in layout, edited and
// saved; closed and opened again from its card; exported as PNG; declined
// onto other formats; sent to the trash and restored; published to the live
// engine, then published again over its own masks. Each journey starts where
// the previous one left the program.

#include "E2e.h"
#include "PublishGestures.h"

#include "kit/ConfirmModal.h"
#include "editor/panels/DuplicateFormatModal.h"
#include "core/ImageSource.h"
#include "document/ProjectFileReader.h"
#include "editor/canvas/CanvasStage.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/StageTextEditor.h"
#include "editor/page/EditorPage.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "telemetry/TelemetryConsent.h"
#include "kit/I18n.h"
#include "kit/PromptModal.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "home/HomePage.h"
#include "home/ProjectCardListModel.h"
#include "library/ui/ImageLibraryModal.h"
#include "newproject/TemplateRegistry.h"
#include "projects/ProjectTags.h"
#include "projects/open/ProjectModel.h"
#include "projects/ui/TrashView.h"
#include "render/Renderer.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vellumo;
using namespace vellumo::e2e;

namespace {

// What one journey leaves for the next.
struct Saved
{
    QString id;
    QString name;
    QString path;
    std::vector<std::string> elementIds;
    QByteArray bytes;
    // The built-in layout it was made from.
    std::string reference;
    // The projects the library holds after the last journey.
    int libraryCount = 0;
};

Saved& saved()
{
    static Saved s;
    return s;
}

std::vector<std::string> elementIds(const Template& document)
{
    std::vector<std::string> ids;
    for (const Element& e : document.elements)
        ids.push_back(e.id());
    return ids;
}

std::vector<std::string> currentIds()
{
    return elementIds(root().templates().currentTemplate());
}

// A photo as a camera would give it.
QImage photo()
{
    QImage photo(640, 427, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, 640, 427);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(240, 180, 60));
    painter.fillRect(photo.rect(), gradient);
    painter.end();
    return photo;
}

std::string dataUrl(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64().toStdString();
}

// Home, then the project's card: the editor shows it, unchanged.
void reopenFromCard(const Saved& s)
{
    if (screenAs<EditorPage>())
        click(editorHomeButton());
    waitForHomeCards(s.libraryCount);
    clickCardPart(s.id, ProjectCardDelegate::Part::Card);
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    ASSERT_TRUE(waitFor([&s] { return currentIds() == s.elementIds; }));
}

// Saves the open project, never saved yet, under the name it proposes;
// answers the file's path.
QString saveUnderProposedName()
{
    click(find(QStringLiteral("toolbar-btn-save")));
    if (!waitFor([] { return shownOverlay<PromptModal>() != nullptr; })) {
        ADD_FAILURE() << "no name asked";
        return {};
    }
    click(shownOverlay<PromptModal>()->confirmButton());
    if (!waitFor([] { return !root().openProject().isDirty() && root().openProject().currentFilePath(); })) {
        ADD_FAILURE() << "not saved";
        return {};
    }
    return *root().openProject().currentFilePath();
}

DuplicateFormatModal* openDuplicateFormat()
{
    clickFileMenuEntry(QStringLiteral("toolbar-menu-duplicate-format"));
    waitFor([] { return shownOverlay<DuplicateFormatModal>() != nullptr; });
    return shownOverlay<DuplicateFormatModal>();
}

void chooseOutputFormat(DuplicateFormatModal& dialog, const QString& format)
{
    QComboBox* output = dialog.outputSelect();
    ASSERT_NE(output, nullptr);
    const int index = output->findData(format);
    ASSERT_GE(index, 0) << format.toStdString() << " not offered";
    output->setCurrentIndex(index);
}

std::vector<std::string> tagsOf(const ProjectFile& file)
{
    std::vector<std::string> tags;
    if (const Json* list = jsonFind(file.metadata, "tags"); list && list->is_array())
        for (const Json& tag : *list)
            if (tag.is_string())
                tags.push_back(tag.get<std::string>());
    return tags;
}

} // namespace

// A new project from the built-in 4x6 layout; a photo zone, a typed text, an
// image and a shape added; two undos and a redo; saved under a name.
TEST(Library, NewProjectEditedAndSavedUnderAName)
{
    declineConsentIfAsked();
    ASSERT_TRUE(waitFor([] { return screenAs<HomePage>() != nullptr; }));
    // "Nouveau projet" opens the new-project dialog; the first built-in 4x6
    // layout is chosen there.
    const std::vector<TemplateCatalogEntry>& builtins = BUILTIN_TEMPLATES;
    auto layout = std::find_if(builtins.begin(), builtins.end(), [](const TemplateCatalogEntry& e) {
        return e.format == "4x6" && e.contentType != std::optional<std::string>("video");
    });
    ASSERT_NE(layout, builtins.end());
    click(screenAs<HomePage>()->newProjectButton());
    const QString layoutButton = QStringLiteral("npg-layout-") + QString::fromStdString(layout->id);
    ASSERT_TRUE(waitFor([&layoutButton] { return find(layoutButton) != nullptr; }));
    screenshotInEveryLook(QStringLiteral("new-project"));
    // The gallery lays itself out again as the window settles and the
    // catalogue answers: a click on a card being replaced is lost, and the
    // operator clicks again.
    const auto chosen = [&layoutButton] {
        auto* button = find<QPushButton>(layoutButton);
        return button && button->isChecked();
    };
    for (int attempt = 0; attempt < 3 && !chosen(); ++attempt) {
        ASSERT_TRUE(waitFor([&layoutButton] { return find(layoutButton) != nullptr; }));
        click(find(layoutButton));
        waitFor(chosen, 3000);
    }
    ASSERT_TRUE(chosen()) << "the layout was not chosen";
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("npg-create")) != nullptr; }));
    click(find(QStringLiteral("npg-create")));
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    // The dialog closes once the project is made; until then it keeps the keys.
    ASSERT_TRUE(waitFor([] {
        auto* dialog = find(QStringLiteral("npg-overlay"));
        return dialog == nullptr || !dialog->isVisible();
    }));
    ASSERT_TRUE(waitFor([&layout] {
        return int(root().templates().currentTemplate().elements.size()) == layout->photoCount;
    }));
    const Template& start = root().templates().currentTemplate();
    EXPECT_EQ(start.canvas.width(), layout->width);
    EXPECT_EQ(start.canvas.height(), layout->height);
    const std::vector<std::string> layoutIds = elementIds(start);
    EXPECT_EQ(int(layoutIds.size()), layout->photoCount);

    EditorPage* editor = screenAs<EditorPage>();
    ASSERT_NE(editor, nullptr);
    CanvasStage* stage = editor->viewport()->stage();

    click(find(QStringLiteral("toolPhotoZone")));
    ASSERT_EQ(currentIds().size(), layoutIds.size() + 1);

    click(find(QStringLiteral("toolText")));
    ASSERT_EQ(currentIds().size(), layoutIds.size() + 2);
    const std::string textId = currentIds().back();
    // Typed in place, as a double-click on the text opens it.
    stage->settle();
    const Element* text = root().templates().currentTemplate().findElement(textId);
    ASSERT_NE(text, nullptr);
    const QPointF centre = stage->view().toScreen(QRectF(text->x(), text->y(), text->width(), text->height()).center());
    doubleClick(stage, centre.toPoint());
    ASSERT_TRUE(waitFor([stage] { return stage->textEditor() != nullptr; })) << "the text did not open for typing";
    stage->textEditor()->selectAll();
    QTest::keyClicks(stage->textEditor(), QStringLiteral("Julie & Thomas"));
    stage->setFocus();
    ASSERT_TRUE(waitFor([stage] { return stage->textEditor() == nullptr || !stage->textEditor()->isVisible(); }));
    EXPECT_EQ(root().templates().currentTemplate().findElement(textId)->toJson().value("content", std::string()),
        "Julie & Thomas");

    // An image picked in the image library: a photo imported from the
    // Pictures folder through the file dialog lands on the layout.
    const QString photoPath = world().scratch + QStringLiteral("/Pictures/Plage.png");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(photoPath).absolutePath()));
    ASSERT_TRUE(photo().save(photoPath));
    QWidget* imageTool = find(QStringLiteral("toolImage"));
    ASSERT_NE(imageTool, nullptr);
    if (imageTool->isEnabled()) {
        // The tools panel opens the image library; a photo imported there
        // from the Pictures folder through the file dialog is placed on the
        // layout and the library closes.
        world().dialogs->answerOpen({photoPath});
        click(imageTool);
        ASSERT_TRUE(waitFor([] { return shownOverlay<ImageLibraryModal>() != nullptr; })) << "no image library";
        screenshotInEveryLook(QStringLiteral("image-library"));
        click(find(QStringLiteral("image-library-import")));
        ASSERT_TRUE(waitFor([&layoutIds] { return currentIds().size() == layoutIds.size() + 3; })) << "no image placed";
        EXPECT_TRUE(waitFor([] { return shownOverlay<ImageLibraryModal>() == nullptr; })) << "the library stayed open";
    }
    if (currentIds().size() == layoutIds.size() + 2) {
        bypassed(QStringLiteral("image placed through TemplateModel::addImage (image library not on screen)"));
        ImageOptions image;
        image.src = ImageSource::make(dataUrl(photo()));
        image.originalWidth = 640;
        image.originalHeight = 427;
        ASSERT_TRUE(root().templates().addImage(image).has_value());
    }
    {
        const Element* image = root().templates().currentTemplate().findElement(currentIds().back());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->typeText(), "image");
        EXPECT_EQ(image->toJson().value("originalWidth", 0), 640);
    }
    ASSERT_EQ(currentIds().size(), layoutIds.size() + 3);
    const std::string imageId = currentIds().back();

    click(find(QStringLiteral("toolShape")));
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("shape-rectangle")) != nullptr; }));
    click(find(QStringLiteral("shape-rectangle")));
    ASSERT_EQ(currentIds().size(), layoutIds.size() + 4);
    screenshotInEveryLook(QStringLiteral("edited"));

    // Undo twice (the shape, the image) from the keyboard, redo once (the
    // image) from the toolbar when it is there.
    stage->setFocus();
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(currentIds().size(), layoutIds.size() + 2);
    if (QWidget* redo = find(QStringLiteral("toolbar-btn-redo")); redo && redo->isEnabled())
        click(redo);
    else
        key(Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(currentIds().size(), layoutIds.size() + 3);
    EXPECT_EQ(currentIds().back(), imageId);
    EXPECT_TRUE(root().openProject().isDirty());

    // Saved under a name the user types.
    QWidget* save = find(QStringLiteral("toolbar-btn-save"));
    if (save && save->isEnabled()) {
        click(save);
    } else {
        bypassed(QStringLiteral("save started through ProjectModel::saveProject (no save control on screen)"));
        root().openProject().saveProject();
    }
    ASSERT_TRUE(waitFor([] { return shownOverlay<PromptModal>() != nullptr; })) << "no name asked";
    PromptModal* prompt = shownOverlay<PromptModal>();
    prompt->field()->selectAll();
    QTest::keyClicks(prompt->field(), QStringLiteral("Mariage Julie"));
    screenshotInEveryLook(QStringLiteral("name"));
    click(prompt->confirmButton());
    ASSERT_TRUE(waitFor([] { return !root().openProject().isDirty() && root().openProject().currentFilePath(); }));

    Saved& s = saved();
    s.path = *root().openProject().currentFilePath();
    s.id = QString::fromStdString(root().openProject().currentProject()->metadata.value("id", std::string()));
    s.name = QStringLiteral("Mariage Julie");
    s.elementIds = currentIds();
    s.reference = layout->reference;
    s.libraryCount = 1;
    EXPECT_EQ(QFileInfo(s.path).absolutePath(), QDir(projectsDir()).absolutePath());
    EXPECT_TRUE(s.path.endsWith(QStringLiteral(".vlmo")));

    // The file validates and holds what the editor showed.
    s.bytes = readAll(s.path);
    ASSERT_FALSE(s.bytes.isEmpty());
    const ProjectFile file = lireFichierProjet(std::string_view(s.bytes.constData(), size_t(s.bytes.size())));
    EXPECT_EQ(elementIds(projectFileToTemplate(file)), s.elementIds);
    EXPECT_EQ(file.metadata.value("name", std::string()), "Mariage Julie");

    // Its row, its recent entry and its 400-pixel thumbnail.
    auto db = openDatabase();
    const auto row = db->selectOne(QStringLiteral("SELECT name, file_path, thumbnail_path, element_count, photo_zone_count "
                                                  "FROM projects WHERE id = ?"),
        {s.id});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text(u"name"), s.name);
    EXPECT_EQ(QFileInfo(row->text(u"file_path")).canonicalFilePath(), QFileInfo(s.path).canonicalFilePath());
    EXPECT_EQ(row->text(u"element_count").toInt(), int(s.elementIds.size()));
    EXPECT_EQ(row->text(u"photo_zone_count").toInt(), layout->photoCount + 1);
    EXPECT_EQ(db->selectValue(QStringLiteral("SELECT COUNT(*) FROM recent_files WHERE project_id = ?"), {s.id})->toText(),
        QStringLiteral("1"));
    ASSERT_TRUE(waitFor([&db, &s] {
        const auto thumb = db->selectValue(QStringLiteral("SELECT thumbnail_path FROM projects WHERE id = ?"), {s.id});
        return thumb && !thumb->isNull() && QFileInfo::exists(thumb->toText());
    })) << "no thumbnail";
    const QImage thumbnail(db->selectValue(QStringLiteral("SELECT thumbnail_path FROM projects WHERE id = ?"), {s.id})->toText());
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 400);
    EXPECT_EQ(world().dialogs->unanswered(), 0);
    screenshot(QStringLiteral("saved"));
}

// Back home, the project's card opens it again: same elements in the same
// order, nothing to save, the project's name on the window.
TEST(Library, ClosedAndOpenedAgainFromItsCard)
{
    const Saved& s = saved();
    ASSERT_FALSE(s.id.isEmpty()) << "needs the saved project";
    QPushButton* home = editorHomeButton();
    ASSERT_NE(home, nullptr);
    click(home);
    waitForHomeCards(1);
    EXPECT_TRUE(root().templates().currentTemplate().elements.empty());
    screenshot(QStringLiteral("home"));

    clickCardPart(s.id, ProjectCardDelegate::Part::Card);
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    ASSERT_TRUE(waitFor([&s] { return currentIds() == s.elementIds; }));
    EXPECT_FALSE(root().openProject().isDirty());
    EXPECT_TRUE(world().window->windowTitle().startsWith(s.name + QStringLiteral(" — Vellumo v")))
        << world().window->windowTitle().toStdString();
    // Opening wrote nothing.
    EXPECT_EQ(readAll(s.path), s.bytes);
    screenshot(QStringLiteral("reopened"));
}

// Exported as PNG from the file menu: the canvas's size at 300 dpi, the
// photo zones see-through, and the very pixels of a render of the saved file.
TEST(Library, ExportedAsPngLikeARenderOfTheSavedFile)
{
    const Saved& s = saved();
    ASSERT_FALSE(s.id.isEmpty()) << "needs the saved project";
    ASSERT_TRUE(waitFor([] { return screenAs<EditorPage>() != nullptr; }));
    QWidget* fileMenu = find(QStringLiteral("toolbar-btn-fichier"));
    if (!fileMenu)
        GTEST_SKIP() << "no file menu on screen in this build";
    // The user picks a file in a folder the save dialog shows, so one that exists.
    const QString folder = world().scratch + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/Mariage Julie.png");
    world().dialogs->answerSave(target);
    click(fileMenu);
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("toolbar-menu-export-png")) != nullptr; }));
    screenshotInEveryLook(QStringLiteral("menu"));
    click(find(QStringLiteral("toolbar-menu-export-png")));
    // Written whole or not at all: once it reads, it is all there.
    QImage exported;
    ASSERT_TRUE(waitFor([&target, &exported] { return exported.load(target); }, 60000)) << "nothing written";
    const Template document = projectFileToTemplate(lireFichierProjet(std::string_view(s.bytes.constData(), size_t(s.bytes.size()))));
    EXPECT_EQ(exported.width(), int(document.canvas.width()));
    EXPECT_EQ(exported.height(), int(document.canvas.height()));
    EXPECT_NEAR(exported.dotsPerMeterX(), 11811, 2) << "not 300 dpi";
    EXPECT_NEAR(exported.dotsPerMeterY(), 11811, 2);
    // The zones are windows: where nothing of the layout lies over them, the
    // sheet is see-through (the image added above may hide a whole zone).
    int seeThroughZones = 0;
    for (const Element& e : document.elements) {
        if (e.typeText() != "photo_zone")
            continue;
        const QRect zone = QRectF(e.x(), e.y(), e.width(), e.height()).toRect().intersected(exported.rect());
        bool seeThrough = false;
        for (int y = zone.top(); y <= zone.bottom() && !seeThrough; y += 4)
            for (int x = zone.left(); x <= zone.right() && !seeThrough; x += 4)
                seeThrough = qAlpha(exported.pixel(x, y)) == 0;
        seeThroughZones += seeThrough;
    }
    EXPECT_GE(seeThroughZones, 1) << "no zone is see-through";
    const QImage rendered = renderLayoutImage(document, RenderOptions()).convertToFormat(QImage::Format_ARGB32);
    const QImage got = exported.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(rendered.size(), got.size());
    int differing = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            differing += got.pixel(x, y) != rendered.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels differ from a render of the saved file";
    EXPECT_FALSE(root().openProject().isDirty());
}

// "Décliner…" from the saved design: a 5x7 layout and a portrait screen each
// open as a new project, saved beside the design, which stays as it was; then
// one starting layout per group in 5x7, plus the two screens, land in the
// library at once, each tagged with the design's series.
TEST(Library, DeclinedToA5x7LayoutAScreenAndOneLayoutPerGroup)
{
    Saved& s = saved();
    ASSERT_FALSE(s.id.isEmpty()) << "needs the saved project";
    reopenFromCard(s);
    auto db = openDatabase();
    const auto rowOf = [&db](const QString& path) {
        return db->selectOne(QStringLiteral("SELECT id, name, canvas_width, canvas_height, content_type, tags "
                                            "FROM projects WHERE file_path = ?"),
            {QFileInfo(path).absoluteFilePath()});
    };

    // One layout, in the 5x7 print format.
    DuplicateFormatModal* dialog = openDuplicateFormat();
    ASSERT_NE(dialog, nullptr) << "Décliner… opened nothing";
    screenshotInEveryLook(QStringLiteral("dialog"));
    chooseOutputFormat(*dialog, QStringLiteral("5x7"));
    QPushButton* card = dialog->card(s.reference);
    ASSERT_NE(card, nullptr) << s.reference;
    const DuplicateTarget layoutChoice = dialog->plan().layoutTarget(s.reference, std::string("5x7"));
    ASSERT_EQ(layoutChoice.entry.format, "5x7");
    scrollIntoView(card);
    click(card);
    ASSERT_TRUE(waitFor([] { return shownOverlay<DuplicateFormatModal>() == nullptr; })) << "the dialog stayed";
    ASSERT_TRUE(waitFor([&layoutChoice] {
        const Canvas& c = root().templates().currentTemplate().canvas;
        return int(c.width()) == layoutChoice.entry.width && int(c.height()) == layoutChoice.entry.height;
    })) << "no 5x7 project opened";
    EXPECT_FALSE(root().openProject().currentFilePath().has_value()) << "the copy took the design's file";
    const QString layoutName = s.name + QStringLiteral(" — ") + QString::fromStdString(s.reference) + QStringLiteral("@5x7");
    EXPECT_EQ(QString::fromStdString(root().templates().currentTemplate().name), layoutName);
    screenshotInEveryLook(QStringLiteral("layout"));
    const QString layoutPath = saveUnderProposedName();
    ASSERT_FALSE(layoutPath.isEmpty());
    {
        const ProjectFile file = readProject(layoutPath);
        EXPECT_EQ(file.metadata.value("name", std::string()), layoutName.toStdString());
        EXPECT_NE(QString::fromStdString(file.metadata.value("id", std::string())), s.id);
        const auto row = rowOf(layoutPath);
        ASSERT_TRUE(row.has_value()) << "no row for " << layoutPath.toStdString();
        EXPECT_EQ(row->text(u"name"), layoutName);
        EXPECT_EQ(row->text(u"canvas_width").toInt(), layoutChoice.entry.width);
        EXPECT_EQ(row->text(u"canvas_height").toInt(), layoutChoice.entry.height);
    }
    EXPECT_EQ(readAll(s.path), s.bytes) << "the design's file changed";
    s.libraryCount += 1;

    // One portrait screen: the background and ornaments, no zones, no texts.
    reopenFromCard(s);
    dialog = openDuplicateFormat();
    ASSERT_NE(dialog, nullptr);
    QPushButton* portrait = dialog->screenCard(1);
    ASSERT_NE(portrait, nullptr);
    scrollIntoView(portrait);
    click(portrait);
    ASSERT_TRUE(waitFor([] {
        const Template& t = root().templates().currentTemplate();
        return int(t.canvas.width()) == 1080 && int(t.canvas.height()) == 1920;
    })) << "no portrait screen opened";
    const Template screen = root().templates().currentTemplate();
    EXPECT_EQ(screen.contentType, ContentType::Screen);
    for (const Element& e : screen.elements)
        EXPECT_TRUE(e.typeText() != "photo_zone" && e.typeText() != "text") << e.typeText();
    screenshotInEveryLook(QStringLiteral("screen"));
    const QString screenPath = saveUnderProposedName();
    ASSERT_FALSE(screenPath.isEmpty());
    {
        const auto row = rowOf(screenPath);
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->text(u"canvas_width").toInt(), 1080);
        EXPECT_EQ(row->text(u"canvas_height").toInt(), 1920);
        EXPECT_TRUE(row->text(u"name").startsWith(s.name + QStringLiteral(" — "))) << row->text(u"name").toStdString();
    }
    s.libraryCount += 1;

    // One starting layout per group in 5x7, and both screens, straight into
    // the library under the design's series.
    reopenFromCard(s);
    dialog = openDuplicateFormat();
    ASSERT_NE(dialog, nullptr);
    chooseOutputFormat(*dialog, QStringLiteral("5x7"));
    ASSERT_NE(dialog->perGroupBatchButton(), nullptr);
    const std::vector<DuplicateTarget> batch = dialog->plan().perGroupBatch(
        std::string("5x7"), [](const char* key) { return I18n::t(QString::fromLatin1(key)); });
    ASSERT_GT(batch.size(), 2u);
    scrollIntoView(dialog->perGroupBatchButton());
    click(dialog->perGroupBatchButton());
    ASSERT_TRUE(waitFor([] { return shownOverlay<ConfirmModal>() != nullptr; })) << "the batch was not confirmed first";
    screenshotInEveryLook(QStringLiteral("batch-confirm"));
    click(shownOverlay<ConfirmModal>()->confirmButton());
    const QString doneOk = I18n::t(QStringLiteral("duplicateFormat.batchDoneOk"));
    ASSERT_TRUE(waitFor([&doneOk] {
        ConfirmModal* done = shownOverlay<ConfirmModal>();
        return done && done->cancelButton() && done->cancelButton()->text().contains(doneOk);
    }, 60000)) << "the batch did not end";
    screenshotInEveryLook(QStringLiteral("batch-done"));
    click(shownOverlay<ConfirmModal>()->cancelButton());

    const std::string series = tagTpl(s.name).toStdString();
    std::multiset<std::pair<int, int>> planned;
    for (const DuplicateTarget& t : batch)
        planned.insert(t.kind == DuplicateTarget::Kind::Layout ? std::pair(t.entry.width, t.entry.height)
                                                               : std::pair(int(t.width), int(t.height)));
    std::multiset<std::pair<int, int>> made;
    for (const SqlRow& row : db->select(QStringLiteral("SELECT file_path, canvas_width, canvas_height FROM projects "
                                                          "WHERE tags LIKE ?"),
             {QStringLiteral("%") + QString::fromStdString(series) + QStringLiteral("%")})) {
        const QString path = row.text(u"file_path");
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFileInfo::exists(path));
        const ProjectFile file = readProject(path);
        const std::vector<std::string> tags = tagsOf(file);
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags.front(), series);
        EXPECT_TRUE(std::any_of(tags.begin(), tags.end(), [](const std::string& t) { return t.rfind("_grp:", 0) == 0; }));
        EXPECT_EQ(int(file.canvas.width()), row.text(u"canvas_width").toInt());
        made.insert({row.text(u"canvas_width").toInt(), row.text(u"canvas_height").toInt()});
    }
    EXPECT_EQ(made, planned);
    EXPECT_TRUE(planned.count({1080, 1920}) == 1 && planned.count({1920, 1080}) == 1);
    EXPECT_FALSE(root().openProject().isDirty()) << "the batch touched the open design";
    EXPECT_EQ(readAll(s.path), s.bytes);
    s.libraryCount += int(batch.size());
    click(editorHomeButton());
    waitForHomeCards(s.libraryCount);
    screenshotInEveryLook(QStringLiteral("home"));
}

// Sent to the trash from its card, then restored from the trash: the file
// leaves the projects folder and comes back byte for byte, and the home
// list, the trash list and the rows agree at each step.
TEST(Library, TrashedThenRestored)
{
    const Saved& s = saved();
    ASSERT_FALSE(s.id.isEmpty()) << "needs the saved project";
    if (screenAs<EditorPage>())
        click(editorHomeButton());
    waitForHomeCards(s.libraryCount);
    const QString fileName = QFileInfo(s.path).fileName();

    clickCardPart(s.id, ProjectCardDelegate::Part::Menu);
    ASSERT_TRUE(waitFor([] { return find(QStringLiteral("home-menu-delete")) != nullptr; }));
    click(find(QStringLiteral("home-menu-delete")));
    ASSERT_TRUE(waitFor([] { return shownOverlay<ConfirmModal>() != nullptr; }));
    screenshotInEveryLook(QStringLiteral("confirm"));
    click(shownOverlay<ConfirmModal>()->confirmButton());
    waitForHomeCards(s.libraryCount - 1);

    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(s.path); }));
    const QString trashed = QDir(trashDir()).filePath(fileName);
    ASSERT_TRUE(QFileInfo::exists(trashed)) << trashed.toStdString();
    EXPECT_EQ(readAll(trashed), s.bytes);
    auto db = openDatabase();
    const auto rowPath = [&db, &s] {
        return QFileInfo(db->selectValue(QStringLiteral("SELECT file_path FROM projects WHERE id = ?"), {s.id})->toText())
            .absoluteFilePath();
    };
    EXPECT_EQ(rowPath(), QFileInfo(trashed).absoluteFilePath());

    click(screenAs<HomePage>()->trashButton());
    TrashView* trash = nullptr;
    ASSERT_TRUE(waitFor([&trash] { return (trash = qobject_cast<TrashView*>(screenAs<HomePage>()->trashView())) && trash->isVisible(); }));
    ASSERT_TRUE(waitFor([trash] { return trash->entries().size() == 1; }));
    EXPECT_EQ(trash->entries().front().id, s.id);
    screenshotInEveryLook(QStringLiteral("trash"));

    click(trash->list()->viewport(), trash->partRect(0, TrashRowDelegate::Part::Restore).center());
    ASSERT_TRUE(waitFor([trash] { return trash->entries().empty(); }));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(s.path); }));
    EXPECT_FALSE(QFileInfo::exists(trashed));
    EXPECT_EQ(readAll(s.path), s.bytes);
    EXPECT_EQ(rowPath(), QFileInfo(s.path).absoluteFilePath());
    if (trash->closeButton() && trash->closeButton()->isVisible())
        click(trash->closeButton());
    waitForHomeCards(s.libraryCount);
    screenshot(QStringLiteral("restored"));
}

// Published from the editor to an event of the live engine in two capture
// modes: one mask a mode, each with the layout's zones and, for the plain
// photo mode, its cut keys; the file and its row say "published" with the
// event and the masks. Published again with "update": the new masks replace
// the old ones on the event.
TEST(Library, PublishedInTwoModesThenUpdated)
{
    Saved& s = saved();
    ASSERT_FALSE(s.id.isEmpty()) << "needs the saved project";
    reopenFromCard(s);
    test::FakeLiveEngine& engine = world().peers->engine;
    const QString event = QStringLiteral("ev-julie");
    engine.addEvent({{"id", event.toStdString()}, {"name", "Mariage Julie & Thomas"}, {"status", "active"},
        {"event_code", "482913"}, {"client", "Domaine des Tilleuls"}});
    const Template document = root().templates().currentTemplate();
    const auto zones = std::count_if(document.elements.begin(), document.elements.end(),
        [](const Element& e) { return e.typeText() == "photo_zone"; });
    ASSERT_LE(zones, 2) << "the layout suits one mode only";
    const std::vector<QString> modes = {QStringLiteral("photo_no_ai"), QStringLiteral("photo_ia")};
    ASSERT_TRUE(publishWired()) << "the editor's publish button is missing or disabled";

    // A 4x6 sheet cut in two at the print, each half with its own photos
    // (not a copy of the other, so the zones stay whole and both modes take
    // them): the plain photo masks tell the engine so.
    auto* twoCut = find<QCheckBox>(QStringLiteral("canvasTwoCut"));
    ASSERT_NE(twoCut, nullptr);
    scrollIntoView(twoCut);
    if (!twoCut->isChecked())
        click(twoCut);
    ASSERT_TRUE(waitFor([] { return root().templates().currentTemplate().canvas.twoCutEnabled(); }));
    QCheckBox* mirror = nullptr;
    // Shown, and showing what the sheet holds, once the panel caught up.
    ASSERT_TRUE(waitFor([&mirror] {
        mirror = find<QCheckBox>(QStringLiteral("canvasTwoCutMirror"));
        return mirror && mirror->isChecked() == root().templates().currentTemplate().canvas.twoCutMirror().value_or(false);
    }));
    // On its box: the row is wider than the box and its words.
    if (mirror->isChecked())
        click(mirror, QPoint(mirror->height() / 2, mirror->height() / 2));
    ASSERT_TRUE(waitFor([] { return root().templates().currentTemplate().canvas.twoCutMirror() == false; }));
    click(find(QStringLiteral("toolbar-btn-save")));
    ASSERT_TRUE(waitFor([] { return !root().openProject().isDirty(); })) << "not saved";

    PublishDialog* dialog = openPublishDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->step(), PublishDialog::Step::Events);
    screenshotInEveryLook(QStringLiteral("events"));
    pickEventAndModes(*dialog, event, modes);
    screenshotInEveryLook(QStringLiteral("modes"));
    click(dialogButton(*dialog, QStringLiteral("pd-publish")));
    ASSERT_TRUE(waitFor([dialog] { return dialog->step() == PublishDialog::Step::Results; }, 60000));
    EXPECT_TRUE(waitFor([] {
        auto* heading = find<QLabel>(QStringLiteral("pd-result-heading"));
        return heading && heading->text() == I18n::t(QStringLiteral("publish.result.allSuccess"));
    })) << resultRows(*dialog).join(QLatin1Char('|')).toStdString();
    screenshotInEveryLook(QStringLiteral("results"));

    const QList<test::FakeLiveEngine::Upload> uploads = engine.uploads();
    ASSERT_EQ(uploads.size(), 2);
    for (const auto& upload : uploads) {
        const QString mode = upload.query.queryItemValue(QStringLiteral("capture_mode"));
        SCOPED_TRACE(mode.toStdString());
        EXPECT_TRUE(upload.multipartValid);
        EXPECT_EQ(upload.query.queryItemValue(QStringLiteral("source_project_id")), s.id);
        const bool plainPhoto = mode == QLatin1String("photo_no_ai");
        EXPECT_EQ(upload.query.queryItemValue(QStringLiteral("cut_type")), plainPhoto ? QStringLiteral("cut_2inch") : QString())
            << upload.rawQuery.toStdString();
        EXPECT_EQ(upload.query.queryItemValue(QStringLiteral("cut_capture_mode")), plainPhoto ? QStringLiteral("dissociated") : QString())
            << upload.rawQuery.toStdString();
        const auto zonesPart = std::find_if(upload.parts.begin(), upload.parts.end(),
            [](const test::FakeLiveEngine::Part& p) { return p.name == "zones"; });
        ASSERT_NE(zonesPart, upload.parts.end()) << "no zones sent";
        const Json sent = Json::parse(zonesPart->content.toStdString());
        const Json* list = sent.is_array() ? &sent : jsonFind(sent, "zones");
        ASSERT_TRUE(list && list->is_array()) << zonesPart->content.toStdString();
        EXPECT_EQ(qsizetype(list->size()), zones);
    }
    std::map<std::string, std::string> first;
    for (const auto& mask : engine.masks(event))
        first[mask.mode.toStdString()] = mask.id.toStdString();
    ASSERT_EQ(first.size(), 2u);

    // The file and the row say where it went.
    const auto publishedAs = [&s](const std::map<std::string, std::string>& masks) {
        const ProjectFile file = readProject(s.path);
        const Json* ids = jsonFind(file.metadata, "lastPublishedMaskIds");
        if (file.metadata.value("status", std::string()) != "published" || !ids || !ids->is_object())
            return false;
        for (const auto& [mode, id] : masks)
            if (ids->value(mode, std::string()) != id)
                return false;
        return file.metadata.value("lastPublishedEventId", std::string()) == "ev-julie";
    };
    ASSERT_TRUE(waitFor([&] { return publishedAs(first); })) << readAll(s.path).left(2000).toStdString();
    auto db = openDatabase();
    const auto row = db->selectOne(
        QStringLiteral("SELECT status, last_published_event_id, published_at FROM projects WHERE id = ?"), {s.id});
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->text(u"status"), QStringLiteral("published"));
    EXPECT_EQ(row->text(u"last_published_event_id"), event);
    EXPECT_FALSE(row->text(u"published_at").isEmpty());
    click(dialogButton(*dialog, QStringLiteral("pd-close")));
    ASSERT_TRUE(waitFor([] { return shownOverlay<PublishDialog>() == nullptr; }));

    // Again, replacing what this project put on the event.
    dialog = openPublishDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedEventId(), event) << "the last event is not offered first";
    pickEventAndModes(*dialog, event, modes);
    click(dialogButton(*dialog, QStringLiteral("pd-publish")));
    ASSERT_TRUE(waitFor([dialog] { return dialog->step() == PublishDialog::Step::ConfirmUpdate; }))
        << "the masks already there were not offered for replacing";
    screenshotInEveryLook(QStringLiteral("replace"));
    click(dialogButton(*dialog, QStringLiteral("pd-update")));
    ASSERT_TRUE(waitFor([dialog] { return dialog->step() == PublishDialog::Step::Results; }, 60000));
    std::map<std::string, std::string> second;
    for (const auto& mask : engine.masks(event))
        second[mask.mode.toStdString()] = mask.id.toStdString();
    ASSERT_EQ(second.size(), 2u) << "old masks left on the event";
    for (const auto& [mode, id] : first)
        EXPECT_NE(second[mode], id) << mode << " was not replaced";
    EXPECT_TRUE(waitFor([&] { return publishedAs(second); }));
    EXPECT_EQ(engine.uploads().size(), 4);
    click(dialogButton(*dialog, QStringLiteral("pd-close")));
    ASSERT_TRUE(waitFor([] { return shownOverlay<PublishDialog>() == nullptr; }));
    s.bytes = readAll(s.path);
}

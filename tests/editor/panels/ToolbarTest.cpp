/*
 * Tests drive a Toolbar built over an EditorDocument and fake project, gallery, publishing and
 * launcher models. Every outside service (PNG render and save, status writes, clock, adaptation
 * library) is a fixture lambda that records its call and returns a future the test chooses. A test
 * changes a fake's state or swaps an answer lambda, calls settle() so queued work and finished
 * futures are delivered, then reads buttons, toasts, telemetry events and recorded calls. A second
 * fixture calls adaptGroup directly, with its own adaptation services, to check how a group of
 * adaptations counts, skips and stops. make() must run again whenever a test needs another
 * template, because it rebuilds both the document and the toolbar.
 */
#include "config/ServiceError.h"
#include "controls/StatusBadge.h"
#include "editor/panels/Toolbar.h"
#include "editor/panels/ToolbarProject.h"
#include "ToolbarFakes.h"
#include "core/Futures.h"
#include "kit/ConfirmModal.h"
#include "kit/Toast.h"
#include "kit/ToastSlot.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "support/EditorDocument.h"
#include "support/LogCapture.h"
#include "support/TelemetryLog.h"
#include "support/WindowFixture.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>

namespace vellumo::test {
namespace {

// Builds an adaptation choice of kind "ecran" with the given size. The label is read as UTF-8 so
// accented labels such as "Carré" arrive intact in the names built from it.
AdaptationChoice screenChoice(const char* label, double w, double h)
{
    AdaptationChoice c;
    c.kind = QStringLiteral("ecran");
    c.label = QString::fromUtf8(label);
    c.width = w;
    c.height = h;
    return c;
}

// Shorthand for a photo_zone element record, passing 1 and any extra fields straight to
// elementRecord; tests use it to give a template zones, which the preview buttons depend on.
Json photoZone(const char* id, const Json& extra = Json::object())
{
    return elementRecord(id, "photo_zone", 1, extra);
}

// Gives each test a toolbar inside the fixture window, with recording services and answers that
// succeed unless a test replaces them.
class ToolbarTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // At 1500 px the AI button keeps its full label; the AI button test shows that 1400 px
        // already shortens it to the icon.
        window->resize(1500, 700);
        make(makeTemplate(Json::parse(R"({"width":1200,"height":1800})"), {}));
    }
    void TearDown() override
    {
        // The toolbar goes first because it observes the document's model and history; settle()
        // then lets deferred deletions run before the window fixture is torn down.
        toolbar.reset();
        doc.reset();
        settle();
        WindowFixture::TearDown();
    }

    void make(Template document)
    {
        // The old toolbar is destroyed before the document it observes is replaced, so no toolbar
        // ever sees a freed model.
        toolbar.reset();
        doc = std::make_unique<EditorDocument>(std::move(document));
        ToolbarServices services;
        // Each render stores its options for the export test to inspect. The answer comes from
        // renderAnswer at call time, so a test can swap it between exports without rebuilding the
        // toolbar.
        services.png.render = [this](const Template&, const RenderOptions& options) {
            renderOptions = options;
            return renderAnswer();
        };
        services.png.savePng = [this](const QByteArray&, const QString& name) {
            savedAs << name;
            return saveAnswer();
        };
        // Each status write is recorded as "id status", for example "p1 published", with its extra
        // fields kept apart so a test can read single keys such as lastPublishedMaskIds.
        services.ecrireStatut = [this](const QString& id, ProjectStatus status, const Json& fields) {
            statuses << id + QLatin1Char(' ') + QString::fromLatin1(toString(status).data());
            statusFields.push_back(fields);
            return statusAnswer();
        };
        // A fixed clock lets the publication test compare lastPublishedAt exactly.
        services.now = [] { return QStringLiteral("2026-06-12T20:00:00.000Z"); };
        // Loading a built-in layout always fails, so any "gabarit" choice must end in the error
        // toast the adaptation test looks for.
        services.adaptation.loadLayout = [](const TemplateCatalogEntry&) {
            return failedFuture<ProjectFile>(std::runtime_error("[templateCatalogService] Template introuvable"));
        };
        // Saving fails for any name ending in "Borne". A group of HD, Borne and Carré therefore
        // leaves exactly two library entries and a count of 2.
        services.adaptation.enregistrerDansLaBibliotheque = [this](const ProjectFile& file) -> QFuture<QString> {
            const QString name = QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
            if (name.endsWith(QStringLiteral("Borne")))
                return failedFuture<QString>(std::runtime_error("disk full"));
            library << name;
            return readyFuture(name);
        };
        services.adaptation.makeThumbnail = [](const Template&) { return readyFuture(QByteArray("png")); };
        services.adaptation.storeThumbnail = [](const QString&, const QByteArray&) { return readyFuture(); };
        toolbar = std::make_unique<Toolbar>(
            ToolbarModels {doc->model, doc->history, project, galerie, launchers, publishing}, services, true, page);
        page->layout()->addWidget(toolbar.get());
        toolbar->show();
        settle();
    }

    // Looks a toolbar control up by its object name; the name strings here are the ones the
    // toolbar gives its buttons.
    QPushButton* button(const char* name) const { return toolbar->button(QString::fromLatin1(name)); }
    // The "class" property holds space-separated style classes. Only whole words match, so
    // "toolbar-btn-publish" would not match "toolbar-btn-publish--highlighted".
    static bool hasClass(QWidget* w, const char* cls)
    {
        return w->property("class").toString().split(QLatin1Char(' ')).contains(QString::fromLatin1(cls));
    }
    // Returns the text of the first visible toast in the window, or an empty string when none is
    // showing.
    QString toastText() const
    {
        const auto toasts = window->findChildren<Toast*>();
        for (Toast* t : toasts)
            if (t->isVisible())
                return t->messageText();
        return {};
    }

    FakeProject project;
    GalerieNouveauProjetModel galerie;
    FakePublishState publishing;
    ToolbarLaunchers launchers;
    TelemetryLog telemetry;
    std::unique_ptr<EditorDocument> doc;
    std::unique_ptr<Toolbar> toolbar;
    // Stays empty until a render runs, so the export test reads it only after a confirmed export.
    std::optional<RenderOptions> renderOptions;
    // The default answers succeed: a render gives bytes, the save reports it wrote the file, and
    // the status write finishes at once.
    std::function<QFuture<QByteArray>()> renderAnswer = [] { return readyFuture(QByteArray("png")); };
    std::function<QFuture<bool>()> saveAnswer = [] { return readyFuture(true); };
    std::function<QFuture<void>()> statusAnswer = [] { return readyFuture(); };
    QStringList savedAs;
    QStringList library;
    QStringList statuses;
    std::vector<Json> statusFields;
};

// Each row sets dirty, project and file state, then checks save, title, badge, duplicate entry and
// renaming. A saved project with a file disables save. With no project, the title falls back to
// "Vellumo" and duplicating is enabled only once the document is edited. The bullet is a suffix on
// the save label and a prefix on the title.
TEST_F(ToolbarTest, SaveTitleAndDuplicateFollowTheProjectState)
{
    struct Case
    {
        const char* what;
        bool dirty;
        bool hasProject;
        bool hasFile;
        bool saveEnabled;
        const char* saveText;
        const char* title;
        bool duplicateEnabled;
    };
    const Case cases[] = {
        {"dirty", true, true, true, true, "Sauvegarder •", "• Gala", true},
        {"saved", false, true, true, false, "Sauvegarder", "Gala", true},
        {"new, never saved", false, true, false, true, "Sauvegarder", "Gala", true},
        {"no project", false, false, false, true, "Sauvegarder", "Vellumo", false},
        {"no project, edited", true, false, false, true, "Sauvegarder •", "• Vellumo", true},
    };
    for (const Case& c : cases) {
        // set takes the dirty flag, the optional project, then whether a file is on disk.
        project.set(c.dirty, c.hasProject ? std::optional(projectNamed("p1", "Gala")) : std::nullopt, c.hasFile);
        QPushButton* save = button("toolbar-btn-save");
        EXPECT_EQ(save->isEnabled(), c.saveEnabled) << c.what;
        EXPECT_EQ(save->text(), QString::fromUtf8(c.saveText)) << c.what;
        EXPECT_EQ(hasClass(save, "toolbar-btn-dirty"), c.dirty) << c.what;
        EXPECT_EQ(toolbar->titleText(), QString::fromUtf8(c.title)) << c.what;
        // isVisibleTo measures visibility relative to the toolbar, so the result does not depend
        // on whether the window itself is shown.
        EXPECT_EQ(toolbar->statusBadge()->isVisibleTo(toolbar.get()), c.hasProject) << c.what;
        toolbar->openFileMenu();
        EXPECT_EQ(button("toolbar-menu-duplicate")->isEnabled(), c.duplicateEnabled) << c.what;
        toolbar->closeFileMenu();
        // The title is renamed only with a project.
        toolbar->startRename();
        EXPECT_EQ(toolbar->isRenaming(), c.hasProject) << c.what;
        // Escape leaves rename mode, so the next row starts clean; the final check shows that no
        // row's Escape ever produced a rename call.
        QTest::keyClick(toolbar->renameField(), Qt::Key_Escape);
    }
    EXPECT_TRUE(project.calls.filter(QStringLiteral("rename")).isEmpty());
}

// While the title lacks room its text is shortened; once the layout gives the room back, the full
// text with the dirty bullet returns.
TEST_F(ToolbarTest, TheTitleIsShortenedOnlyWhileItLacksRoom)
{
    const std::string named = "Mariage de Claire et Julien";
    const QString name = QString::fromStdString(named);
    project.set(false, projectNamed("p1", named), true);
    QPushButton* title = button("toolbar-title");
    ASSERT_TRUE(title);
    // The bar's other controls take the room for a moment, then give it back
    // while the bar keeps its size.
    title->resize(60, title->height());
    // Turning the project dirty while the button is 60 px wide makes the toolbar rebuild the title
    // text under the narrow width, which is why it cannot yet equal the full text.
    project.set(true, projectNamed("p1", named), true);
    EXPECT_NE(title->text(), QStringLiteral("• ") + name);
    toolbar->layout()->invalidate();
    settle();
    // The restored width must exceed the full text's advance by more than 16 px, so the full text
    // is shown because it fits, not by chance.
    EXPECT_GT(title->width(), title->fontMetrics().horizontalAdvance(QStringLiteral("• ") + name) + 16);
    EXPECT_EQ(title->text(), QStringLiteral("• ") + name);
}

// Rows cover layout, screen and video content with and without zones and publishing. The preview
// buttons follow whether the template has zones. The AI button is hidden only for video. A screen
// shows publish disabled with a tooltip explaining why. A pending deep link shows, enables and
// highlights publish even while publishing is off, and its tooltip names the target.
TEST_F(ToolbarTest, ContentTypeZonesAndPublishingShapeTheBar)
{
    struct Case
    {
        const char* what;
        ContentType type;
        bool zones;
        bool liveOn;
        bool pending;
        const char* chipClass;
        bool aiShown;
        bool publishShown;
        bool publishEnabled;
        bool highlighted;
        const char* publishTip;
    };
    const Case cases[] = {
        {"layout, publishing on", ContentType::Layout, true, true, false, "toolbar-context-chip--layout", true, true,
            true, false, ""},
        {"layout, publishing off", ContentType::Layout, false, false, false, "toolbar-context-chip--layout", true,
            false, true, false, ""},
        {"deep link while off", ContentType::Layout, true, false, true, "toolbar-context-chip--layout", true, true,
            true, true, "Publier vers Gala du 12"},
        {"screen", ContentType::Screen, false, true, false, "toolbar-context-chip--screen", true, true, false, false,
            "Publication des écrans à venir"},
        {"video", ContentType::Video, true, true, false, "toolbar-context-chip--video", false, true, true, false, ""},
    };
    // A registered publish launcher is needed before the button can be enabled; the dialog test
    // shows it disabled without one.
    launchers.registerPublish([](QWidget*, PublishDialogRequest) { return nullptr; });
    for (const Case& c : cases) {
        Template t = makeTemplate(Json::parse(R"({"width":1200,"height":1800})"),
            c.zones ? std::vector<Json> {photoZone("z")} : std::vector<Json> {});
        t.contentType = c.type;
        // Content type lives in the template, so each row rebuilds the toolbar through make().
        make(std::move(t));
        // The second argument is the name of a pending publish target; it becomes the tooltip
        // text.
        publishing.set(c.liveOn, c.pending ? std::optional(QStringLiteral("Gala du 12")) : std::nullopt);
        EXPECT_TRUE(hasClass(toolbar->chip(), c.chipClass)) << c.what;
        EXPECT_EQ(button("toolbar-btn-fondia")->isVisibleTo(toolbar.get()), c.aiShown) << c.what;
        EXPECT_EQ(button("toolbar-btn-previews")->isVisibleTo(toolbar.get()), c.zones) << c.what;
        EXPECT_EQ(button("toolbar-btn-fill-previews")->isVisibleTo(toolbar.get()), c.zones) << c.what;
        QPushButton* publish = button("toolbar-btn-publish");
        EXPECT_EQ(publish->isVisibleTo(toolbar.get()), c.publishShown) << c.what;
        if (c.publishShown) {
            EXPECT_EQ(publish->isEnabled(), c.publishEnabled) << c.what;
            EXPECT_EQ(hasClass(publish, "toolbar-btn-publish--highlighted"), c.highlighted) << c.what;
            EXPECT_EQ(publish->toolTip(), QString::fromUtf8(c.publishTip)) << c.what;
        }
    }
}

// The label reads generate or regenerate according to the genereParIA flag on the "fond" image,
// and drops to the icon alone at 1400 px. The tooltip never shortens.
TEST_F(ToolbarTest, TheAiButtonNamesARegenerationAndShortensOnNarrowWindows)
{
    struct Case
    {
        bool generated;
        int windowWidth;
        const char* text;
        const char* tip;
    };
    const Case cases[] = {
        {false, 1500, "✨ Générer par IA", "Générer le fond par IA"},
        {false, 1400, "✨", "Générer le fond par IA"},
        {true, 1500, "✨ Régénérer par IA", "Régénérer le fond par IA"},
    };
    for (const Case& c : cases) {
        make(makeTemplate(Json::parse(R"({"width":1200,"height":1800})"),
            {elementRecord("fond", "image", 1, Json {{"genereParIA", c.generated}})}));
        // The resize comes after make so the new toolbar reacts to it; settle() lets the layout
        // pass run before the label is read.
        window->resize(c.windowWidth, 700);
        settle();
        EXPECT_EQ(button("toolbar-btn-fondia")->text(), QString::fromUtf8(c.text)) << c.windowWidth;
        EXPECT_EQ(button("toolbar-btn-fondia")->toolTip(), QString::fromUtf8(c.tip));
    }
}

// With no launcher registered, every control that opens a dialog starts disabled. Registering a
// launcher later enables its control without rebuilding the toolbar, and a registered settings
// widget takes the place of the default button.
TEST_F(ToolbarTest, DialogControlsWaitForTheirDialogs)
{
    make(makeTemplate(Json::parse(R"({"width":1200,"height":1800})"), {photoZone("z")}));
    EXPECT_FALSE(button("toolbar-btn-publish")->isEnabled());
    EXPECT_FALSE(button("toolbar-btn-fondia")->isEnabled());
    EXPECT_FALSE(button("toolbar-btn-fill-previews")->isEnabled());
    EXPECT_FALSE(button("toolbar-btn-settings")->isEnabled());
    toolbar->openFileMenu();
    EXPECT_FALSE(button("toolbar-menu-new")->isEnabled());
    EXPECT_FALSE(button("toolbar-menu-duplicate-format")->isEnabled());
    toolbar->closeFileMenu();

    int fills = 0;
    // The launcher returns no dialog; the counter alone shows the click reached it exactly once.
    launchers.registerFillPreviews([&](QWidget*, FillPreviewsRequest) {
        ++fills;
        return nullptr;
    });
    launchers.registerSettingsButton([](QWidget* parent) {
        auto* b = new QPushButton(QStringLiteral("⚙"), parent);
        b->setObjectName(QStringLiteral("bouton-reglages"));
        return b;
    });
    ASSERT_TRUE(button("toolbar-btn-fill-previews")->isEnabled());
    QTest::mouseClick(button("toolbar-btn-fill-previews"), Qt::LeftButton);
    EXPECT_EQ(fills, 1);
    // The widget made by the launcher is now in the toolbar and the default settings button is
    // gone from its children.
    EXPECT_NE(toolbar->findChild<QPushButton*>(QStringLiteral("bouton-reglages")), nullptr);
    EXPECT_EQ(toolbar->findChild<QPushButton*>(QStringLiteral("toolbar-btn-settings")), nullptr);

    // A later registration replaces the button the bar holds.
    launchers.registerSettingsButton([](QWidget* parent) {
        auto* b = new QPushButton(QStringLiteral("⚙"), parent);
        b->setObjectName(QStringLiteral("bouton-reglages-2"));
        return b;
    });
    EXPECT_NE(toolbar->findChild<QPushButton*>(QStringLiteral("bouton-reglages-2")), nullptr);
    EXPECT_EQ(toolbar->findChild<QPushButton*>(QStringLiteral("bouton-reglages")), nullptr);
}

// The menu opens 4 px below the button's bottom edge, at least FILE_MENU_MIN_WIDTH wide, with 7
// entries split by 2 separators, and marks its button expanded. It then closes three ways: Escape,
// a click elsewhere in the window, and choosing an entry, which also runs that entry.
TEST_F(ToolbarTest, TheFileMenuUnfoldsBelowItsButtonAndClosesEveryWay)
{
    QPushButton* fileButton = button("toolbar-btn-fichier");
    QTest::mouseClick(fileButton, Qt::LeftButton);
    ASSERT_TRUE(toolbar->isFileMenuOpen());
    QFrame* menu = toolbar->fileMenu();
    EXPECT_GE(menu->width(), Toolbar::FILE_MENU_MIN_WIDTH);
    EXPECT_EQ(menu->mapToGlobal(QPoint(0, 0)).y(), fileButton->mapToGlobal(QPoint(0, fileButton->height())).y() + 4);
    EXPECT_EQ(menu->findChildren<QPushButton*>().size(), 7);
    EXPECT_EQ(menu->findChildren<QFrame*>(QStringLiteral("toolbar-fichier-menu__sep")).size(), 2);
    EXPECT_TRUE(fileButton->property("expanded").toBool());

    QTest::keyClick(fileButton, Qt::Key_Escape);
    EXPECT_FALSE(toolbar->isFileMenuOpen());

    toolbar->openFileMenu();
    // The page button sits outside the toolbar, so this click lands outside the menu.
    clickAt(pageButton->mapTo(window.get(), QPoint(5, 5)));
    EXPECT_FALSE(toolbar->isFileMenuOpen());

    toolbar->openFileMenu();
    QTest::mouseClick(button("toolbar-menu-import"), Qt::LeftButton);
    EXPECT_FALSE(toolbar->isFileMenuOpen());
    EXPECT_EQ(project.calls, QStringList {QStringLiteral("importProject")});
}

// Element a is hidden itself, b sits in the hidden folder f and c is visible, so the warning
// counts 2. Cancelling records no telemetry and writes nothing. Confirming exports under the
// default name used when there is no project, rendering with tolerated fonts and transparent photo
// zones.
TEST_F(ToolbarTest, HiddenLayersAreAnnouncedBeforeTheExport)
{
    // One hidden element and one in a hidden folder.
    make(makeTemplate(Json::parse(R"({"width":100,"height":100})"),
        {elementRecord("a", "shape", 1, Json {{"hidden", true}}), elementRecord("b", "shape", 2, Json {{"folderId", "f"}}),
            elementRecord("c", "shape", 3)},
        std::vector<Json> {Json {{"id", "f"}, {"name", "F"}, {"hidden", true}}}));
    toolbar->requestPngExport();
    ConfirmModal* ask = toolbar->openConfirm();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->findChild<QLabel*>()->parentWidget()->findChildren<QLabel*>().size() > 0);
    bool sawCount = false;
    // The label starts with the count and goes on with more text, so only the prefix is matched.
    for (QLabel* l : ask->findChildren<QLabel*>())
        sawCount |= l->text().startsWith(QStringLiteral("2 calque(s) masqué(s)"));
    EXPECT_TRUE(sawCount);
    QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(telemetry.events().isEmpty());
    EXPECT_TRUE(savedAs.isEmpty());

    toolbar->requestPngExport();
    QTest::mouseClick(toolbar->openConfirm()->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(savedAs, QStringList {QStringLiteral("template-export.png")});
    EXPECT_EQ(renderOptions->polices, PolitiquePolices::Tolerer);
    EXPECT_EQ(renderOptions->photoZoneStyle, PhotoZoneStyle::Transparent);
}

// Each row swaps the render and save answers and checks the telemetry sequence, the toast and the
// failure log. A written file adds done and composition events. A save that answers false, meaning
// cancelled, leaves only the attempt and no toast. A render failure reports E_RENDER, and a font
// failure names the font. Write failures report E_WRITE, and each ServiceError kind picks its own
// message while a plain error gets the generic one.
TEST_F(ToolbarTest, PngExportOutcomesReachTelemetryAndTheUser)
{
    // The slash in the project name becomes an underscore in the file name, giving "Gala
    // 12_06.png".
    project.set(false, projectNamed("p1", "Gala 12/06"), true);
    struct Case
    {
        const char* what;
        std::function<QFuture<QByteArray>()> render;
        std::function<QFuture<bool>()> save;
        QStringList events;
        const char* toast;
    };
    const QString attempt = QStringLiteral(R"(export.attempt {"type":"png"})");
    const Case cases[] = {
        {"written", [] { return readyFuture(QByteArray("png")); }, [] { return readyFuture(true); },
            {attempt, QStringLiteral(R"(export.done {"type":"png","content_type":"layout"})"),
                QStringLiteral("project.composition")},
            ""},
        {"cancelled", [] { return readyFuture(QByteArray("png")); }, [] { return readyFuture(false); }, {attempt}, ""},
        {"render fails", [] { return failedFuture<QByteArray>(RenderError("Failed to create blob")); },
            [] { return readyFuture(true); },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_RENDER","export_type":"png"})")},
            "L’export PNG a échoué. Réessayez."},
        {"font missing", [] { return failedFuture<QByteArray>(ErreurPoliceDuRendu(QStringLiteral("Pacifico"))); },
            [] { return readyFuture(true); },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_RENDER","export_type":"png"})")},
            "Pacifico"},
        {"write refused", [] { return readyFuture(QByteArray("png")); },
            [] { return failedFuture<bool>(std::runtime_error("forbidden path: /x")); },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_WRITE","export_type":"png"})")},
            "L’export PNG a échoué. Réessayez."},
        // A write that failed names the cause the user can act on.
        {"disk full", [] { return readyFuture(QByteArray("png")); },
            [] {
                return failedFuture<bool>(ServiceError(ServiceError::Kind::DiskFull,
                    QStringLiteral("cannot write /media/clef/Gala.png.tmp: No space left on device")));
            },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_WRITE","export_type":"png"})")},
            "L'export PNG a échoué : le disque est plein. Libérez de la place, ou choisissez un autre disque."},
        {"read-only disk", [] { return readyFuture(QByteArray("png")); },
            [] {
                return failedFuture<bool>(ServiceError(ServiceError::Kind::ReadOnly,
                    QStringLiteral("cannot write /media/clef/Gala.png.tmp: Read-only file system")));
            },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_WRITE","export_type":"png"})")},
            "L'export PNG a échoué : le disque est en lecture seule. Choisissez un autre disque."},
        {"folder refused", [] { return readyFuture(QByteArray("png")); },
            [] {
                return failedFuture<bool>(ServiceError(ServiceError::Kind::AccessDenied,
                    QStringLiteral("cannot write /srv/partage/Gala.png.tmp: Permission denied")));
            },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_WRITE","export_type":"png"})")},
            "L'export PNG a échoué : le système refuse l'écriture dans ce dossier. Choisissez un autre dossier."},
    };
    for (const Case& c : cases) {
        telemetry.clear();
        savedAs.clear();
        renderAnswer = c.render;
        saveAnswer = c.save;
        // The capture is scoped to one row, so it counts only that row's "Export failed:" lines.
        LogCapture log;
        toolbar->requestPngExport();
        settle();
        QStringList events = telemetry.events();
        // The composition event carries a payload not fixed here, so only its name is compared.
        for (QString& e : events)
            if (e.startsWith(QStringLiteral("project.composition")))
                e = QStringLiteral("project.composition");
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_TRUE(toastText().contains(QString::fromUtf8(c.toast))) << c.what;
        // An empty toast string means success or cancel, and then no failure line may be logged.
        EXPECT_EQ(log.count(QStringLiteral("Export failed:")), *c.toast ? 1 : 0) << c.what;
        // A failed render never reaches savePng, so the saved name is checked only for the other
        // rows; savedAs is cleared at the start of each row.
        if (std::string(c.what) != "render fails" && std::string(c.what) != "font missing") {
            EXPECT_EQ(savedAs, QStringList {QStringLiteral("Gala 12_06.png")}) << c.what;
        }
        // Clearing the slot hides this row's toast so the next row's toastText cannot return a
        // stale message.
        if (auto* slot = toolbar->findChild<ToastSlot*>())
            slot->clear();
    }
}

// The project file export runs from the file menu. A true answer records done, false records only
// the attempt, and an exception records E_EXPORT.
TEST_F(ToolbarTest, ProjectFileExportRecordsItsOutcome)
{
    struct Case
    {
        std::function<QFuture<bool>()> answer;
        QStringList events;
    };
    const QString attempt = QStringLiteral(R"(export.attempt {"type":"vlmo"})");
    const Case cases[] = {
        {[] { return readyFuture(true); }, {attempt, QStringLiteral(R"(export.done {"type":"vlmo","content_type":"layout"})")}},
        {[] { return readyFuture(false); }, {attempt}},
        {[] { return failedFuture<bool>(std::runtime_error("disk full")); },
            {attempt, QStringLiteral(R"(error.handled {"op":"export","code":"E_EXPORT","export_type":"vlmo"})")}},
    };
    for (const Case& c : cases) {
        telemetry.clear();
        project.exportAnswer = c.answer;
        toolbar->openFileMenu();
        QTest::mouseClick(button("toolbar-menu-export-vlmo"), Qt::LeftButton);
        settle();
        EXPECT_EQ(telemetry.events(), c.events);
    }
}

// Starting a rename fills the field with the current name and selects it all. Return commits once:
// moving focus away afterwards must not commit a second time. Escape followed by focus loss
// commits nothing and leaves rename mode.
TEST_F(ToolbarTest, RenameCommitsOnceAndEscapeKeepsTheName)
{
    project.set(false, projectNamed("p1", "Gala"), true);
    toolbar->startRename();
    ASSERT_TRUE(toolbar->isRenaming());
    EXPECT_EQ(toolbar->renameField()->text(), QStringLiteral("Gala"));
    EXPECT_EQ(toolbar->renameField()->selectedText(), QStringLiteral("Gala"));
    toolbar->renameField()->setText(QStringLiteral("Gala du soir"));
    QTest::keyClick(toolbar->renameField(), Qt::Key_Return);
    // Focus leaving the field would also commit, so this step checks that Return and the following
    // focus loss together give a single rename.
    pageField->setFocus();
    settle();
    EXPECT_EQ(project.calls, QStringList {QStringLiteral("rename Gala du soir")});

    project.calls.clear();
    toolbar->startRename();
    toolbar->renameField()->setText(QStringLiteral("Autre"));
    QTest::keyClick(toolbar->renameField(), Qt::Key_Escape);
    pageField->setFocus();
    settle();
    EXPECT_TRUE(project.calls.isEmpty());
    EXPECT_FALSE(toolbar->isRenaming());

    // Leaving the field commits as Enter does.
    toolbar->startRename();
    toolbar->renameField()->setText(QStringLiteral("Par le flou"));
    pageField->setFocus();
    settle();
    EXPECT_EQ(project.calls, QStringList {QStringLiteral("rename Par le flou")});
}

// The onPublished callback captured from the request marks the project that was current when
// publish was requested. The status write carries the mask id per capture mode, and one metadata
// update carries status, publication time and the list of events sent. When the current project is
// no longer that project, only its status is written; with no project nothing is written but
// metadata is still updated once.
TEST_F(ToolbarTest, APublicationMarksOnlyTheProjectItWasMadeFor)
{
    std::function<void(const Publication&)> report;
    launchers.registerPublish([&](QWidget*, PublishDialogRequest request) {
        report = request.onPublished;
        return nullptr;
    });
    const Publication publication {QStringLiteral("ev1"), QStringLiteral("Gala du 12"), QStringLiteral("m1"),
        {{CaptureMode::PhotoNoAi, QStringLiteral("m1")}}};

    project.set(false, projectNamed("p1", "Gala"), true);
    toolbar->requestPublish();
    ASSERT_TRUE(report);
    report(publication);
    settle();
    EXPECT_EQ(statuses, QStringList {QStringLiteral("p1 published")});
    ASSERT_EQ(project.metadataUpdates.size(), 1u);
    const Json& m = project.metadataUpdates[0];
    EXPECT_EQ(jsonStringOr(m, "status", ""), "published");
    EXPECT_EQ(jsonStringOr(m, "lastPublishedAt", ""), "2026-06-12T20:00:00.000Z");
    EXPECT_EQ(m.at("evenementsEnvoyes").dump(), R"([{"id":"ev1","nom":"Gala du 12"}])");
    EXPECT_EQ(statusFields[0].at("lastPublishedMaskIds").dump(), R"({"photo_no_ai":"m1"})");

    // Another project opened while the dialog stayed open: its file is the
    // published one's, its metadata untouched.
    statuses.clear();
    project.metadataUpdates.clear();
    project.set(false, projectNamed("p2", "Autre"), true);
    // The callback still targets p1, the project current when the request was made, and leaves
    // p2's metadata untouched.
    report(publication);
    settle();
    EXPECT_EQ(statuses, QStringList {QStringLiteral("p1 published")});
    EXPECT_TRUE(project.metadataUpdates.empty());

    // Without a project: nothing written, the document's metadata follows.
    project.set(false, std::nullopt, false);
    statuses.clear();
    // Clearing the callback lets the next assertion prove that a new publish request was issued.
    report = nullptr;
    toolbar->requestPublish();
    ASSERT_TRUE(report);
    report(publication);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(project.metadataUpdates.size(), 1u);

    // A toolbar gone before the report is not reached.
    toolbar.reset();
    report(publication);
    EXPECT_EQ(project.metadataUpdates.size(), 1u);
}

// Opening a project flagged to publish on load opens the publish dialog exactly once and clears
// the flag.
TEST_F(ToolbarTest, OpeningWithAPublishRequestRunsItOnce)
{
    int opened = 0;
    launchers.registerPublish([&](QWidget*, PublishDialogRequest) {
        ++opened;
        return nullptr;
    });
    project.set(false, projectNamed("p1", "Gala"), true);
    project.setOpenPublishOnLoad(true);
    settle();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(project.publishOnLoad);
}

// A status chosen in the badge is written first; the project's metadata changes only once that
// write finishes, and a failed write leaves it as it was.
TEST_F(ToolbarTest, StatusChosenInTheBadgeIsWrittenThenShown)
{
    project.set(false, projectNamed("p1", "Gala"), true);
    // The promise is shared with the answer lambda so the test decides when the write finishes;
    // start() keeps the future running until finish().
    auto pending = std::make_shared<QPromise<void>>();
    pending->start();
    statusAnswer = [pending] { return pending->future(); };
    toolbar->statusBadge()->props().onStatusChange(ProjectStatus::Validated);
    settle();
    EXPECT_EQ(statuses, QStringList {QStringLiteral("p1 validated")});
    EXPECT_TRUE(project.metadataUpdates.empty());
    pending->finish();
    settle();
    ASSERT_EQ(project.metadataUpdates.size(), 1u);
    EXPECT_EQ(project.metadataUpdates[0].dump(), R"({"status":"validated"})");

    // A failed write changes nothing.
    statusAnswer = [] { return failedFuture<void>(std::runtime_error("locked")); };
    toolbar->statusBadge()->props().onStatusChange(ProjectStatus::Draft);
    settle();
    EXPECT_EQ(project.metadataUpdates.size(), 1u);
}

// Confirming the gallery's after-creation request keeps the gallery open, opens the AI dialog
// exactly once and consumes the request, so it cannot fire again.
TEST_F(ToolbarTest, AnAiRequestAfterCreationOpensTheDialogOnce)
{
    int shown = 0;
    launchers.registerFondIA([&](QWidget*, FondIARequest) {
        ++shown;
        return nullptr;
    });
    const int token = galerie.demanderApresCreation();
    galerie.confirmerDemande(token);
    settle();
    EXPECT_TRUE(galerie.ouverte());
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(galerie.demandeApresCreation().has_value());
}

// A single screen choice opens a new project named after the current one plus the choice label. A
// built-in layout that fails to load ends in a toast. A batch asks for confirmation, then a second
// modal reports how many members were created; confirming that one closes the project.
TEST_F(ToolbarTest, AdaptingOpensANewProjectOrSaysWhyNotAndAGroupEndsWithItsCount)
{
    std::function<void(const AdaptationChoice&)> choose;
    std::function<void(const std::vector<AdaptationChoice>&)> batch;
    launchers.registerDuplicateFormat([&](QWidget*, DuplicateFormatRequest request) {
        choose = request.onChoose;
        batch = request.onBatch;
        return nullptr;
    });
    project.set(false, projectNamed("p1", "Gala — 4x6"), true);
    // Reopening the dialog through the menu refreshes the captured callbacks before each step.
    auto open = [&] {
        toolbar->openFileMenu();
        QTest::mouseClick(button("toolbar-menu-duplicate-format"), Qt::LeftButton);
        ASSERT_TRUE(choose && batch);
    };

    open();
    choose(screenChoice("HD", 1920, 1080));
    // The adaptation runs off the interface thread, so the test polls for the call instead of
    // relying on settle().
    EXPECT_TRUE(QTest::qWaitFor([&] { return !project.calls.isEmpty(); }, 5000));   // adapted off the interface thread
    EXPECT_EQ(project.calls, QStringList {QStringLiteral("newProjectFromTemplate Gala — 4x6 — HD")});

    // A built-in layout that cannot be loaded: said, not silently dropped.
    open();
    AdaptationChoice layout;
    layout.kind = QStringLiteral("gabarit");
    layout.label = QStringLiteral("A4");
    choose(layout);
    settle();
    EXPECT_TRUE(toastText().contains(QStringLiteral("La déclinaison n'a pas pu être créée")));

    open();
    batch({screenChoice("HD", 1920, 1080), screenChoice("Borne", 1080, 1920), screenChoice("Carré", 1080, 1080)});
    settle();
    ConfirmModal* ask = toolbar->openConfirm();
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
    // The result modal replaces the question, so the wait is for a different, visible modal.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ConfirmModal* done = toolbar->openConfirm();
        return done && done != ask && done->isVisible();
    }, 5000));
    settle();
    bool counted = false;
    for (QLabel* l : toolbar->openConfirm()->findChildren<QLabel*>())
        counted |= l->text() == QStringLiteral("2 masques créés dans vos projets.");
    EXPECT_TRUE(counted);
    // Library names use the series base "Gala" rather than the full "Gala — 4x6". Borne is missing
    // because the fixture's save refuses it.
    EXPECT_EQ(library, (QStringList {QStringLiteral("Gala — HD"), QStringLiteral("Gala — Carré")}));
    project.calls.clear();
    QTest::mouseClick(toolbar->openConfirm()->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(project.calls, QStringList {QStringLiteral("closeProject")});
}

// Calls adaptGroup directly with services that record saved names, their tags and stored
// thumbnails. failingName makes one save fail and fontMissing makes every thumbnail render fail.
class GroupAdaptationTest : public WindowFixture
{
protected:
    AdaptationServices services()
    {
        AdaptationServices s;
        s.enregistrerDansLaBibliotheque = [this](const ProjectFile& file) -> QFuture<QString> {
            const QString name = QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
            if (name == failingName)
                return failedFuture<QString>(std::runtime_error("disk full"));
            saved << name;
            tags.push_back(file.metadata.at("tags").dump());
            // A saved member's library path is its name plus ".vlmo".
            return readyFuture(name + QStringLiteral(".vlmo"));
        };
        s.makeThumbnail = [this](const Template&) -> QFuture<QByteArray> {
            if (fontMissing)
                return failedFuture<QByteArray>(ErreurPoliceDuRendu(QStringLiteral("Pacifico")));
            return readyFuture(QByteArray("png"));
        };
        s.storeThumbnail = [this](const QString&, const QByteArray&) {
            ++thumbnails;
            return readyFuture();
        };
        return s;
    }

    GroupAdaptationResult run(const std::vector<AdaptationChoice>& choices)
    {
        // The context object exists only inside run; run waits for the future to finish before
        // returning, so the context outlives the work.
        QObject context;
        QFuture<GroupAdaptationResult> f = adaptGroup(
            makeTemplate(Json::parse(R"({"width":1200,"height":1800})"), {}), QStringLiteral("Gala — 4x6"), choices,
            services(), &context);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
        return f.result();
    }

    QString failingName;
    bool fontMissing = false;
    QStringList saved;
    std::vector<std::string> tags;
    int thumbnails = 0;
};

// In the first run the Borne save fails: that member is skipped and logged, and the other two are
// created. In the second run the thumbnail font is missing: the first member is saved without its
// thumbnail, the run stops, and the font message names the font and that count.
TEST_F(GroupAdaptationTest, AFailedMemberIsSkippedAndAMissingFontStopsTheRun)
{
    const std::vector<AdaptationChoice> three = {
        screenChoice("HD", 1920, 1080), screenChoice("Borne", 1080, 1920), screenChoice("Carré", 1080, 1080)};
    failingName = QStringLiteral("Gala — Borne");
    LogCapture log;
    const GroupAdaptationResult skipped = run(three);
    EXPECT_EQ(skipped.created, 2);
    EXPECT_EQ(skipped.withoutThumbnail, 0);
    EXPECT_FALSE(skipped.fontMessage);
    EXPECT_EQ(saved, (QStringList {QStringLiteral("Gala — HD"), QStringLiteral("Gala — Carré")}));
    // The first saved member is tagged with its template base and with its group, here screen.
    EXPECT_EQ(tags[0], R"(["_tpl:Gala","_grp:screen"])");
    EXPECT_EQ(log.count(QStringLiteral("[Toolbar] Génération de point de départ échouée pour Borne")), 1);

    saved.clear();
    failingName.clear();
    fontMissing = true;
    const GroupAdaptationResult stopped = run(three);
    EXPECT_EQ(stopped.created, 0);
    EXPECT_EQ(stopped.withoutThumbnail, 1);
    ASSERT_TRUE(stopped.fontMessage);
    EXPECT_TRUE(stopped.fontMessage->text().contains(QStringLiteral("Pacifico")));
    EXPECT_TRUE(stopped.fontMessage->text().contains(QStringLiteral("Membres créés sans vignette : 1.")));
    // The first member is in the library, without its thumbnail.
    EXPECT_EQ(saved, QStringList {QStringLiteral("Gala — HD")});
    // The counter is not reset between runs: both stores come from the first run, so the second
    // run stored none.
    EXPECT_EQ(thumbnails, 2);
}

// seriesBase trims and cuts at the first em dash, so " Gala — 4x6 — bis " gives "Gala" and a name
// without a dash is unchanged. pngExportName falls back to a fixed name without a project and
// turns backslash, colon and slash each into an underscore.
TEST(SeriesBase, CutsAtTheFirstDash)
{
    EXPECT_EQ(seriesBase(QStringLiteral(" Gala — 4x6 — bis ")), QStringLiteral("Gala"));
    EXPECT_EQ(seriesBase(QStringLiteral("Gala")), QStringLiteral("Gala"));
    EXPECT_EQ(pngExportName(std::nullopt), QStringLiteral("template-export.png"));
    EXPECT_EQ(pngExportName(projectNamed("p", "a\\b:c/d")), QStringLiteral("a_b_c_d.png"));
}

} // namespace
} // namespace vellumo::test

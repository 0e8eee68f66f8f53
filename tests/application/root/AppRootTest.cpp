// The page root in a window of its own: the start table, the start effect
// with and without the settings database, the language taken from the
// settings, navigation between the screens and what survives it, the preview
// switch across starts and the notices fed from other threads.

#include "support/Translations.h"
#include "application/root/AppRoot.h"

#include "aibackground/ui/FondIADialog.h"
#include "config/CapabilitySet.h"
#include "core/Futures.h"
#include "core/WorkerPools.h"
#include "core/Ids.h"
#include "database/LocalDatabase.h"
#include "database/SettingKeys.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/ZoomModel.h"
#include "editor/page/EditorPage.h"
#include "editor/state/HistoryModel.h"
#include "telemetry/TelemetryConsent.h"
#include "kit/OverlayHost.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/ConfirmModal.h"
#include "kit/HubNotice.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "kit/NoticeSignals.h"
#include "kit/Toast.h"
#include "kit/ToastSlot.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "application/root/PreviewVisibilityModel.h"
#include "application/settings/DialogueReglages.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryModule.h"
#include "home/HomeLibraryModel.h"
#include "home/HomePage.h"
#include "imaging/ImageCache.h"
#include "projects/ProjectService.h"
#include "projects/StoreFolders.h"
#include "projects/ui/RepatriationList.h"
#include "projects/ui/RepatriationModal.h"
#include "projects/ui/TrashView.h"
#include "home/ProjectCardListModel.h"
#include "home/ApercuGrandModal.h"
#include "controls/FontsModal.h"
#include "controls/SharePreviewModal.h"
#include "controls/ShortcutsModal.h"
#include "document/Patch.h"
#include "document/ProjectFile.h"
#include "application/root/InitialDocument.h"
#include "library/ui/ImageLibraryModal.h"
#include "live/ui/ImportMasqueAEditer.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "projects/open/ProjectModel.h"
#include "projects/open/WindowTitle.h"
#include "live/LiveEngineSetting.h"
#include "platform/DeepLinkService.h"
#include "shell/NativeShell.h"
#include "fonts/FontLibrary.h"
#include "fonts/FontLibraryService.h"
#include "platform/AssetFiles.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/HttpClient.h"
#include "platform/LocalStorage.h"
#include "platform/PlatformPaths.h"
#include "render/DuotoneTexture.h"
#include "render/PngExport.h"
#include "render/Renderer.h"
#include "support/LogCapture.h"
#include "RootTestSupport.h"
#include "support/SaveDialogFake.h"
#include "support/StaleTexts.h"
#include "support/ScratchRoot.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMutex>
#include <QPointer>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QBuffer>
#include <QTest>
#include <QToolButton>

#include <future>
#include <thread>

using namespace vellumo;
using vellumo::test::LogCapture;
using vellumo::test::ScratchRootTest;
using vellumo::test::shownOverlay;

namespace {

using test::LIMIT_MS;

// Sees every event the program records.
class TelemetrySpy : public TelemetryRecorder
{
public:
    // Installs itself as the program's recorder for its own lifetime, so a spy sees the events
    // recorded from construction to destruction.
    TelemetrySpy() { installTelemetryRecorder(this); }
    ~TelemetrySpy() override { installTelemetryRecorder(nullptr); }

    // Can be called from worker threads as well as the GUI thread, so appends are serialised by
    // the mutex. The payload is moved in, not copied.
    void record(const QString& type, Json payload) override
    {
        QMutexLocker lock(&m_mutex);
        m_events.push_back({type, std::move(payload)});
    }
    // The payloads of the events of `type`, in order.
    std::vector<Json> of(const QString& type) const
    {
        // Locks as well, so reading while workers still record gives a consistent snapshot.
        // Matching payloads are returned as copies, in recording order.
        QMutexLocker lock(&m_mutex);
        std::vector<Json> found;
        for (const auto& [t, payload] : m_events) {
            if (t == type)
                found.push_back(payload);
        }
        return found;
    }

private:
    // Mutable so that the const lookup can lock it.
    mutable QMutex m_mutex;
    std::vector<std::pair<QString, Json>> m_events;
};

// Built from the default configuration on first use, then shared by every test in the process
// through the same pointer.
std::shared_ptr<const CapabilitySet> production()
{
    static const auto set = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    return set;
}

class AppRootTest : public ScratchRootTest
{
protected:
    // Every test starts with French in the page's local storage, so French texts match unless a
    // test stores another language. The HTTP client is built from the production capability set.
    void SetUp() override
    {
        LocalStorage(LocalStorage::defaultPath()).setItem(QString::fromLatin1(I18n::STORAGE_KEY), QStringLiteral("fr"));
        http = std::make_unique<HttpClient>(production());
    }

    // Unmounts first, so the window and root are gone before the language is reset. The shared
    // translations object outlives each test, so its language is set back to French for the next
    // one.
    void TearDown() override
    {
        unmount();
        test::translations().changeLanguage(QStringLiteral("fr"));
    }

    // Mounts the root in a new window "main", as the program does.
    AppRoot* mount()
    {
        // Matches the program's window: object name "main" and a fixed size, so layout-dependent
        // checks such as card pixels read the same across runs.
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->resize(1000, 700);
        AppRoot::Environment environment;
        // The dialogs' picks join the file scope the program writes through.
        environment.services.fileSystem = std::make_shared<FileSystemService>(production(),
            saving ? saving->grants : std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
        if (saving)
            environment.services.dialogs = saving->dialogs;
        environment.services.http = http.get();
        environment.services.assetFiles =
            std::make_shared<AssetFiles>(ConfigRecord::defaults(), PlatformPaths::scopeVariables());
        // Font loading, telemetry installation and warm-up are switched off, so the start fetches
        // no fonts and a test's TelemetrySpy is not displaced.
        environment.loadGoogleFonts = false;
        environment.installTelemetry = false;
        environment.warmUp = false;
        // The root becomes the window's central widget and is owned by it. The window is shown
        // only after mounting, as the program does.
        root = AppRoot::mount(*window, std::move(environment));
        window->show();
        return root;
    }

    // Waits for the start effect's end.
    void startAndSettle()
    {
        // Mounts only when no test mounted its own root first, so tests with a custom environment
        // can call this after mounting.
        if (!root)
            mount();
        // Fails the test if the start effect does not end within LIMIT_MS. processEvents then lets
        // work posted by the last step run before assertions.
        ASSERT_TRUE(QTest::qWaitFor([this] { return root->startEffectEnded(); }, LIMIT_MS));
        QCoreApplication::processEvents();
    }

    void unmount()
    {
        // Destroying the window destroys the root with it, so the raw pointer is cleared at once.
        // Deferred deletes are then sent, so objects released with deleteLater are gone before the
        // next case or TearDown.
        window.reset();
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Three rounds, because a deletion can post further events or deleteLater calls. One round
    // would leave those for later.
    static void flushDeletes()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A settings database that already holds `language`.
    static void storeLanguage(const QString& language)
    {
        // Opens the database at its default path and runs its startup so the settings table exists
        // before the write. It closes when it leaves scope, before the root opens it.
        LocalDatabase database;
        database.runStartup();
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_LANGUAGE), language));
    }

    // The environment holds only a raw pointer to this client. TearDown unmounts before fixture
    // members are destroyed, so the client outlives the root.
    std::unique_ptr<HttpClient> http;
    // The native dialogs and the files they grant, when a test gives them.
    std::shared_ptr<vellumo::test::SaveServices> saving;
    // Owns the mounted root. `root` is valid only while this window lives.
    std::unique_ptr<QMainWindow> window;
    AppRoot* root = nullptr;
};

// Mounts without showing the window, so the first trace shows what runs synchronously inside
// mount().
TEST_F(AppRootTest, StartsInTheOrderOfThePageTree)
{
    QStringList heard;
    window = std::make_unique<QMainWindow>();
    AppRoot::Environment environment;
    environment.services.fileSystem = std::make_shared<FileSystemService>(
        production(), std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    environment.loadGoogleFonts = false;
    environment.installTelemetry = false;
    environment.warmUp = false;
    // Collects the steps as they run, to compare with the root's own record.
    environment.trace = [&heard](const QString& step) { heard << step; };
    root = AppRoot::mount(*window, std::move(environment));

    // Before the event loop runs, only what must precede the first frame.
    const QStringList beforeShow = {"translations", "theme", "windowsFaceTwins", "renderTextTranslator"};
    EXPECT_EQ(root->start().trace(), beforeShow);
    // The "screen" step is not in the first batch, so no screen exists before the event loop runs.
    EXPECT_EQ(root->pageSwitch().screen(), nullptr);

    window->show();
    // `root` is already set, so this only waits for the start effect and does not mount again.
    startAndSettle();
    const QStringList expected = beforeShow
        + QStringList{"googleFonts", "updateBanner", "deepLinkListener", "frameNotices", "screen", "repatriation",
              "telemetryConsent", "openProject", "telemetryStart", "navigation", "fontLibrary", "requiredUpdate",
              "updateCheck", "startEffect"};
    EXPECT_EQ(root->start().trace(), expected);
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(root->start().emptyPlaces(), QStringList());
    EXPECT_NE(qobject_cast<HomePage*>(root->pageSwitch().screen()), nullptr);
    QStringList notices;
    // Only direct children of the page switch count, so notices inside a screen are not mixed in.
    // They are listed in child order.
    for (const HubNotice* notice : root->pageSwitch().findChildren<HubNotice*>(QString(), Qt::FindDirectChildrenOnly))
        notices << notice->objectName();
    EXPECT_EQ(notices, (QStringList{"FontSubstitutedNotice", "FondUnavailableNotice"}));
    EXPECT_EQ(window->centralWidget(), root);
    EXPECT_FALSE(window->windowIcon().isNull());
}

// Each case holds the language in local storage at mount (local), the language stored in the
// database (setting), and what should show before and after the start. For "en" with "xx", the
// unknown setting is ignored with one warning and English stays.
TEST_F(AppRootTest, TheStoredLanguageSettingReplacesTheDetectedOneOnceTheDatabaseIsUp)
{
    struct Case
    {
        QString local;
        QString setting;
        QString shownFirst;
        QString shownAfter;
        QString firstDocumentName;
        bool warned;
    };
    const Case cases[] = {
        {"en", "de", "en", "de", "New project", false},
        {"en", "xx", "en", "en", "New project", true},
        {"de", "fr", "de", "fr", "Neues Projekt", false},
        {"it", "it", "it", "it", "Nuovo progetto", false},
    };
    // Each case writes into its own scratch root, made before the database and storage are
    // written, so nothing carries from one case to the next.
    for (const Case& c : cases) {
        SCOPED_TRACE((c.local + " / " + c.setting).toStdString());
        test::ScratchRoot scratchOfCase;
        storeLanguage(c.setting);
        LocalStorage(LocalStorage::defaultPath()).setItem(QString::fromLatin1(I18n::STORAGE_KEY), c.local);
        LogCapture log;

        mount();
        // Before the start effect, the language detected from local storage is shown. The stored
        // setting replaces it only once the database is up.
        EXPECT_EQ(test::translations().language(), c.shownFirst);
        startAndSettle();
        EXPECT_EQ(test::translations().language(), c.shownAfter);
        // The language finally chosen is written back to local storage as well.
        EXPECT_EQ(root->localStorage().getItem(QString::fromLatin1(I18n::STORAGE_KEY)), c.shownAfter);
        // The initial document is named while the detected language still shows. For "en" then
        // "de", the document is "New project" although German is shown afterwards.
        EXPECT_EQ(QString::fromStdString(root->history().current().name), c.firstDocumentName);
        // The database reports its initialisation once per case, including the case whose stored
        // language is unknown.
        EXPECT_EQ(log.count(QStringLiteral("[Vellumo] Base de données initialisée")), 1);
        EXPECT_EQ(log.count(QStringLiteral("[Vellumo] Langue enregistrée inconnue, ignorée : ") + c.setting),
            c.warned ? 1 : 0);
        // Each case unmounts its root, so the next case mounts fresh in its own scratch root.
        unmount();
    }
}

// Checked right after mount, without the start effect, so the initial document exists as soon as
// the root does.
TEST_F(AppRootTest, TheInitialDocumentIsAnEmptyWhiteCanvas)
{
    mount();
    const Template& document = root->history().current();
    EXPECT_EQ(document.name, "Nouveau projet");
    EXPECT_EQ(document.canvas.width(), 1200);
    EXPECT_EQ(document.canvas.height(), 1800);
    EXPECT_EQ(document.canvas.backgroundColor(), std::optional<std::string>("#ffffff"));
    EXPECT_TRUE(document.elements.empty());
    EXPECT_TRUE(isSafeId(document.id));
    // 36 characters is the textual length of a UUID with hyphens.
    EXPECT_EQ(document.id.size(), 36u);
    // Creating the initial document is not an undoable step.
    EXPECT_FALSE(root->history().canUndo());
}

TEST_F(AppRootTest, WithoutItsDatabaseThePageStartsOnTheHomeScreenAndSaysSoOnce)
{
    // A directory is created where the database file would go, so the database cannot open while
    // the rest of the start proceeds.
    ASSERT_TRUE(QDir().mkpath(LocalDatabase::defaultPath()));
    // Installed before the start, so the error recorded during it is seen.
    TelemetrySpy telemetry;
    LocalStorage(LocalStorage::defaultPath()).setItem(QString::fromLatin1(I18n::STORAGE_KEY), QStringLiteral("en"));
    LogCapture log;

    startAndSettle();
    EXPECT_NE(qobject_cast<HomePage*>(root->pageSwitch().screen()), nullptr);
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo] Démarrage sans base des réglages :")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo] Base de données initialisée")), 0);
    // The home screen's listing cannot reach the library either and may say
    // so on its own; the settings database is reported once.
    std::vector<Json> reported;
    // Filtered on the code, because the home listing may report its own failure to reach the
    // library.
    for (const Json& event : telemetry.of(QStringLiteral("error.handled")))
        if (event.value("code", std::string()) == "E_BASE_REGLAGES")
            reported.push_back(event);
    ASSERT_EQ(reported.size(), 1u);
    // The payload must be exactly these two fields, with nothing added.
    EXPECT_EQ(reported[0], (Json{{"op", "load"}, {"code", "E_BASE_REGLAGES"}}));
    // The language stays the detected one and the live engine keeps its default.
    EXPECT_EQ(test::translations().language(), QStringLiteral("en"));
    // Without a readable settings database, the live engine keeps its default of active.
    EXPECT_TRUE(root->liveEngine().moteurLiveActif());
    // Without a stored answer the usage question is asked again.
    ASSERT_TRUE(QTest::qWaitFor([this] { return shownOverlay<TelemetryConsent>(root) != nullptr; }, LIMIT_MS));
}

// Stores telemetry as enabled in its own scope, so the database is closed before the root opens
// it.
TEST_F(AppRootTest, SessionStartTellsWhatTheReindexRepairedWithoutWaitingForTheLimit)
{
    {
        LocalDatabase database;
        database.runStartup();
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_TELEMETRY_ENABLED), QStringLiteral("true")));
    }
    window = std::make_unique<QMainWindow>();
    window->setObjectName(QStringLiteral("main"));
    window->resize(1000, 700);
    // Starts from the quiet environment and turns only telemetry installation back on.
    AppRoot::Environment environment = vellumo::test::quietRootEnvironment();
    environment.installTelemetry = true;
    // Far beyond the test's patience: the event must come from the facts.
    environment.telemetryFactsLimitMs = 3600000;
    root = AppRoot::mount(*window, std::move(environment));
    window->show();
    startAndSettle();
    // No update check runs here: its fact comes from the test.
    setUpdateCheckResult(QStringLiteral("aucune-maj"));
    const QString events = QDir(PlatformPaths::appData()).filePath(QStringLiteral("telemetry/events.jsonl"));
    std::optional<Json> start;
    // The events file is re-read on each poll. Lines are parsed without exceptions, so an empty or
    // partly written line is skipped instead of throwing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(events);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const Json event = Json::parse(line.toStdString(), nullptr, false);
                // When several session.start lines are present, the last one read is kept.
                if (event.is_object() && event.value("type", std::string()) == "session.start")
                    start = event.at("payload");
            }
            return start.has_value();
        },
        LIMIT_MS));
    EXPECT_EQ(start->at("update_check"), "none");
    // Only a non-negative number is required; how many entries were repaired depends on the
    // scratch root.
    ASSERT_TRUE(start->at("reindex_repaired").is_number()) << start->dump();
    EXPECT_GE(start->at("reindex_repaired").get<int>(), 0);
}

// Stores the live-engine setting as false in its own scope, before mounting.
TEST_F(AppRootTest, TheLiveEngineSettingIsLoadedAtStart)
{
    {
        LocalDatabase database;
        database.runStartup();
        ASSERT_TRUE(database.writeSetting(QString::fromLatin1(SETTING_USE_ORLANE), QStringLiteral("false")));
    }
    mount();
    // Right after mount the engine shows its default. The stored false applies only once the start
    // effect has loaded the settings.
    EXPECT_TRUE(root->liveEngine().moteurLiveActif());
    startAndSettle();
    EXPECT_FALSE(root->liveEngine().moteurLiveActif());
}

TEST_F(AppRootTest, NavigationChangesTheScreenAndKeepsTheDocumentHistoryAndSelection)
{
    TelemetrySpy telemetry;
    startAndSettle();
    auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
    ASSERT_NE(home, nullptr);
    // "Nouveau projet" asks what to start from; the empty page is chosen.
    QTest::mouseClick(home->newProjectButton(), Qt::LeftButton);
    // The new-project dialog is found by its object name, not by its class.
    QWidget* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (dialog = vellumo::test::shownOverlayNamed(root, QStringLiteral("npg-overlay"))) != nullptr; }, LIMIT_MS));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("npg-create")), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->navigation().currentPage() == Page::Editor; }, LIMIT_MS));
    // Tracks the first editor, so its deletion after the round trip can be observed.
    QPointer<QWidget> firstEditor = root->pageSwitch().screen();
    ASSERT_NE(qobject_cast<EditorPage*>(firstEditor.data()), nullptr);
    EXPECT_TRUE(qobject_cast<EditorPage*>(firstEditor.data())->galerieNouveauProjet());

    // Returns the new element's id, or nothing when no text was added.
    const std::optional<std::string> added = root->templates().addText();
    ASSERT_TRUE(added);
    root->selection().setSelectedElementIds({*added});
    // Recorded to show that leaving and reopening the editor adds no history steps.
    const std::size_t steps = root->history().historyLength();

    root->navigation().navigate(Page::Home);
    root->navigation().navigate(Page::Editor);
    // Flushes deferred deletes so that the first editor is actually destroyed before the checks.
    flushDeletes();

    // Each visit builds a new editor screen. History, selection and the dirty flag live in the
    // root and survive the swap.
    EXPECT_TRUE(firstEditor.isNull());
    EXPECT_NE(qobject_cast<EditorPage*>(root->pageSwitch().screen()), nullptr);
    EXPECT_EQ(root->history().historyLength(), steps);
    EXPECT_TRUE(root->history().canUndo());
    EXPECT_EQ(root->selection().selectedElementIds(), (std::vector<std::string>{*added}));
    EXPECT_TRUE(root->openProject().isDirty());

    // Asking for the page already shown changes nothing.
    QPointer<QWidget> shown = root->pageSwitch().screen();
    // Requesting the page already shown must neither rebuild the screen nor record a navigation.
    root->navigation().navigate(Page::Editor);
    flushDeletes();
    EXPECT_EQ(root->pageSwitch().screen(), shown.data());

    // One "nav" event each for the gallery's move to the editor, the move home, and the move back.
    // The repeated request adds nothing.
    std::vector<Json> expected = {Json{{"to", "editor"}}, Json{{"to", "home"}}, Json{{"to", "editor"}}};
    // The first "home" is recorded at start, before these.
    expected.insert(expected.begin(), Json{{"to", "home"}});
    EXPECT_EQ(telemetry.of(QStringLiteral("nav")), expected);
}

TEST_F(AppRootTest, ClosingTheProjectLetsItsDecodedPicturesGo)
{
    startAndSettle();
    // Builds a 64×64 PNG in memory, so the cache holds a picture whose entry can be watched.
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const ImageSourcePtr picture = ImageSource::fromBase64("image/png", png.toBase64().toStdString());
    // Decoding places the picture in the root's image cache.
    ASSERT_TRUE(root->images().decode(picture));

    // Going home keeps the project open, and its pictures with it.
    root->navigation().navigate(Page::Home);
    flushDeletes();
    EXPECT_TRUE(root->images().cached(picture));

    // Closing is asynchronous. Once its future finishes, the cache must be empty, down to zero
    // bytes.
    auto closing = root->openProject().closeProject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isFinished(); }, LIMIT_MS));
    EXPECT_FALSE(root->images().cached(picture));
    EXPECT_EQ(root->images().usedBytes(), 0);
}

TEST_F(AppRootTest, AfterASaveHomeShowsTheNewThumbnailAtOnce)
{
    startAndSettle();
    const QFuture<QString> stored = root->projects().enregistrerDansLaBibliotheque(templateToProjectFile(
        makeInitialDocument(QStringLiteral("Affiche")), Json {{"id", "p1"}, {"name", "Affiche"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.isFinished(); }, LIMIT_MS));
    // Thumbnails are stored as the project id plus ".png" in the store's thumbnail folder.
    const QString thumbnail = StoreFolders::platform().thumbnails() + QStringLiteral("/p1.png");
    // Samples a pixel three in from the bottom-right corner. A missing or unreadable file gives an
    // invalid colour, which never equals a real one, so the waits keep polling.
    const auto thumbnailColour = [&] {
        const QImage image(thumbnail);
        return image.isNull() ? QColor() : image.pixelColor(image.width() - 3, image.height() - 3);
    };
    // The colour the card of p1 shows, away from its badge and buttons.
    const auto cardColour = [&]() -> QColor {
        auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
        const int row = home ? home->cards()->rowOf("p1") : -1;
        if (row < 0)
            return {};
        const QRect magnifier = home->partRect(row, ProjectCardDelegate::Part::Magnifier);
        return home->grid()->viewport()->grab().toImage().pixelColor(magnifier.topLeft() - QPoint(40, 20));
    };
    // Changes the canvas background, saves the open project, and requires the save to report
    // success.
    const auto editAndSave = [&](const char* colour) {
        root->templates().updateCanvas(Patch().set("backgroundColor", colour));
        const QFuture<bool> saved = root->openProject().saveProject();
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved.isFinished(); }, LIMIT_MS));
        ASSERT_TRUE(saved.result());
    };

    // Opening the stored file makes later saves write to library project p1, whose thumbnail is
    // the one watched.
    const QFuture<void> opened = root->openProject().openProjectFromPath(stored.result());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, LIMIT_MS));
    root->navigation().navigate(Page::Editor);
    flushDeletes();
    editAndSave("#ff0000");
    // The thumbnail is written after the save returns, so the test waits for its colour rather
    // than reading it once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailColour() == QColor(Qt::red); }, LIMIT_MS));
    root->navigation().navigate(Page::Home);
    flushDeletes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cardColour() == QColor(Qt::red); }, LIMIT_MS));

    // Back in the editor, a change saved: home shows it, not the picture it
    // held.
    root->navigation().navigate(Page::Editor);
    flushDeletes();
    editAndSave("#0000ff");
    root->navigation().navigate(Page::Home);
    flushDeletes();
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardColour() == QColor(Qt::blue); }, LIMIT_MS))
        << cardColour().name().toStdString();
    EXPECT_EQ(thumbnailColour(), QColor(Qt::blue));

    // A thumbnail written while home shows (the render of a save finishing
    // after the return) reaches the card there and then.
    editAndSave("#00ff00");
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardColour() == QColor(Qt::green); }, LIMIT_MS))
        << cardColour().name().toStdString();
}

TEST_F(AppRootTest, HomeListsTheLibraryAsTheRepatriationDialogLeftIt)
{
    startAndSettle();
    ProjectService& projects = root->projects();
    // Waits on any future type, failing the test if it does not finish within LIMIT_MS.
    const auto settled = [](auto future) { ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, LIMIT_MS)); };
    // Builds a project file whose metadata carries the given id and name.
    const auto project = [](const char* id, const char* name) {
        return templateToProjectFile(makeInitialDocument(QString::fromUtf8(name)), Json {{"id", id}, {"name", name}});
    };
    // One project in the library, one moved to the Desktop, one whose file
    // is gone and one in a folder the program may not read.
    settled(projects.enregistrerDansLaBibliotheque(project("inside", "Salon")));
    const QString desktop = PlatformPaths::desktop();
    QDir().mkpath(desktop);
    settled(projects.sauvegarderProjet(project("moved", "Mariage"), desktop + "/Mariage.vlmo"));
    settled(projects.sauvegarderProjet(project("gone", "Perdu"), desktop + "/Perdu.vlmo"));
    ASSERT_TRUE(QFile::remove(desktop + "/Perdu.vlmo"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString far = elsewhere.path() + "/Gala.vlmo";
    // Writes an index row directly into the library database, pointing at a file in a temporary
    // folder outside the program's folders.
    settled(root->library().runStore([far](Database& db) {
        db.exec(QStringLiteral("INSERT INTO projects (id, name, file_path, created_at, updated_at) "
                               "VALUES ('far', 'Gala', ?, 'x', '2000-01-01')"),
            {far});
    }));
    HomeLibraryModel& home = root->homeLibrary();
    home.refresh();
    // Four rows: the library project, the moved one, the one whose file is gone, and the one out
    // of reach.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.rows().size() == 4; }, LIMIT_MS));

    // The check a change of the projects folder runs, as at start.
    projects.notifyProjectsDirChanged();
    RepatriationDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = shownOverlay<RepatriationDialog>(root)) != nullptr; }, LIMIT_MS));
    // Three reports: moved, gone and far. The project already in the library is not reported.
    ASSERT_EQ(dialog->list()->reports()->rowCount(), 3);
    // Removing every missing entry asks for confirmation first. After confirming, only the entry
    // whose file is gone leaves the list.
    QTest::mouseClick(dialog->removeAllMissingButton(), Qt::LeftButton);
    ConfirmModal* question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = shownOverlay<ConfirmModal>(root)) != nullptr; }, LIMIT_MS));
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->list()->reports()->rowCount() == 2; }, LIMIT_MS));
    // The done button appears when the repatriation has finished.
    QTest::mouseClick(dialog->repatriateButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->doneButton()->isVisible(); }, LIMIT_MS));
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    flushDeletes();

    // Home lists the library as it now is: the forgotten entry gone, the
    // moved project at its new place, the one out of reach still there.
    const auto listed = [&] {
        QStringList out;
        for (const HomeRow& row : home.rows())
            out << row.entry.id + QLatin1Char('@')
                    + (row.entry.file_path.startsWith(StoreFolders::platform().defaultProjectsDir()) ? "projects" : "elsewhere");
        out.sort();
        return out;
    };
    // "gone" no longer appears, "moved" now sits in the projects folder, and "far" keeps its
    // outside path.
    const QStringList expected {"far@elsewhere", "inside@projects", "moved@projects"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == expected; }, LIMIT_MS)) << listed().join(' ').toStdString();
}

TEST_F(AppRootTest, TheHomeHeaderToolsOpenTheirDialogs)
{
    // Set before the start so the settings dialog's file services use the fake dialogs.
    saving = std::make_shared<vellumo::test::SaveServices>();
    startAndSettle();
    auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
    ASSERT_NE(home, nullptr);
    struct Case
    {
        const char* tool;
        std::function<QWidget*()> shown;
    };
    const Case cases[] = {
        {"home-fonts", [this] { return shownOverlay<FontsModal>(root); }},
        {"home-image-library", [this] { return shownOverlay<ImageLibraryModal>(root); }},
        {"home-shortcuts", [this] { return shownOverlay<ShortcutsModal>(root); }},
        {"home-settings", [this] { return shownOverlay<DialogueReglages>(root); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        // Each header tool is found by its object name and must be enabled before it is clicked.
        auto* tool = home->findChild<QToolButton*>(QString::fromLatin1(c.tool));
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->isEnabled());
        QTest::mouseClick(tool, Qt::LeftButton);
        QWidget* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = c.shown()) != nullptr; }, LIMIT_MS));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Waits for the dialog to close before the next tool, so only one overlay is shown at a
        // time.
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.shown() == nullptr; }, LIMIT_MS));
    }

    // The strip that brings a live-engine mask into the editor is on the
    // page and takes requests once the list has loaded.
    auto* masks = home->findChild<ImportMasqueAEditer*>();
    ASSERT_NE(masks, nullptr);
    // pret() becomes true once the mask list has loaded.
    EXPECT_TRUE(QTest::qWaitFor([masks] { return masks->pret(); }, LIMIT_MS));
}

TEST_F(AppRootTest, EveryScreenShowsTheNewLanguageAtOnce)
{
    saving = std::make_shared<vellumo::test::SaveServices>();
    startAndSettle();
    QString language = QStringLiteral("fr");
    // Switches to the next language and lists what stayed in the last one.
    const auto switchLanguage = [&] {
        // Cycles through six languages. From "fr" at index 5, (5 + 1) % 6 = 0 gives "en".
        static const QStringList order{"en", "de", "es", "it", "pt", "fr"};
        const QString next = order[(order.indexOf(language) + 1) % order.size()];
        test::translations().changeLanguage(next);
        flushDeletes();
        // "Fit" reads the same in every language.
        const QStringList stale =
            vellumo::test::StaleTexts(language, next).ignoring({QStringLiteral("zoomFit")}).under(window.get());
        language = next;
        // An empty string means no text stayed in the old language.
        return stale.join(QLatin1Char('\n')).toStdString();
    };
    const auto home = [this] { return qobject_cast<HomePage*>(root->pageSwitch().screen()); };
    // Builds an opener that clicks a named header tool on the current home screen and waits for
    // its dialog. The name and check are captured by value because the opener outlives this call.
    const auto homeTool = [&](const char* name, std::function<QWidget*()> shown) {
        return [&, name, shown]() -> QWidget* {
            QTest::mouseClick(home()->findChild<QToolButton*>(QString::fromLatin1(name)), Qt::LeftButton);
            QWidget* dialog = nullptr;
            EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = shown()) != nullptr; }, LIMIT_MS));
            return dialog;
        };
    };
    // The dialog an entry of the editor's file menu opens.
    const auto fileMenuDialog = [&](const char* entry) -> QWidget* {
        QWidget* editor = root->pageSwitch().screen();
        if (!editor->findChild<QPushButton*>(QLatin1String(entry)))
            QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("toolbar-btn-fichier")), Qt::LeftButton);
        auto* item = editor->window()->findChild<QPushButton*>(QLatin1String(entry));
        if (!item)
            return nullptr;
        item->click();
        QWidget* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = OverlayHost::of(root)->topModal()) != nullptr; }, LIMIT_MS));
        return dialog;
    };
    // The dialog a button of the editor's toolbar opens.
    const auto toolbarDialog = [&](const char* name) -> QWidget* {
        auto* button = root->pageSwitch().screen()->findChild<QPushButton*>(QLatin1String(name));
        if (!button || !button->isEnabled())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = OverlayHost::of(root)->topModal()) != nullptr; }, LIMIT_MS));
        return dialog;
    };
    // The editor with the element just added chosen.
    const auto editorWithNew = [&](const std::optional<std::string>& added) -> QWidget* {
        if (added)
            root->selection().setSelectedElementIds({*added});
        flushDeletes();
        return root->pageSwitch().screen();
    };
    struct Case
    {
        const char* screen;
        std::function<QWidget*()> open;
    };
    // The cases run in this order and build on one another: home tools and the trash from home,
    // then the editor, selections in it, its file menu, and the dialogs opened from there.
    const Case cases[] = {
        {"home", [&]() -> QWidget* { return home(); }},
        {"fonts", homeTool("home-fonts", [this] { return shownOverlay<FontsModal>(root); })},
        {"image library", homeTool("home-image-library", [this] { return shownOverlay<ImageLibraryModal>(root); })},
        {"shortcuts", homeTool("home-shortcuts", [this] { return shownOverlay<ShortcutsModal>(root); })},
        {"settings", homeTool("home-settings", [this] { return shownOverlay<DialogueReglages>(root); })},
        {"trash", [&]() -> QWidget* {
             home()->setTrashShown(true);
             flushDeletes();
             return home()->trashView();
         }},
        {"new project", [&]() -> QWidget* {
             QTest::mouseClick(home()->newProjectButton(), Qt::LeftButton);
             QWidget* dialog = nullptr;
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] { return (dialog = vellumo::test::shownOverlayNamed(root, QStringLiteral("npg-overlay"))) != nullptr; },
                 LIMIT_MS));
             return dialog;
         }},
        {"editor", [&]() -> QWidget* {
             root->navigation().navigate(Page::Editor);
             flushDeletes();
             return root->pageSwitch().screen();
         }},
        {"editor, a text chosen", [&] { return editorWithNew(root->templates().addText()); }},
        {"editor, a photo zone chosen", [&] { return editorWithNew(root->templates().addPhotoZone()); }},
        {"editor's file menu", [&]() -> QWidget* {
             auto* file = root->pageSwitch().screen()->findChild<QPushButton*>(QStringLiteral("toolbar-btn-fichier"));
             if (!file)
                 return nullptr;
             QTest::mouseClick(file, Qt::LeftButton);
             flushDeletes();
             return root->pageSwitch().screen();
         }},
        {"duplicate to another format", [&]() { return fileMenuDialog("toolbar-menu-duplicate-format"); }},
        {"share preview", [&]() { return fileMenuDialog("toolbar-menu-export-preview"); }},
        {"fill previews", [&]() { return toolbarDialog("toolbar-btn-fill-previews"); }},
        {"AI background", [&]() { return toolbarDialog("toolbar-btn-fondia"); }},
    };
    // Every case switches language twice, so each screen is checked against two different
    // languages.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        QWidget* shown = c.open();
        ASSERT_NE(shown, nullptr);
        flushDeletes();
        EXPECT_EQ(switchLanguage(), "");
        EXPECT_EQ(switchLanguage(), "");
        // A case whose result is the screen itself is left open, so the next case starts from it.
        // Dialogs are closed with Escape, and the trash view by hiding it.
        if (shown == root->pageSwitch().screen())
            continue;
        if (home() && shown == static_cast<QWidget*>(home()->trashView()))
            home()->setTrashShown(false);
        else
            QTest::keyClick(shown, Qt::Key_Escape);
        flushDeletes();
    }
}

TEST_F(AppRootTest, ALibraryProjectExportsAsPngThroughTheSaveDialog)
{
    // The dialog proposes the project's name as the editor's export does:
    // made a file name, so that no part of it reads as a folder or a drive.
    struct Case
    {
        const char* name;
        const char* projectName;
        const char* proposed;
        bool corrupt;
    };
    // Each case gives the project name and the file name the dialog should propose. For "a/b:c",
    // the slash and colon become underscores, giving "a_b_c.png". Runs of spaces and tabs collapse
    // to one space and the ends are trimmed.
    const Case cases[] = {
        {"readable", "Affiche", "Affiche.png", false},
        {"folder and drive signs", "a/b:c", "a_b_c.png", false},
        {"signs Windows refuses", "Gala <2026> \"VIP\"?", "Gala _2026_ _VIP__.png", false},
        {"spaces", "  Mariage \t Léa  ", "Mariage Léa.png", false},
        {"corrupt file", "Affiche", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saving = std::make_shared<vellumo::test::SaveServices>();
        ASSERT_TRUE(QDir().mkpath(scratch.path() + QStringLiteral("/Pictures")));
        // The case's index in the array, 0 to 4, makes ids "p-0" to "p-4", so each case has its
        // own card and target.
        const QString id = QStringLiteral("p-%1").arg(&c - cases);
        const QString target = scratch.path() + QStringLiteral("/Pictures/%1.png").arg(id);
        // The fake save dialog answers every request with this path.
        saving->backend->answer = target;
        // Mounts anew, because the previous case unmounted its root.
        startAndSettle();
        const QFuture<QString> stored = root->projects().enregistrerDansLaBibliotheque(
            templateToProjectFile(makeInitialDocument(QStringLiteral("Affiche")),
                Json {{"id", id.toStdString()}, {"name", c.projectName}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored.isFinished(); }, LIMIT_MS));
        // The stored file is replaced with text that is not a project, so the export must fail
        // before any save dialog is asked.
        if (c.corrupt) {
            QFile file(stored.result());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{ not a project");
        }
        root->homeLibrary().refresh();
        auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
        ASSERT_NE(home, nullptr);
        // The card appears only after the library refresh has listed it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return home->cards()->rowOf(id) >= 0; }, LIMIT_MS));

        home->openCardMenu(id);
        ASSERT_NE(home->cardMenu(), nullptr);
        auto* item = home->cardMenu()->findChild<QPushButton*>(QStringLiteral("home-menu-export-png"));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(item, Qt::LeftButton);

        if (!c.corrupt) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }, LIMIT_MS));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QImage(target).isNull(); }, LIMIT_MS));
            // The exported PNG has the canvas size of the initial document, 1200×1800.
            EXPECT_EQ(QImage(target).size(), QSize(1200, 1800));
            // The proposed path is the Pictures start folder plus the file name made from the
            // project name.
            EXPECT_EQ(saving->backend->lastSave.defaultPath.toStdString(),
                (dialogStartFolder(DialogStartFolder::Pictures, {}) + QLatin1Char('/') + QString::fromUtf8(c.proposed))
                    .toStdString());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return home->toast() != nullptr; }, LIMIT_MS));
            EXPECT_TRUE(home->toast()->messageText().contains(QStringLiteral("L’export PNG a échoué"))) << home->toast()->messageText().toStdString();
            // No dialog was asked and nothing was written, so a failed read stops the export
            // before the save.
            EXPECT_EQ(saving->backend->asked, 0);
            EXPECT_FALSE(QFile::exists(target));
        }
        unmount();
    }
}

// A write a killed run left half done leaves its target whole and a
// temporary beside it; the next start removes those of the program's own
// folders, and nothing else.
TEST_F(AppRootTest, TheStartSweepsTheTemporariesAKilledRunLeft)
{
    const QString documents = PlatformPaths::documents() + QStringLiteral("/Vellumo");
    const QString appData = PlatformPaths::appData();
    // Each leftover is a temporary in one of the program's folders, named after a target, with or
    // without an extra part before ".tmp".
    const QStringList strays = {
        documents + "/projects/Gala.vlmo.tmp",
        documents + "/trash/Ancien.vlmo.0f3c9a21.tmp",
        documents + "/trash/thumbnails/ancien.png.tmp",
        documents + "/fonts/Pacifico.ttf.tmp",
        documents + "/mes-elements/manifest.json.1a2b3c4d.tmp",
        documents + "/mes-elements/thumbnails/u1.png.5e6f7a8b.tmp",
        appData + "/file-access-grants.json.tmp",
        appData + "/Vellumo/pieces-utilisees.json.9abcdef0.tmp",
        appData + "/Vellumo/thumbnails/p1.png.tmp",
        appData + "/Vellumo/catalogue/collections/fleurs/rose.png.00ff00ff.tmp",
        appData + "/Vellumo/catalogue-collections/mariage/index.json.12345678.tmp",
        appData + "/Vellumo/google-fonts/Roboto/Roboto-400.ttf.tmp",
    };
    const QStringList kept = {
        documents + "/projects/Gala.vlmo",
        // Not the program's: no target, or not a project in a folder the
        // user may share with other programs.
        documents + "/projects/notes.tmp",
        documents + "/projects/rapport.docx.tmp",
        documents + "/fonts/Pacifico.ttf",
        appData + "/Vellumo/catalogue/collections/fleurs/rose.png",
        // The user's own folders, where exports go.
        PlatformPaths::pictures() + "/Gala.png.tmp",
        PlatformPaths::documents() + "/Lettre.docx.tmp",
    };
    // Every prepared file is back-dated by an hour, so only the file written afterwards counts as
    // recent.
    for (const QString& path : strays + kept) {
        scratch.writeFile(path, "x");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    // Written as this run starts: never taken for a leftover.
    const QString now = documents + "/projects/EnCours.vlmo.tmp";
    scratch.writeFile(now, "x");

    mount();
    // Spied after mounting but before the start, so the signal sent during the start is caught.
    // Its argument counts the files removed.
    QSignalSpy swept(root, &AppRoot::strayTemporariesSwept);
    startAndSettle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !swept.isEmpty(); }, LIMIT_MS));
    // Exactly the twelve leftovers are removed: no kept file and not the recent one.
    EXPECT_EQ(swept.first().first().toInt(), strays.size());
    for (const QString& path : strays)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept + QStringList {now})
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

TEST_F(AppRootTest, ClosingTheWindowEndsThePageWorkBeforeItsServicesGo)
{
    saving = std::make_shared<vellumo::test::SaveServices>();
    ASSERT_TRUE(QDir().mkpath(scratch.path() + QStringLiteral("/Pictures")));
    const QString target = scratch.path() + QStringLiteral("/Pictures/en-cours.png");
    saving->backend->answer = target;
    startAndSettle();

    // Every thread of the page's pools busy until the window closes, then a
    // while longer, each ending on a service of the page; behind them a
    // picture's decode, a thumbnail and an export's write wait their turn.
    std::atomic_bool closing = false;
    // Set when the renderer, one of the page's services, is destroyed.
    std::atomic_bool servicesGone = false;
    // Counts tasks that ran after the services had gone. It must stay zero.
    std::atomic_int ranAfterServices = 0;
    QObject::connect(&root->pageSwitch(), &QObject::destroyed, [&] { closing = true; });
    QObject::connect(&root->renderer(), &QObject::destroyed, [&] { servicesGone = true; });
    ImageCache& images = root->images();
    // Each task waits for the close, lingers 150 ms, then uses the image cache if the services
    // still exist, or records that it ran too late.
    const auto busy = [&] {
        while (!closing)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        if (servicesGone)
            ++ranAfterServices;
        else
            static_cast<void>(images.usedBytes());
    };
    WorkerPools& pools = root->pools();
    std::vector<QFuture<void>> held;
    // Fills every thread of the three pools, so the decode, thumbnail and export queued below can
    // only wait.
    for (QThreadPool* pool : {pools.work(), pools.stage(), pools.thumbnails()}) {
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            held.push_back(runOnPool(pool, busy));
    }
    const auto source = ImageSource::make(
        "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    // Queued on the stage pool behind the busy tasks.
    const QFuture<ImagePtr> decoded = images.decodeAsync(source, QSize(), pools.stage());
    // Queued on the thumbnail pool. It counts as late if it ever runs after the services have
    // gone.
    const QFuture<void> thumbnail = runOnPool(pools.thumbnails(), [&] {
        if (servicesGone)
            ++ranAfterServices;
    });
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // An export write queued on the work pool behind the busy tasks. It saves to the path the fake
    // dialog answers.
    QFuture<bool> exported = savePngAs(*saving->dialogs, saving->files, png, QStringLiteral("en-cours.png"), pools.work());
    int answered = 0;
    // Both callbacks are tied to the root, so once the root is gone neither may run.
    whenSettled(exported, root, "export en cours", [&](bool) { ++answered; }, [&](const std::exception_ptr&) { ++answered; });

    // Destroys the window synchronously. The page's pools must drain before its services are
    // destroyed.
    unmount();

    EXPECT_TRUE(closing);
    EXPECT_EQ(ranAfterServices.load(), 0);
    for (const QFuture<void>& f : held)
        EXPECT_TRUE(f.isFinished());
    // The export's write is not lost with the window; its answer finds the
    // page gone and is dropped.
    ASSERT_TRUE(exported.isFinished());
    // The queued write on the work pool still runs and succeeds, producing the 8×8 picture.
    EXPECT_TRUE(exported.result());
    EXPECT_EQ(QImage(target).size(), QSize(8, 8));
    // What had not started on the stage's and the thumbnails' pools is
    // dropped: nobody is left to want it.
    EXPECT_FALSE(decoded.isFinished() && thumbnail.isFinished() && !decoded.isCanceled() && !thumbnail.isCanceled())
        << "the queued decode and thumbnail ran after all";
    flushDeletes();
    // Events are processed first, so a late answer would have been delivered by now.
    EXPECT_EQ(answered, 0);
}

TEST_F(AppRootTest, ACardOpensItsSharePreviewAndItsLargePreview)
{
    saving = std::make_shared<vellumo::test::SaveServices>();
    startAndSettle();
    const QFuture<QString> stored = root->projects().enregistrerDansLaBibliotheque(templateToProjectFile(
        makeInitialDocument(QStringLiteral("Affiche")), Json {{"id", "p1"}, {"name", "Affiche"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.isFinished(); }, LIMIT_MS));
    root->homeLibrary().refresh();
    auto* home = qobject_cast<HomePage*>(root->pageSwitch().screen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return home->cards()->rowOf("p1") >= 0; }, LIMIT_MS));

    home->openCardMenu("p1");
    // The card menu's preview entry opens the share preview, which must finish rendering its image
    // before it is cancelled.
    QTest::mouseClick(home->cardMenu()->findChild<QPushButton*>(QStringLiteral("home-menu-export-preview")), Qt::LeftButton);
    SharePreviewModal* share = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (share = shownOverlay<SharePreviewModal>(root)) != nullptr; }, LIMIT_MS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->hasImage(); }, LIMIT_MS));
    QTest::mouseClick(share->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownOverlay<SharePreviewModal>(root); }, LIMIT_MS));

    const int row = home->cards()->rowOf("p1");
    // A click at the centre of the card's magnifier opens the large preview.
    QTest::mouseClick(home->grid()->viewport(), Qt::LeftButton, {},
        home->partRect(row, ProjectCardDelegate::Part::Magnifier).center());
    ApercuGrandModal* large = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (large = shownOverlay<ApercuGrandModal>(root)) != nullptr; }, LIMIT_MS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return large->etat() == ApercuGrandModal::Etat::Pret; }, LIMIT_MS));
    // Once the preview is ready, its open button opens the project in the editor.
    QTest::mouseClick(large->openButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return root->navigation().currentPage() == Page::Editor; }, LIMIT_MS));
}

TEST_F(AppRootTest, TheAIBackgroundDialogShowsWhileTheGalleryAsksForIt)
{
    startAndSettle();
    root->navigation().navigate(Page::Editor);
    flushDeletes();
    // Opening the gallery shows the AI background dialog in the same window.
    root->galerieNouveauProjet().ouvrir();
    QCoreApplication::processEvents();
    // Kept as a QPointer because closing may delete the dialog.
    QPointer<FondIADialog> dialog = window->findChild<FondIADialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    QTest::keyClick(dialog->promptField(), Qt::Key_Escape);
    // Escape in the prompt closes the gallery itself, not just the dialog.
    EXPECT_FALSE(root->galerieNouveauProjet().ouverte());
    flushDeletes();
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST_F(AppRootTest, TheWindowIsNamedAfterTheOpenProjectInTheLanguageShown)
{
    mount();
    startAndSettle();
    // TITLE_SUFFIX follows every title, so only the project part and the unsaved mark vary.
    const QString suffix = QString::fromUtf8(TITLE_SUFFIX);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nouveau projet") + suffix);
    ASSERT_TRUE(root->templates().addText());
    // The "● " mark appears asynchronously after an edit makes the project dirty.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->windowTitle().startsWith(QStringLiteral("● ")); }, LIMIT_MS));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("● Nouveau projet") + suffix);
    test::translations().changeLanguage(QStringLiteral("en"));
    // Changing the language renames the window at once, with no event processing in between.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("● New project") + suffix);
}

TEST_F(AppRootTest, ClosingWindowMainAsksAboutUnsavedChangesFirst)
{
    // A clean project closes without asking. An edited one asks, then stays open when cancelled
    // and closes when changes are discarded.
    struct Case
    {
        const char* name;
        bool edited;
        bool discard;
        bool closed;
    };
    const Case cases[] = {
        {"clean", false, false, true},
        {"edited, kept", true, false, false},
        {"edited, let go", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own scratch root, so the edits of one case do not reach the next.
        test::ScratchRoot scratchOfCase;
        std::vector<int> exits;
        // The watchdogs sleep until the case ends: each decision is the page's.
        std::promise<void> caseOver;
        NativeShell::Options options;
        // The watchdog's wait blocks on a future released only after the shell is gone, and its
        // exit does nothing, so closing is decided by the page alone.
        options.watchdogWait = [over = caseOver.get_future().share()](std::uint64_t) { over.wait(); };
        options.watchdogExit = [](std::uint64_t) {};
        // Records exit codes instead of exiting, so any exit the shell forces shows in `exits`.
        options.exit = [&exits](int code) { exits.push_back(code); };
        auto shell = std::make_unique<NativeShell>(options, nullptr);
        window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->resize(1000, 700);
        shell->setMainWindow(window.get());
        // Routes window events through the shell, so close() passes through the shell's handling
        // and the page's question.
        shell->installWindowEventHandler();
        shell->services().fileSystem = std::make_shared<FileSystemService>(
            production(), std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
        root = mountAppRootWith(*shell, [](AppRoot::Environment& environment) {
            environment.loadGoogleFonts = false;
            environment.installTelemetry = false;
            environment.warmUp = false;
        });
        window->show();
        startAndSettle();
        if (c.edited) {
            ASSERT_TRUE(root->templates().addText());
        }

        window->close();
        if (c.edited) {
            ConfirmModal* asked = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (asked = shownOverlay<ConfirmModal>(root)) != nullptr; }, LIMIT_MS));
            // The window stays visible while the question is shown.
            EXPECT_TRUE(window->isVisible());
            QTest::mouseClick(c.discard ? asked->confirmButton() : asked->cancelButton(), Qt::LeftButton);
        }
        if (c.closed)
            EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, LIMIT_MS));
        else
            QTest::qWait(50);
        EXPECT_EQ(window->isVisible(), !c.closed);
        // An empty list shows the shell never forced an exit.
        EXPECT_TRUE(exits.empty()) << "forced exit";
        unmount();
        shell.reset();
        caseOver.set_value();
    }
}

// What the page's parts remember goes to the page's own store, the
// application-data folder's "localstorage.ini" that earlier versions wrote:
// the language and the theme it installs, the previews switch and the home
// screen's card size.
TEST_F(AppRootTest, ThePagesPartsKeepTheirPreferencesInThePagesStore)
{
    startAndSettle();
    // The page's store is the default local-storage file, so its values are read back from there.
    ASSERT_EQ(root->localStorage().filePath(), LocalStorage::defaultPath());
    test::translations().changeLanguage(QStringLiteral("de"));
    Theme::setTheme(QString::fromLatin1(Theme::LIGHT));
    root->previews().togglePreviews();
    root->homeLibrary().setCardSize(260);

    // A second store opened on the same file shows the values reached the disk, not only the
    // root's memory.
    const LocalStorage onDisk(LocalStorage::defaultPath());
    // The previews are toggled from shown, so "false" is stored. The card size is stored as its
    // decimal text.
    const struct { const char* key; const char* value; } kept[] = {
        {I18n::STORAGE_KEY, "de"},
        {Theme::STORAGE_KEY, "light"},
        {PreviewVisibilityModel::STORAGE_KEY, "false"},
        {CARD_SIZE_KEY, "260"},
    };
    for (const auto& k : kept) {
        EXPECT_EQ(root->localStorage().getItem(QString::fromLatin1(k.key)), QString::fromLatin1(k.value)) << k.key;
        EXPECT_EQ(onDisk.getItem(QString::fromLatin1(k.key)), QString::fromLatin1(k.value)) << k.key;
    }
}

TEST_F(AppRootTest, AnythingButFalseShowsThePreviews)
{
    LocalStorage storage(scratch.path() + QStringLiteral("/localstorage.ini"));
    // Only the exact text "false" hides the previews. "False", "0", "no" and an empty value all
    // leave them shown.
    for (const char* stored : {"true", "", "0", "False", "no"}) {
        storage.setItem(QString::fromLatin1(PreviewVisibilityModel::STORAGE_KEY), QString::fromLatin1(stored));
        EXPECT_TRUE(PreviewVisibilityModel(storage).showPreviews()) << stored;
    }
    storage.setItem(QString::fromLatin1(PreviewVisibilityModel::STORAGE_KEY), QStringLiteral("false"));
    EXPECT_FALSE(PreviewVisibilityModel(storage).showPreviews());
}

TEST_F(AppRootTest, AFontSubstitutedOnAWorkerThreadIsToldOnce)
{
    startAndSettle();
    // One notice of this name exists under the page switch, and its toast slot is watched.
    const auto notices = root->pageSwitch().findChildren<HubNotice*>(QStringLiteral("FontSubstitutedNotice"));
    ASSERT_EQ(notices.size(), 1);
    ToastSlot* slot = notices.front()->toast();

    // Emits from a plain thread outside Qt's, so delivery to the GUI-side notice crosses threads.
    // The same family is emitted twice.
    std::thread renderer([hub = &root->notices()] {
        emit hub->fontSubstituted(QStringLiteral("Caveat"));
        emit hub->fontSubstituted(QStringLiteral("Caveat"));
    });
    // Joined before waiting, so both emits have happened before the check.
    renderer.join();
    ASSERT_TRUE(QTest::qWaitFor([slot] { return slot->toast() != nullptr; }, LIMIT_MS));
    EXPECT_TRUE(slot->toast()->messageText().contains(QStringLiteral("Caveat")));
    // Clearing the slot removes the toast once events are processed.
    slot->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(slot->toast(), nullptr);
}

TEST_F(AppRootTest, TheImportedFontsAreLoadedAtStart)
{
    const QString folder = FontLibraryService::defaultFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // The font is copied under a new file name, and the family is then expected under that file's
    // base name.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"),
        folder + QStringLiteral("/Faire Part.ttf")));
    startAndSettle();
    // Imported fonts load in the background, so the test waits for the family to be listed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->fontLibrary().importedFamilies().contains("Faire Part"); },
        LIMIT_MS));
    EXPECT_TRUE(root->fontLibrary().hasFace(QStringLiteral("Faire Part")));
}

TEST_F(AppRootTest, TheRootHandsOutItsTextureLoaderAndItsNotices)
{
    // Mounted without a start: the texture loader and notices exist from mount.
    mount();
    const TextureAccess textures = root->textures();
    EXPECT_NE(textures.loader, nullptr);
    EXPECT_EQ(textures.notices, &root->notices());
}

TEST_F(AppRootTest, ALinkOfASecondLaunchBecomesOneRequest)
{
    NativeShell shell(nullptr);
    window = std::make_unique<QMainWindow>();
    shell.setMainWindow(window.get());
    // Handles the "vellumo" scheme and is handed to the shell before the root mounts, so the root
    // listens to it.
    DeepLinkService deepLinks(production(), {QStringLiteral("vellumo")}, nullptr);
    shell.services().deepLinks = &deepLinks;
    shell.services().fileSystem = std::make_shared<FileSystemService>(
        production(), std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    root = mountAppRootWith(shell, [](AppRoot::Environment& environment) {
        environment.loadGoogleFonts = false;
        environment.installTelemetry = false;
        environment.warmUp = false;
    });
    startAndSettle();

    // A later launch announces its link through the shell and the service.
    const QString link = QStringLiteral("vellumo://publish?event_id=ev1&event_name=Gala");
    QSignalSpy requests(&root->deepLinks(), &DeepLinkModel::pendingPublishChanged);
    // A later launch passes its executable path and the link. The working directory is not needed
    // to read the link.
    shell.sur_seconde_instance({QStringLiteral("/opt/vellumo/vellumo"), link}, QStringLiteral("/ignored"));
    QCoreApplication::processEvents();
    // The second launch's link produces exactly one pending-request change, carrying the event id
    // from its query.
    EXPECT_EQ(requests.size(), 1);
    ASSERT_TRUE(root->deepLinks().pendingPublish());
    EXPECT_EQ(root->deepLinks().pendingPublish()->eventId, QStringLiteral("ev1"));
    unmount();
}

// A cold start with a link to a project whose file sits in the projects
// folder without an index entry yet: the home screen opens it once its
// re-index has run, and writes its steps to the links' trace.
TEST_F(AppRootTest, AColdStartLinkOpensAProjectNotIndexedYetAndTracesIt)
{
    // The document is given no id. The one templateToProjectFile puts in the metadata is read back
    // as the project id.
    Template document;
    document.name = "Gala";
    document.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800})"));
    Json metadata = Json::object();
    jsonSet(metadata, "name", "Gala");
    const ProjectFile file = templateToProjectFile(document, metadata);
    const QString id = QString::fromStdString(file.metadata.value("id", std::string()));
    const QString folder = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Gala.vlmo");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The file is written straight into the projects folder, so no index entry exists when the
        // root starts.
        out.write(QByteArray::fromStdString(projectFileText(file)));
    }

    NativeShell shell(nullptr);
    window = std::make_unique<QMainWindow>();
    shell.setMainWindow(window.get());
    DeepLinkService deepLinks(production(), {QStringLiteral("vellumo")}, nullptr);
    // The launch arguments carry a link to open the project by its id.
    deepLinks.setLaunchArguments({QStringLiteral("/opt/vellumo/vellumo"), QStringLiteral("vellumo://open?project=") + id});
    shell.services().deepLinks = &deepLinks;
    shell.services().fileSystem = std::make_shared<FileSystemService>(
        production(), std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    root = mountAppRootWith(shell, [](AppRoot::Environment& environment) {
        environment.loadGoogleFonts = false;
        environment.installTelemetry = false;
        environment.warmUp = false;
    });
    startAndSettle();

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& current = root->openProject().currentFilePath();
            // Paths are compared in canonical form, so links or relative parts in the scratch root
            // do not cause a mismatch.
            return current && QFileInfo(*current).canonicalFilePath() == QFileInfo(path).canonicalFilePath();
        },
        LIMIT_MS));
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->navigation().currentPage() == Page::Editor; }, LIMIT_MS));

    const QString logPath = PlatformPaths::appData() + QLatin1Char('/') + QLatin1String(DeepLinkLog::RELATIVE_PATH);
    const auto trace = [&logPath] {
        QFile in(logPath);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QString();
    };
    // Both lines show the home screen saw the pending link at mount, before the project list had
    // loaded.
    for (const QString& line : {QStringLiteral("[DL-HOME] useEffect monté, pendingOpenProject: ") + id
                                     + QStringLiteral(" projectsLoaded: false"),
             QStringLiteral("[DL-HOME] Deep link en attente détecté au montage: ") + id}) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return trace().contains(line); }, LIMIT_MS))
            << line.toStdString() << "\n" << trace().toStdString();
    }
    unmount();
}

TEST(NavigationModel, PagesHaveTheirStatisticsNames)
{
    EXPECT_EQ(pageName(Page::Home), QStringLiteral("home"));
    EXPECT_EQ(pageName(Page::Editor), QStringLiteral("editor"));
    EXPECT_EQ(pageFromName(QStringLiteral("editor")), Page::Editor);
    // Lookup is case-sensitive: "Home" gives no page.
    EXPECT_EQ(pageFromName(QStringLiteral("Home")), std::nullopt);
}

TEST(StartSequence, AStepThatThrowsDoesNotStopTheOthers)
{
    LogCapture log;
    StartSequence start;
    QStringList ran;
    start.add(QStringLiteral("a"), [&] { ran << "a"; });
    // The throw is caught and logged with the step's name and message. The steps after it still
    // run.
    start.add(QStringLiteral("b"), [] { throw std::runtime_error("boom"); });
    // A step added without an action is traced but runs nothing.
    start.add(QStringLiteral("place"));
    start.add(QStringLiteral("c"), [&] { ran << "c"; });
    start.run();
    // A second run() does nothing, so no step runs twice.
    start.run();
    EXPECT_EQ(ran, (QStringList{"a", "c"}));
    EXPECT_EQ(start.trace(), (QStringList{"a", "b", "place", "c"}));
    EXPECT_EQ(log.count(QStringLiteral("[Vellumo] Étape de démarrage en échec : b : boom")), 1);
}

// The steps after the first turn's last take a turn of the event loop each,
// in order, and stop when their context goes.
TEST(StartSequence, StepsAfterTheFirstTurnRunOneATurnInOrder)
{
    StartSequence start;
    QStringList ran;
    for (const char* name : {"a", "screen", "b", "c"})
        start.add(QString::fromLatin1(name), [&ran, name] { ran << QString::fromLatin1(name); });
    auto context = std::make_unique<QObject>();
    // Steps up to and including the named one run at once. Each later step waits for its own turn
    // of the event loop.
    start.run(context.get(), QStringLiteral("screen"));
    // Repeating run() while steps are pending neither restarts the sequence nor adds turns.
    start.run(context.get(), QStringLiteral("screen"));
    EXPECT_EQ(ran, (QStringList{"a", "screen"}));
    // One delivery of posted events runs only the next step.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, (QStringList{"a", "screen", "b"}));

    // Destroying the context drops the remaining step, which then neither runs nor appears in the
    // trace.
    context.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, (QStringList{"a", "screen", "b"}));
    EXPECT_EQ(start.trace(), (QStringList{"a", "screen", "b"}));
}

} // namespace

#include "application/root/AppRoot.h"

#include "aibackground/ui/FondIALauncher.h"
#include "core/Timeouts.h"
#include "database/SettingKeys.h"
#include "database/Settings.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/launchers/PanelServices.h"
#include "editor/launchers/ToolbarLaunchers.h"
#include "editor/page/EditorPage.h"
#include "editor/state/CropModeModel.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/PipetteModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "fonts/FontFaceSet.h"
#include "telemetry/CatalogueUseTracking.h"
#include "telemetry/FrameTelemetry.h"
#include "telemetry/TelemetryConsent.h"
#include "telemetry/TelemetryModule.h"
#include "fonts/FontLibrary.h"
#include "fonts/FontLibraryService.h"
#include "fonts/GoogleFontsLoader.h"
#include "fonts/WindowsFaceTwins.h"
#include "kit/AvertissementEspaceEssai.h"
#include "kit/Toast.h"
#include "kit/HubNotice.h"
#include "kit/I18n.h"
#include "kit/NoticeSignals.h"
#include "kit/OverlayHost.h"
#include "kit/KeyboardFocus.h"
#include "kit/Theme.h"
#include "kit/ToastHost.h"
#include "application/root/AppIcon.h"
#include "application/root/InitialDocument.h"
#include "application/root/NavigationModel.h"
#include "application/root/PageSwitch.h"
#include "application/root/PreviewVisibilityModel.h"
#include "application/root/StrayTemporaries.h"
#include "application/root/WarmUp.h"
#include "application/settings/BoutonReglages.h"
#include "application/settings/ReglagesServices.h"
#include "application/settings/RequiredUpdateModal.h"
#include "application/settings/UpdateBanner.h"
#include "imaging/ImageCache.h"
#include "application/update/UpdateModel.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryModule.h"
#include "home/HomeCreationService.h"
#include "home/HomeLibraryModel.h"
#include "home/HomePage.h"
#include "imaging/FileThumbnailLoader.h"
#include "library/CatalogueContext.h"
#include "library/CatalogueEndpoint.h"
#include "library/TemplateCollections.h"
#include "library/ui/ImageLibraryService.h"
#include "live/DeepLinkListener.h"
#include "newproject/ui/GalleryPreviews.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"
#include "live/PublishRun.h"
#include "live/ui/PublicationRecord.h"
#include "projects/ProjectDialogs.h"
#include "projects/ProjectService.h"
#include "projects/ProjectThumbnails.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "projects/open/ModalOpenProjectUi.h"
#include "projects/open/ProjectModel.h"
#include "projects/open/ThumbnailRefresh.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFolders.h"
#include "platform/FileSystemService.h"
#include "platform/LocalStorage.h"
#include "projects/ui/RepatriationModal.h"
#include "render/DuotoneTexture.h"
#include "render/RenderFonts.h"
#include "render/Renderer.h"
#include "shell/NativeShell.h"

#include "config/ApplicationContext.h"
#include "core/Futures.h"
#include "core/WorkerPools.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>

namespace vellumo {

namespace {

// How much older than the page's start a temporary must be to be swept.
constexpr int STRAY_TEMPORARY_MARGIN_S = 10;

bool isInterfaceLanguage(const QString& code)
{
    for (const I18n::Language& language : I18n::LANGUAGES) {
        if (code == QLatin1String(language.code))
            return true;
    }
    return false;
}

qint64 monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

AppRoot* AppRoot::mount(QMainWindow& window, Environment environment)
{
    if (!environment.services.fileSystem)
        throw std::invalid_argument("the page root needs the file-system service");

    // While the window is built.
    QThread* preload = preloadForStart();

    auto* root = new AppRoot(std::move(environment), &window);
    root->m_preload = preload;
    window.setCentralWidget(root);
    root->m_start.record(QStringLiteral("translations"));
    root->m_start.record(QStringLiteral("theme"));
    root->wireBeforeShow();
    root->buildStartTable();
    // The screen is in the first frame; the mount-time work after it takes
    // a turn of the event loop each, so the window paints and answers
    // meanwhile.
    QTimer::singleShot(0, root, [root] { root->m_start.run(root, QStringLiteral("screen")); });
    return root;
}

AppRoot::AppRoot(Environment environment, QWidget* parent)
    : QWidget(parent)
    , m_env(std::move(environment))
    , m_startedAt(QDateTime::currentDateTimeUtc())
{
    setObjectName(QStringLiteral("AppRoot"));
    // Texts and colours are right from the window's first frame; the initial
    // document below is named in the language chosen here.
    m_localStorage = std::make_unique<LocalStorage>(LocalStorage::defaultPath());
    m_i18n = std::make_unique<I18n>(QString::fromLatin1(I18n::RESOURCE_ROOT), *m_localStorage);
    m_i18nInstall = std::make_unique<I18n::Install>(*m_i18n);
    m_i18n->detectLanguage();
    m_theme = std::make_unique<Theme>(*m_localStorage);
    m_themeInstall = std::make_unique<Theme::Install>(*m_theme);
    Theme::applyTheme();
    m_start.setListener(m_env.trace);
    // Enter presses the focused button and a ring shows the keyboard focus,
    // on every screen and in every dialog.
    m_keyboard = std::make_unique<KeyboardFocus>();
    const PlatformServices& services = m_env.services;
    m_pools = std::make_unique<WorkerPools>();

    m_library = std::make_unique<LibraryThread>(
        m_env.databasePath.isEmpty() ? LocalDatabase::defaultPath() : m_env.databasePath);
    m_library->setExitLimit(m_env.libraryExitLimit);
    m_settings = std::make_unique<Settings>(*m_library, nullptr);
    m_mountMs = monotonicMs();
    if (m_env.installTelemetry) {
        FrameTelemetry::Services telemetry;
        telemetry.files = services.fileSystem;
        telemetry.http = services.http;
        telemetry.endpoint = m_env.config.endpoints.telemetry;
        telemetry.os = services.osFacts;
        telemetry.mountMs = m_mountMs;
        telemetry.monotonic = monotonicMs;
        telemetry.factsLimitMs = m_env.telemetryFactsLimitMs;
        m_telemetry = std::make_unique<FrameTelemetry>(parent, *m_settings, std::move(telemetry));
    }
    ProjectService::Options projectOptions;
    const auto storeFiles = std::make_shared<ServiceStoreFiles>(services.fileSystem);
    m_projects = std::make_unique<ProjectService>(*m_library, storeFiles, StoreFolders::platform(),
        services.dialogs
            ? std::make_shared<ProjectDialogs>(services.dialogs, [](const QString& key) { return I18n::t(key); })
            : nullptr,
        projectOptions);
    m_images = std::make_shared<ImageCache>();
    m_notices = std::make_unique<NoticeSignals>();
    m_faces = std::make_unique<FontFaceSet>();
    m_renderFonts = std::make_unique<RenderFonts>(m_faces.get(), *m_notices);
    if (services.http) {
        m_catalogue = std::make_unique<CatalogueContext>(
            *m_library, *services.http, services.fileSystem, *m_localStorage, CatalogueEndpoint::fromConfig(m_env.config));
        m_catalogue->setWorkers(m_pools->work());
        m_textures = std::make_unique<DuotoneTextures>(*services.http,
            [catalogue = m_catalogue.get()] { return catalogue->textureCatalogueAccess(); },
            *m_notices);
        m_textures->setWorkers(m_pools->work());
        m_collections = std::make_unique<TemplateCollections>(*m_catalogue);
        m_galleryPreviews = std::make_unique<GalleryPreviews>(*m_collections, *m_renderFonts, *m_images);
        if (m_env.loadGoogleFonts) {
            GoogleFontsLoader::Options googleFonts = GoogleFontsLoader::Options::fromConfig(m_env.config);
            googleFonts.workers = m_pools->work();
            m_googleFonts = std::make_unique<GoogleFontsLoader>(*services.http, *m_faces, std::move(googleFonts));
        }
    }

    LayoutRenderer::Dependencies rendering;
    rendering.images = m_images.get();
    rendering.pool = m_pools->work();
    useRenderFonts(rendering, *m_renderFonts, *m_faces);
    rendering.loadTexture = [textures = textures()](const QString& path, const QString& tint, int width) {
        return textures.load(path, tint, width);
    };
    rendering.reportFondUnavailable = [textures = textures()](const QString& path, const QString& origine) {
        textures.reportUnavailable(path, origine);
    };
    m_renderer = std::make_unique<LayoutRenderer>(std::move(rendering));

    FontLibrary::Services fonts;
    fonts.store = std::make_shared<FontLibraryService>(services.fileSystem);
    fonts.files = services.fileSystem;
    fonts.assets = services.assetFiles;
    fonts.http = services.http.data();
    fonts.faces = m_faces.get();
    FontLibrary::Options fontOptions = FontLibrary::Options::fromConfig(m_env.config);
    fontOptions.pool = m_pools->work();
    m_fontLibrary = std::make_unique<FontLibrary>(std::move(fonts), std::move(fontOptions));

    m_deepLinks = std::make_unique<DeepLinkModel>();
    m_deepLinkLog = std::make_shared<DeepLinkLog>(services.fileSystem);
    m_deepLinkListener = std::make_unique<DeepLinkListener>(*m_deepLinks, m_deepLinkLog);
    m_liveEngine = std::make_unique<LiveEngineSetting>(*m_settings);
    // A publication goes on when its dialog or the editor page goes away,
    // and is recorded on the project it was made from.
    m_publishRun = std::make_unique<PublishRun>(PublishRun::Dependencies{liveEngineClient(),
        [renderer = m_renderer.get()](const Template& layout) { return renderMaskPng(*renderer, layout); },
        m_deepLinks.get(), {}});
    // The open project's metadata follow when it is still the one published.
    connect(m_publishRun.get(), &PublishRun::published, this, [this](const PublishOutcome& outcome) {
        enregistrerPublication(m_projects.get(), m_openProject.get(), outcome,
            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    });

    m_navigation = std::make_unique<NavigationModel>();
    m_previews = std::make_unique<PreviewVisibilityModel>(*m_localStorage);

    m_history = std::make_unique<HistoryModel>(
        makeInitialDocument(I18n::t(QStringLiteral("newProject.defaultName"))), nullptr);
    m_selection = std::make_unique<SelectionModel>(nullptr);
    m_cropMode = std::make_unique<CropModeModel>(nullptr);
    m_templates = std::make_unique<TemplateModel>(*m_history, *m_selection, nullptr);
    m_templates->setImageDecoding(m_images.get(), m_pools->work());
    m_pipette = std::make_unique<PipetteModel>(nullptr);
    if (services.updater && services.http) {
        UpdateModel::Services updates = UpdateModel::Services::from(*services.updater, *services.http, services.relaunch);
        updates.signalerVerification = [this](const QString& motif) {
            reportStartupFact([motif](StartupFacts& facts) { facts.setUpdateCheckResult(motif); });
        };
        m_updates = std::make_unique<UpdateModel>(std::move(updates));
    }
    m_reglages = std::make_unique<ReglagesServices>(
        ReglagesServices::from(*m_settings, *m_liveEngine, *m_projects, services.dialogs, services.shell));

    m_openUi = std::make_unique<ModalOpenProjectUi>(this);
    ProjectModel::Dependencies project(*m_projects, *m_templates, *m_settings, *m_openUi);
    const auto thumbnailFiles = std::make_shared<ProjectThumbnails>(storeFiles, StoreFolders::platform());
    // A thumbnail written (after a save, an import, a template's creation)
    // reaches the home cards at once: their row names it, and the card
    // picture of that file is made again.
    m_storeThumbnail = [this, store = ThumbnailRefresh::storingIn(*m_library, thumbnailFiles), thumbnailFiles](
                           const QString& projectId, const QByteArray& png) {
        return thenOn(store(projectId, png), this, "vignette enregistrée", [this, projectId, thumbnailFiles] {
            thumbnailStored(projectId, thumbnailFiles->cheminVignette(projectId));
        });
    };
    project.saveThumbnail = m_storeThumbnail;
    project.renderThumbnail = ThumbnailRefresh::rendering(*m_renderer);
    m_openProject = std::make_unique<ProjectModel>(std::move(project));
    connect(m_openProject.get(), &ProjectModel::navigateToEditor, this, [this] { m_navigation->navigate(Page::Editor); });
    connect(m_openProject.get(), &ProjectModel::navigateToHome, this, [this] {
        // The closed project's pictures stay decoded in the shared cache
        // until something else pushes them out: let them go with it.
        m_images->clear();
        m_navigation->navigate(Page::Home);
    });
    m_galerie = std::make_unique<GalerieNouveauProjetModel>();
    m_launchers = std::make_unique<ToolbarLaunchers>();
    registerEditorDialogs();
    registerNewProjectDialog();
    if (services.http) {
        FondIAServices fondIA;
        fondIA.document = [this] { return m_templates.get(); };
        fondIA.contentType = [this] { return m_openProject->contentType(); };
        fondIA.http = services.http.data();
        fondIA.shell = services.shell.get();
        fondIA.settings = m_settings.get();
        fondIA.cloudBase = m_env.config.endpoints.cloudApi;
        fondIA.pool = m_pools->work();
        fondIA.render = [renderer = m_renderer.get()](const Template& layout, const RenderOptions& options) {
            return renderer->renderToCanvas(layout, options);
        };
        registerFondIADialog(*m_launchers, std::move(fondIA));
    }
    // Card pictures are read through the asset scope; without one (a root
    // built alone) there is nothing to show.
    FileThumbnailLoader::Options cardThumbnails;
    cardThumbnails.pool = m_pools->thumbnails();
    m_cardThumbnails = std::make_unique<FileThumbnailLoader>(services.assetFiles
            ? FileThumbnailLoader::assetReader(services.assetFiles)
            : FileThumbnailLoader::Reader([](const QString&) -> QByteArray { throw std::runtime_error("no asset scope"); }),
        std::move(cardThumbnails));
    HomeLibraryModel::Sources homeSources;
    homeSources.listProjects = [this] { return m_projects->listerProjets(); };
    homeSources.listTrash = [this] { return m_projects->listerCorbeille(); };
    homeSources.listPublishedEvents = [this] { return m_projects->listerEvenementsPublies(); };
    homeSources.reindex = [this] { return m_projects->reindexer(); };
    homeSources.reindexRepaired = [this](int count) { reportStartupFact([count](StartupFacts& facts) { facts.setReindexRepaired(count); }); };
    m_homeLibrary
        = std::make_unique<HomeLibraryModel>(std::move(homeSources), HomeLibraryModel::PreferenceStore::in(*m_localStorage));

    ImageLibraryService::Dependencies imageLibrary;
    imageLibrary.library = m_library.get();
    imageLibrary.catalogue = m_catalogue.get();
    imageLibrary.files = services.fileSystem;
    imageLibrary.assetFiles = services.assetFiles;
    imageLibrary.projects = m_projects.get();
    imageLibrary.dialogs = services.dialogs;
    imageLibrary.importedFontFamilies = [fonts = m_fontLibrary.get()] {
        const QSet<QString> families = fonts->importedFamilies();
        return QStringList(families.begin(), families.end());
    };
    imageLibrary.textures = textures();
    imageLibrary.workers = m_pools->work();
    imageLibrary.thumbnailWorkers = m_pools->thumbnails();
    imageLibrary.storage = m_localStorage.get();
    imageLibrary.images = m_images.get();
    m_imageLibrary = std::make_unique<ImageLibraryService>(std::move(imageLibrary));
    m_imageLauncher = std::make_unique<ImageLibraryLauncher>();
    m_imageLibrary->registerWith(*m_imageLauncher, this);

    // The update banner's place, above the screens.
    m_updateBanner = new QWidget(this);
    m_updateBanner->setObjectName(QStringLiteral("updateBannerPlace"));
    m_updateBanner->hide();

    PageSwitch::Screens screens;
    screens.home = [this](QWidget* parent) -> QWidget* {
        return makeHomePage(parent);
    };
    screens.editor = [this](QWidget* parent) -> QWidget* { return makeEditorPage(parent); };
    m_pageSwitch = new PageSwitch(*m_navigation, std::move(screens), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_updateBanner);
    column->addWidget(m_pageSwitch, 1);
}

AppRoot::~AppRoot()
{
    // The screens and the page's overlays hold references to the models:
    // they go first.
    if (OverlayHost* host = OverlayHost::find(this)) {
        for (QWidget* overlay : host->overlays())
            delete overlay;
    }
    delete m_pageSwitch;
    m_pageSwitch = nullptr;
    delete m_repatriation;

    // Qt's font database and plugins must not be loading as the program ends.
    if (m_preload)
        m_preload->wait();

    // Work still running on the page's pools (decodes, thumbnails, exports,
    // the catalogue's files) uses the services below. The pools take no new
    // work, the decodes and thumbnails not started are dropped (their futures
    // cancelled), and what runs, or is queued to write a file, ends before
    // any service goes, however long it takes: past the limit a log line
    // says the page still waits. Answers find their screens gone and are
    // dropped.
    m_pools->drain(m_env.poolExitLimit);

    m_renderTexts.reset();

    // The events recorded until now go to their file; store work queued
    // before the window closed (a last save) ends on disk before the
    // program does; the event file's writer is waited for as the telemetry
    // goes.
    if (m_telemetry)
        m_telemetry->module().flush();
    if (!m_library->shutdown(m_env.libraryExitLimit))
        qWarning().noquote() << "[Vellumo] Le fil de la bibliothèque n'a pas fini dans le délai de sortie";
    m_telemetry.reset();
}

void AppRoot::wireBeforeShow()
{
    // Before the first render: the Windows faces of the built-in list have
    // their stand-ins where they are missing.
    installWindowsFaceTwins();
    m_start.record(QStringLiteral("windowsFaceTwins"));

    m_renderTexts = std::make_unique<RenderTextTranslation>(
        [](const QString& key, const QVariantHash& params) { return I18n::t(key, params); });
    m_start.record(QStringLiteral("renderTextTranslator"));


    if (QWidget* top = window()) {
        top->setWindowIcon(appIcon());
        QGuiApplication::setWindowIcon(appIcon());
    }

    if (m_env.shell) {
        connect(m_env.shell, &NativeShell::deepLinkReceived, m_deepLinkListener.get(),
            &DeepLinkListener::onDeepLinkReceived);
    }

    m_toastHost = new ToastHost(window());
}

void AppRoot::buildStartTable()
{
    // In the order the page's mount-time work starts: what sits deepest in
    // the tree first, the start effect of the outermost piece last.
    std::function<void()> googleFonts = [] {};
    if (m_googleFonts)
        googleFonts = [this] { m_googleFonts->start(); };
    m_start.add(QStringLiteral("googleFonts"), googleFonts);
    m_start.add(QStringLiteral("updateBanner"), [this] { mountUpdateBanner(); });
    m_start.add(QStringLiteral("deepLinkListener"),
        [this] { m_deepLinkListener->mount(m_env.services.deepLinks.data()); });
    m_start.add(QStringLiteral("frameNotices"), [this] { mountFrameNotices(); });
    m_start.add(QStringLiteral("screen"), [this] { m_pageSwitch->mountScreen(); });
    m_start.add(QStringLiteral("repatriation"), [this] {
        m_repatriation = new RepatriationModal(this, *m_projects, *m_library);
        // Home lists what the dialog left: no forgotten entry, no old path.
        connect(m_repatriation, &RepatriationModal::libraryChanged, m_homeLibrary.get(),
            [this] { m_homeLibrary->refresh(); });
    });
    m_start.add(QStringLiteral("telemetryConsent"), [this] { TelemetryConsent::mount(this, *m_settings); });
    m_start.add(QStringLiteral("openProject"), [this] { mountOpenProject(); });
    m_start.add(QStringLiteral("telemetryStart"), [this] { startTelemetry(); });
    m_start.add(QStringLiteral("navigation"), [this] { m_navigation->recordStart(); });
    m_start.add(QStringLiteral("fontLibrary"), [this] {
        // Renders wait (bounded) for the imported faces before giving up on
        // a family.
        m_renderFonts->registerFontImports(m_fontLibrary->start());
    });
    m_start.add(QStringLiteral("requiredUpdate"), [this] {
        if (m_updates)
            RequiredUpdateModal::mount(*m_updates, this);
    });
    m_start.add(QStringLiteral("updateCheck"), [this] {
        if (m_updates)
            m_updates->verifier();
    });
    m_start.add(QStringLiteral("startEffect"), [this] { runStartEffect(); });
}

void AppRoot::mountUpdateBanner()
{
    if (!m_updates)
        return;
    auto* place = new QVBoxLayout(m_updateBanner);
    place->setContentsMargins(0, 0, 0, 0);
    auto* banner = new UpdateBanner(*m_updates, m_updateBanner);
    place->addWidget(banner);
    // The place takes the banner's height only while the banner shows.
    auto follow = [this] { m_updateBanner->setVisible(m_updates->status() == StatutMaj::Optional); };
    connect(m_updates.get(), &UpdateModel::changed, m_updateBanner, follow);
    follow();
}

std::function<std::optional<LiveEngineClient>()> AppRoot::liveEngineClient() const
{
    return [http = m_env.services.http, endpoint = m_env.config.endpoints.liveEngine]() -> std::optional<LiveEngineClient> {
        if (!http)
            return std::nullopt;
        return LiveEngineClient(*http, endpoint);
    };
}

TextureAccess AppRoot::textures() const
{
    return TextureAccess{m_textures.get(), m_notices.get()};
}

QWidget* AppRoot::boutonReglages(QWidget* parent, const QString& extraClass) const
{
    return new BoutonReglages(*m_reglages, parent, extraClass);
}

void AppRoot::mountFrameNotices()
{
    HubNotice::fontSubstituted(m_pageSwitch, *m_notices);
    HubNotice::fondUnavailable(m_pageSwitch, *m_notices);

    EspaceEssaiServices services;
    services.lireCatalogBaseUrl = [settings = m_settings.get()] {
        return mapFuture(settings->getSetting(QString::fromLatin1(SETTING_CATALOG_BASE_URL)), [](const std::optional<QString>& value) { return value.value_or(QString()); });
    };
    services.defaultCatalogBaseUrl = CatalogueEndpoint::fromConfig(m_env.config).defaultBaseUrl;
    services.ecrireCatalogBaseUrl = [settings = m_settings.get()](const QString& value) {
        return settings->setSetting(QString::fromLatin1(SETTING_CATALOG_BASE_URL), value);
    };
    if (m_textures) {
        services.clearTextureCache = [textures = m_textures.get()] {
            textures->clearCache();
            return readyFuture();
        };
    }
    if (m_collections) {
        // Switching the catalogue space leaves nothing of the other one.
        services.clearCollectionsCache = [collections = m_collections.get()] {
            return collections->clearCollectionsCache();
        };
        services.clearGalleryPreviews = [previews = m_galleryPreviews.get()] {
            previews->clearGalleryPreviews();
            return readyFuture();
        };
        services.syncCollectionsForce = [collections = m_collections.get()] {
            return mapFuture(collections->syncCollectionsFromRemote(true), [](const CollectionsSyncResult&) {});
        };
        services.notifyCollectionsChanged = [collections = m_collections.get()] {
            collections->notifyCollectionsChanged();
        };
    }
    services.storage = m_localStorage.get();
    new AvertissementEspaceEssai(m_pageSwitch, std::move(services));
}

void AppRoot::reportStartupFact(const std::function<void(StartupFacts&)>& report)
{
    // This page's telemetry holds its facts from the start: the re-index
    // may end before the module is installed for the whole program, and a
    // fact reported then must not be lost.
    if (m_telemetry) {
        report(m_telemetry->module().facts());
        return;
    }
    if (TelemetryModule* module = telemetryModule())
        report(module->facts());
}

void AppRoot::startTelemetry()
{
    // Once for the life of the page.
    if (m_telemetryStarted)
        return;
    m_telemetryStarted = true;
    if (m_telemetry) {
        installTelemetryModule(&m_telemetry->module());
        m_telemetry->telemetryStart().demarrer();
    }
    m_templates->setCatalogueUseTracker(catalogueUseTracker());
}

void AppRoot::mountOpenProject()
{
    showWindowTitle();
    connect(m_openProject.get(), &ProjectModel::windowTitleChanged, this, [this] { showWindowTitle(); });
    // A document never saved is named in the language shown.
    I18n::onLanguageChanged(this, [this] { showWindowTitle(); });

    if (!m_env.shell)
        return;
    QPointer<NativeShell> shell = m_env.shell;
    ProjectModel::ActionsFenetre actions;
    actions.retenir = [shell] {
        if (shell)
            shell->fermeture_retenue();
    };
    actions.terminerSession = &terminerSession;
    actions.detruire = [shell] { return shell && shell->destroyMainWindow(); };
    actions.quitterDeForce = [shell] {
        if (shell)
            shell->quitter_vellumo();
    };
    shell->setCloseHandler(m_openProject.get(), m_openProject->gestionnaireFermeture(std::move(actions)));
}

void AppRoot::showWindowTitle()
{
    QWidget* top = window();
    if (top && top != this)
        top->setWindowTitle(m_openProject->windowTitle());
}

void AppRoot::runStartEffect()
{
    Theme::applyTheme();
    const auto withoutDatabase = [this](const std::exception_ptr& error) { startWithoutDatabase(errorText(error)); };
    whenSettled(
        m_library->initDatabase(), this, "démarrage",
        [this, withoutDatabase] {
            qInfo().noquote() << "[Vellumo] Base de données initialisée";
            sweepEarlierTemporaries();
            whenSettled(
                m_settings->getSetting(QString::fromLatin1(SETTING_LANGUAGE)), this, "langue enregistrée",
                [this](const std::optional<QString>& stored) {
                    adoptStoredLanguage(stored);
                    whenSettled(
                        m_liveEngine->chargerReglageMoteurLive(), this, "réglage Orlane", [this] { endStartEffect(); },
                        [this](const std::exception_ptr&) { endStartEffect(); });
                },
                withoutDatabase);
        },
        withoutDatabase);
}

void AppRoot::adoptStoredLanguage(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return;
    if (!isInterfaceLanguage(*stored)) {
        qWarning().noquote() << "[Vellumo] Langue enregistrée inconnue, ignorée :" << *stored;
        return;
    }
    if (*stored != m_i18n->language())
        m_i18n->changeLanguage(*stored);
}

void AppRoot::startWithoutDatabase(const QString& error)
{
    qCritical().noquote() << "[Vellumo] Démarrage sans base des réglages :" << error;
    trackErrorHandled(QStringLiteral("load"), QStringLiteral("E_BASE_REGLAGES"));
    sweepEarlierTemporaries();
    endStartEffect();
}

void AppRoot::sweepEarlierTemporaries()
{
    std::shared_ptr<const FileSystemService> files = m_env.services.fileSystem;
    if (!files)
        return;
    // Only what an earlier run left: files last written before this page
    // started, by more than the coarsest file times (two seconds on FAT
    // sticks), so that no write of this run loses its temporary.
    const QDateTime before = m_startedAt.addSecs(-STRAY_TEMPORARY_MARGIN_S);
    auto sweep = [this, files, before](const QString& projectsDir) {
        std::vector<TemporaryFolder> folders = ownedTemporaryFolders(projectsDir);
        whenSettled(
            runOnPool(m_pools->work(),
                [files, folders = std::move(folders), before] { return sweepStrayTemporaries(*files, folders, before); }),
            this, "temporaires des sessions précédentes", [this](int removed) { emit strayTemporariesSwept(removed); },
            [](const std::exception_ptr&) {});
    };
    // The projects folder the settings name (the default one without them).
    whenSettled(m_projects->getProjectsDir(), this, "dossier des projets", sweep,
        [sweep](const std::exception_ptr&) { sweep(QString()); });
}

void AppRoot::endStartEffect()
{
    if (m_startEffectEnded)
        return;
    m_startEffectEnded = true;
    emit startEffectFinished();
    if (m_env.warmUp)
        QTimer::singleShot(0, this, [this] { warmUp(); });
}

void AppRoot::warmUp()
{
    whenSettled(
        warmRenderer(m_pools->work()), this, "préchauffage", [this] { emit warmedUp(); }, [](const std::exception_ptr&) {});
}

void AppRoot::newProject()
{
    // False when the user kept the unsaved changes: the editor stays shut.
    whenSettled(
        m_openProject->newProject(), this, "nouveau projet",
        [this](bool created) {
            if (created)
                m_navigation->navigate(Page::Editor);
        },
        [](const std::exception_ptr& error) {
            qWarning().noquote() << "[Vellumo] Nouveau projet impossible :" << errorText(error);
        });
}

void mountAppRoot(NativeShell& shell)
{
    mountAppRootWith(shell, {});
}

AppRoot* mountAppRootWith(NativeShell& shell, const std::function<void(AppRoot::Environment&)>& adjust)
{
    QMainWindow* window = shell.mainWindow();
    if (!window)
        throw std::runtime_error("window main does not exist");
    AppRoot::Environment environment;
    environment.services = shell.services();
    if (const ApplicationContext* context = shell.context())
        environment.config = context->config;
    environment.shell = &shell;
    if (adjust)
        adjust(environment);
    return AppRoot::mount(*window, std::move(environment));
}

} // namespace vellumo

#include "moc_AppRoot.cpp"

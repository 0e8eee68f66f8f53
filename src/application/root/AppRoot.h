#pragma once

// The page root: the central widget of window `main` and the owner of
// everything that lives as long as the page. Screens come and go under it as
// the user navigates; the services and models below never do.
//
// Owned, outermost first: the local storage of the small preferences (the
// application-data folder's "localstorage.ini"); the translations and the
// theme, installed as the program's current ones while the page lives; the keyboard focus
// behaviour; the worker pools (drained before the services go); the library thread, the settings and the project service; the
// usage telemetry; the process-wide services the screens are handed (the
// image cache, the notices hub, the font faces and the render fonts, the
// texture loader, the renderer); the imported fonts; the deep-link requests, their listener and the live-engine
// setting; the navigation and the preview switch; the document under edit
// (history, selection, crop mode, template, pipette), the open project with
// its dialogs and the new-project galleries' request; the page switch (the
// toast host, the three notices, then the current screen); the repatriation
// check and the telemetry consent over it.
//
// The open project names the window and answers the window's close requests
// (it asks about unsaved changes, ends the usage session, then lets the
// shell destroy the window).
//
// The update model with its banner above the screens, its blocking screen
// and its start check; the settings dialog's services, for the gear buttons
// of the screens (boutonReglages).
//
// Start: the root's constructor installs the translations (language
// detected) and applies the theme before the window first shows; mount()
// makes the root and wires the process-wide pieces; the
// start table then runs from a zero-delay timer, each step only starting its
// work, the start effect last; once the settings database is open (or known
// to be out of reach), the start effect sweeps from the program's folders the
// temporaries a run killed in the middle of a write left (StrayTemporaries).
// Constructors do no work.
//
//   RunOptions options;
//   options.mountPage = mountAppRoot;

#include "config/ConfigRecord.h"
#include "database/LibraryThread.h"
#include "application/root/StartSequence.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "telemetry/StartupFacts.h"
#include "render/DuotoneTexture.h"
#include "render/PngExport.h"
#include "live/LiveEngineClient.h"
#include "shell/PlatformServices.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QMainWindow;

class QThread;

namespace vellumo {

class CatalogueContext;
struct CollectionFunctions;
class HomeCreationService;
class GalleryPreviews;
class TemplateCollections;
class CropModeModel;
class DeepLinkListener;
class DeepLinkLog;
class DeepLinkModel;
class DuotoneTextures;
class FontFaceSet;
class ImageCache;
class KeyboardFocus;
class LayoutRenderer;
class NoticeSignals;
class RenderFonts;
class RenderTextTranslation;
class FileThumbnailLoader;
class FontLibrary;
class FrameTelemetry;
class GalerieNouveauProjetModel;
class ModalOpenProjectUi;
class GoogleFontsLoader;
class HomeLibraryModel;
class HistoryModel;
class HomePage;
class ImageLibraryLauncher;
class ImageLibraryService;
class LiveEngineSetting;
class LocalStorage;
class NativeShell;
class NavigationModel;
class ProjectModel;
struct ProjectEntry;
class PageSwitch;
class PipetteModel;
class PreviewVisibilityModel;
class PublishRun;
class RepatriationModal;
class ProjectService;
struct ReglagesServices;
class SelectionModel;
class Settings;
class TemplateModel;
class ToastHost;
class ToolbarLaunchers;
class UpdateModel;
class WorkerPools;

class AppRoot : public QWidget
{
    Q_OBJECT

public:
    struct Environment
    {
        // The platform services; the file system is required.
        PlatformServices services;
        ConfigRecord config = ConfigRecord::defaults();
        // The native shell: close handler and links of later launches. Null
        // when a test builds the root alone.
        NativeShell* shell = nullptr;
        // kestrane.db; empty: the application-data folder's.
        QString databasePath;
        std::chrono::milliseconds libraryExitLimit = LibraryThread::DEFAULT_EXIT_LIMIT;
        // After how long the page, as it goes, logs that work still runs on
        // its pools. It waits for that work however long it takes: the work
        // holds the services that go next.
        std::chrono::milliseconds poolExitLimit = std::chrono::seconds(10);
        // Tests switch off what would reach the network or install
        // process-wide pieces of their own.
        bool loadGoogleFonts = true;
        bool installTelemetry = true;
        // How long "session.start" waits for the start-up facts at most.
        int telemetryFactsLimitMs = StartupFacts::STARTUP_FACTS_TIMEOUT_MS;
        // After the start: the render fonts and the worker pool warmed off
        // the interface thread, so the first render is as fast as the next.
        bool warmUp = true;
        // Hears the start trace as it is recorded.
        StartSequence::Listener trace;
    };

    // Mounts the page root as the central widget of `window`. Throws
    // std::invalid_argument without a file-system service.
    static AppRoot* mount(QMainWindow& window, Environment environment);

    ~AppRoot() override;

    // The small preferences' store, handed to whoever keeps one.
    LocalStorage& localStorage() const { return *m_localStorage; }
    LibraryThread& library() const { return *m_library; }
    // The pools the page's work runs on, handed to the services and screens.
    WorkerPools& pools() const { return *m_pools; }
    Settings& settings() const { return *m_settings; }
    ProjectService& projects() const { return *m_projects; }
    DeepLinkModel& deepLinks() const { return *m_deepLinks; }
    LiveEngineSetting& liveEngine() const { return *m_liveEngine; }
    // The publication to the live engine, which outlives its dialog and the
    // editor page.
    PublishRun& publishRun() const { return *m_publishRun; }
    // The image library's services and remembered state, one for the page:
    // registerWith() for the editor panels' launcher, openManager() for the
    // home screen.
    ImageLibraryService& imageLibrary() const { return *m_imageLibrary; }
    NavigationModel& navigation() const { return *m_navigation; }
    PreviewVisibilityModel& previews() const { return *m_previews; }
    HistoryModel& history() const { return *m_history; }
    SelectionModel& selection() const { return *m_selection; }
    CropModeModel& cropMode() const { return *m_cropMode; }
    TemplateModel& templates() const { return *m_templates; }
    PipetteModel& pipette() const { return *m_pipette; }
    GalerieNouveauProjetModel& galerieNouveauProjet() const { return *m_galerie; }
    FontLibrary& fontLibrary() const { return *m_fontLibrary; }
    // The process-wide services the screens are handed.
    ImageCache& images() const { return *m_images; }
    NoticeSignals& notices() const { return *m_notices; }
    FontFaceSet& faces() const { return *m_faces; }
    RenderFonts& renderFonts() const { return *m_renderFonts; }
    LayoutRenderer& renderer() const { return *m_renderer; }
    // The tinted textures (unavailable without HTTP).
    TextureAccess textures() const;
    // The template collections and their gallery previews; null without an
    // HTTP service.
    TemplateCollections* templateCollections() const { return m_collections.get(); }
    GalleryPreviews* galleryPreviews() const { return m_galleryPreviews.get(); }
    PageSwitch& pageSwitch() const { return *m_pageSwitch; }
    // The open project: the document under edit bound to a library file.
    ProjectModel& openProject() const { return *m_openProject; }
    // The home screen's list, kept between visits.
    HomeLibraryModel& homeLibrary() const { return *m_homeLibrary; }
    // Where the editor bar's dialogs register their openers.
    ToolbarLaunchers& launchers() const { return *m_launchers; }
    // Null without an updater service (tests that build the root alone).
    UpdateModel* updates() const { return m_updates.get(); }
    const ReglagesServices& reglages() const { return *m_reglages; }
    // The settings button the screens show (a BoutonReglages).
    QWidget* boutonReglages(QWidget* parent, const QString& extraClass = {}) const;

    const StartSequence& start() const { return m_start; }
    bool startEffectEnded() const { return m_startEffectEnded; }

signals:
    // The start effect has ended, with or without the settings database.
    void startEffectFinished();
    // The render fonts and the worker pool are warm.
    void warmedUp();
    // The temporaries earlier runs left in the program's folders are gone
    // (`removed` of them).
    void strayTemporariesSwept(int removed);

private:
    AppRoot(Environment environment, QWidget* parent);

    void wireBeforeShow();
    void buildStartTable();
    void mountFrameNotices();
    void startTelemetry();
    // Hands a start-up fact to telemetry (kept until "session.start").
    void reportStartupFact(const std::function<void(StartupFacts&)>& report);
    void mountOpenProject();
    void showWindowTitle();
    void runStartEffect();
    void adoptStoredLanguage(const std::optional<QString>& stored);
    void startWithoutDatabase(const QString& error);
    void endStartEffect();
    // Removes, off the interface thread, the temporaries an earlier run
    // killed in the middle of a write left in the program's folders.
    void sweepEarlierTemporaries();
    void warmUp();
    void newProject();
    QWidget* makeHomePage(QWidget* parent);
    // A project's thumbnail was written to `path`.
    void thumbnailStored(const QString& projectId, const QString& path);
    void mountMaskImport(HomePage* page);
    void exportProjectPng(const ProjectEntry& project, QPointer<HomePage> page, PngSaver save);
    void openSharePreview(const ProjectEntry& project, QPointer<HomePage> page, PngSaver save);
    void openLargePreview(const ProjectEntry& project, QPointer<HomePage> page);
    QWidget* makeEditorPage(QWidget* parent);
    void mountUpdateBanner();
    void registerEditorDialogs();
    // The new-project dialog: its opener for the editor's bar and the home
    // screen, and the creations both go through.
    void registerNewProjectDialog();
    CollectionFunctions collectionFunctions();
    void openNewProjectOver(QWidget* home);
    // The live engine's client at the configured address; none without HTTP.
    std::function<std::optional<LiveEngineClient>()> liveEngineClient() const;

    Environment m_env;
    // Gone last: the translations, the theme and the services below keep
    // their preferences in it.
    std::unique_ptr<LocalStorage> m_localStorage;
    // The program's translations and theme, current while the page lives:
    // gone last, after everything that shows them.
    std::unique_ptr<I18n> m_i18n;
    std::unique_ptr<I18n::Install> m_i18nInstall;
    std::unique_ptr<Theme> m_theme;
    std::unique_ptr<Theme::Install> m_themeInstall;
    StartSequence m_start;
    // What the start loads meanwhile on a thread of its own (preloadForStart).
    QPointer<QThread> m_preload;
    bool m_startEffectEnded = false;
    bool m_telemetryStarted = false;
    // When this page started: what it writes from then on is never swept.
    QDateTime m_startedAt;

    // Gone after the services: drained in the destructor before they go.
    std::unique_ptr<WorkerPools> m_pools;
    // Destroyed last: queued store work finishes before the thread ends.
    std::unique_ptr<LibraryThread> m_library;
    std::unique_ptr<Settings> m_settings;
    // Gone after the library thread: its event file is written out last.
    std::unique_ptr<FrameTelemetry> m_telemetry;
    std::unique_ptr<ProjectService> m_projects;
    std::unique_ptr<KeyboardFocus> m_keyboard;
    // The decoded pictures the stage, the panels and the renders share;
    // the work still using it when the page goes keeps it a while.
    std::shared_ptr<ImageCache> m_images;
    // Where renders and loaders report what the notices tell the user.
    std::unique_ptr<NoticeSignals> m_notices;
    // The faces added to Qt's font database, and the renders' wait for them.
    std::unique_ptr<FontFaceSet> m_faces;
    std::unique_ptr<RenderFonts> m_renderFonts;
    std::unique_ptr<CatalogueContext> m_catalogue;
    std::unique_ptr<DuotoneTextures> m_textures;
    std::unique_ptr<LayoutRenderer> m_renderer;
    // Render error messages in the page's language.
    std::unique_ptr<RenderTextTranslation> m_renderTexts;
    std::unique_ptr<TemplateCollections> m_collections;
    std::unique_ptr<GalleryPreviews> m_galleryPreviews;
    std::unique_ptr<GoogleFontsLoader> m_googleFonts;
    std::unique_ptr<FontLibrary> m_fontLibrary;
    std::unique_ptr<DeepLinkModel> m_deepLinks;
    // The links' trace, written by the listener and by the home screen.
    std::shared_ptr<DeepLinkLog> m_deepLinkLog;
    std::unique_ptr<DeepLinkListener> m_deepLinkListener;
    std::unique_ptr<LiveEngineSetting> m_liveEngine;
    std::unique_ptr<PublishRun> m_publishRun;
    std::unique_ptr<NavigationModel> m_navigation;
    std::unique_ptr<PreviewVisibilityModel> m_previews;
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<SelectionModel> m_selection;
    std::unique_ptr<CropModeModel> m_cropMode;
    std::unique_ptr<TemplateModel> m_templates;
    std::unique_ptr<PipetteModel> m_pipette;
    std::unique_ptr<ModalOpenProjectUi> m_openUi;
    std::unique_ptr<ProjectModel> m_openProject;
    std::unique_ptr<FileThumbnailLoader> m_cardThumbnails;
    std::unique_ptr<HomeLibraryModel> m_homeLibrary;
    std::unique_ptr<ImageLibraryService> m_imageLibrary;
    // Where the editor panels open the image library.
    std::unique_ptr<ImageLibraryLauncher> m_imageLauncher;
    // Stores a project's thumbnail on the library thread.
    ThumbnailStore m_storeThumbnail;
    std::unique_ptr<GalerieNouveauProjetModel> m_galerie;
    std::unique_ptr<ToolbarLaunchers> m_launchers;
    std::unique_ptr<HomeCreationService> m_creations;
    // The new-project dialog shown, from either screen.
    QPointer<QWidget> m_newProjectDialog;
    std::unique_ptr<UpdateModel> m_updates;
    std::unique_ptr<ReglagesServices> m_reglages;

    QPointer<RepatriationModal> m_repatriation;
    qint64 m_mountMs = 0;
    QWidget* m_updateBanner = nullptr;
    ToastHost* m_toastHost = nullptr;
    PageSwitch* m_pageSwitch = nullptr;
};

// The program's page mount (RunOptions::mountPage): the root over the
// shell's services and configuration.
void mountAppRoot(NativeShell& shell);
// The same with the environment adjusted first (probes and benchmarks).
AppRoot* mountAppRootWith(NativeShell& shell, const std::function<void(AppRoot::Environment&)>& adjust);

} // namespace vellumo

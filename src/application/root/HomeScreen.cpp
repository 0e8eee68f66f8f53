// The home screen as the page root mounts it: the actions its cards and its
// header ask of the rest of the program, and the strip that brings a mask
// of the live engine into the editor.

#include "application/root/AppRoot.h"
#include "core/WorkerPools.h"

#include "home/ApercuGrandModal.h"
#include "controls/FontsModal.h"
#include "controls/SharePreviewModal.h"
#include "core/Json.h"
#include "core/Timeouts.h"
#include "document/ProjectFile.h"
#include "fonts/FontFaceSet.h"
#include "fonts/FontLibrary.h"
#include "kit/I18n.h"
#include "application/root/NavigationModel.h"
#include "application/settings/BoutonReglages.h"
#include "home/HomeLibraryModel.h"
#include "home/HomePage.h"
#include "imaging/FileThumbnailLoader.h"
#include "library/TemplateCollections.h"
#include "library/ui/ImageLibraryService.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "live/LiveEngineSetting.h"
#include "live/ui/ImportMasqueAEditer.h"
#include "platform/AssetFiles.h"
#include "platform/DialogService.h"
#include "projects/ProjectNaming.h"
#include "projects/ProjectService.h"
#include "projects/open/ProjectModel.h"
#include "projects/ui/TrashView.h"
#include "render/PngExport.h"
#include "render/Renderer.h"
#include "shell/NativeShell.h"
#include "core/Futures.h"

#include <QDebug>
#include <QVBoxLayout>

#include <stdexcept>

namespace vellumo {

namespace {

// A library project as the layout it holds.
QFuture<Template> loadLayout(ProjectService& projects, const QString& path)
{
    // The load and the conversion happen as one future. A failed load stays a failed future, so
    // each caller's whenSettled error branch handles it.
    return mapFuture(projects.chargerProjet(path), [](const ProjectFile& file) { return projectFileToTemplate(file); });
}

// Asynchronous results can land after the page is deleted; the QPointer is then null and the
// message is dropped.
void toast(const QPointer<HomePage>& page, const QString& text)
{
    if (page)
        page->showToast(text);
}

} // namespace

QWidget* AppRoot::makeHomePage(QWidget* parent)
{
    const PlatformServices& services = m_env.services;
    // The page is made after its actions: they reach it through this.
    auto owner = std::make_shared<QPointer<HomePage>>();

    // The actions are built before the page exists. Those needing the page read it through
    // `owner`, which stays null until the page is made below, so a call made earlier finds no
    // page.
    HomeActions actions;
    actions.openProjectFromPath = [this](const QString& path) { return m_openProject->openProjectFromPath(path); };
    actions.setOpenPublishOnLoad = [this](bool open) { m_openProject->setOpenPublishOnLoad(open); };
    actions.navigateToEditor = [this] { m_navigation->navigate(Page::Editor); };
    // The log pointer is captured by value; without a log the line is dropped, otherwise it is
    // passed through DeepLinkLog::shownText first.
    actions.logDeepLink = [log = m_deepLinkLog](const QString& line) {
        if (log)
            log->logDeepLink(DeepLinkLog::shownText(line));
    };
    // openNewProjectOver returns at once on a null widget, so a click after the page is gone does
    // nothing.
    actions.newProject = [this, owner] { openNewProjectOver(*owner); };
    // The shell action stays empty when the platform offers no shell.
    if (auto shell = services.shell)
        actions.runShell = [shell](const QString& program, const QStringList& arguments) {
            shell->execute(program, arguments);
        };
    // The project's name comes from the metadata key "name", empty when missing; the second
    // argument is ignored. The bool result is mapped away, so callers learn only when the refresh
    // settles.
    actions.refreshThumbnail = [this, store = m_storeThumbnail, renderer = m_renderer.get()](
                                   const ProjectFile& file, const QString&) {
        const QString name = QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
        return mapFuture(refreshProjectThumbnail(file,
                             QStringLiteral("[Vellumo:Accueil] vignette d'import non générée pour"), name, store,
                             [renderer](const Template& document) { return renderer->renderThumbnail(document); },
                             this),
            [](bool) {});
    };
    // Export, share preview and fonts all need the dialog service; without it these actions stay
    // empty. One PngSaver on the work pool serves both exports.
    if (services.dialogs) {
        const PngSaver save = pngSaver(services.dialogs, services.fileSystem, m_pools->work());
        actions.exportPng = [this, owner, save](const ProjectEntry& project) { exportProjectPng(project, *owner, save); };
        actions.exportPreview = [this, owner, save](const ProjectEntry& project) {
            openSharePreview(project, *owner, save);
        };
        actions.openFonts = [this, owner, dialogs = services.dialogs] {
            if (*owner)
                FontsModal::open(*owner, *m_fontLibrary, *dialogs, *m_faces);
        };
    }
    // openLargePreview checks the page itself, so no guard is needed here.
    actions.openLargePreview = [this, owner](const ProjectEntry& project) { openLargePreview(project, *owner); };
    // Each call builds a new trash view over the project service and the card thumbnails, with the
    // page's callbacks moved into its props.
    actions.makeTrashView = [this](QWidget* parent, std::function<void(int)> onTrashChange,
                                std::function<void()> onEmpty) -> QWidget* {
        TrashView::Props props;
        props.onTrashChange = std::move(onTrashChange);
        props.onEmpty = std::move(onEmpty);
        return new TrashView(*m_projects, *m_cardThumbnails, std::move(props), parent);
    };
    actions.openImageLibrary = [this, owner] {
        if (*owner)
            m_imageLibrary->openManager(*owner);
    };
    // The header's settings tool opens the dialog of a gear button kept with
    // the page, so the dialog reopens on its last tab while the page lives.
    auto gear = std::make_shared<QPointer<BoutonReglages>>();
    // The gear is created only after the page, so a call before that, or after the gear is
    // destroyed, does nothing.
    actions.openSettings = [gear] {
        if (*gear)
            (*gear)->ouvrir();
    };

    // After this the owner is set and the hidden gear is made a child of the page, so both die
    // with it; the mask strip goes in next.
    auto* page = new HomePage({*m_projects, *m_homeLibrary, *m_cardThumbnails, m_deepLinks.get(), m_liveEngine.get()},
        std::move(actions), parent);
    *owner = page;
    *gear = new BoutonReglages(*m_reglages, page);
    (*gear)->hide();
    mountMaskImport(page);
    // The page shows the collections' latest designs in its new-project dialog.
    if (m_collections)
        useCollectionsSyncOnce(*m_collections, page);
    return page;
}

// Each side is checked because either may be absent. The home list takes the new path for the
// entry, and the card cache learns the file changed so it reloads it.
void AppRoot::thumbnailStored(const QString& projectId, const QString& path)
{
    if (m_homeLibrary)
        m_homeLibrary->setEntryThumbnail(projectId, path);
    if (m_cardThumbnails)
        m_cardThumbnails->fileRewritten(path);
}

void AppRoot::mountMaskImport(HomePage* page)
{
    ImportMasqueAEditer::Dependencies deps;
    deps.deepLinks = m_deepLinks.get();
    deps.engine = liveEngineClient();
    deps.newProjectFromTemplate = [this](const ProjectFile& file, const NewFromTemplateOptions& options) {
        return m_openProject->newProjectFromTemplate(file, options);
    };
    deps.showEditor = [this] { m_navigation->navigate(Page::Editor); };
    deps.workers = m_pools->work();
    auto* strip = new ImportMasqueAEditer(std::move(deps), page);
    strip->setObjectName(QStringLiteral("home-mask-import"));
    // Under the publish banner and the not-found alert, above the list.
    auto* column = qobject_cast<QVBoxLayout*>(page->layout());
    // When the layout is not a QVBoxLayout the strip is still a child of the page but sits in no
    // layout. If the alert is not in the column, indexOf gives -1 and the strip goes first.
    if (column)
        column->insertWidget(column->indexOf(page->notFoundAlert()) + 1, strip);
    // A mask is taken once the project list is there: the new project must
    // not race the list's first load.
    connect(m_homeLibrary.get(), &HomeLibraryModel::loadedChanged, strip, &ImportMasqueAEditer::setPret);
    // The signal fires only on later changes, so the current state is applied once by hand.
    strip->setPret(m_homeLibrary->loaded());
}

// The export runs load, render, save. Load and render failures go to `failed`, save failures to
// `writeFailed`.
void AppRoot::exportProjectPng(const ProjectEntry& project, QPointer<HomePage> page, PngSaver save)
{
    auto failed = [page](const std::exception_ptr& error) {
        qWarning().noquote() << "[HomePage] Export PNG impossible" << errorMessage(error);
        // A missing-font error shows its own message; any other failure shows the generic export
        // text.
        const std::optional<ErreurPoliceDuRendu> font = fontErrorOf(error);
        toast(page, font ? font->message() : I18n::t(QStringLiteral("renderFonts.exportFailed")));
    };
    // A failed write names its cause where the user can act on it.
    auto writeFailed = [page](const std::exception_ptr& error) {
        qWarning().noquote() << "[HomePage] Export PNG impossible" << errorMessage(error);
        toast(page, I18n::t(pngWriteFailureKey(error, "renderFonts.exportFailed")));
    };
    // The same name the editor's export proposes: a project's name may hold
    // characters a file name cannot, "/" and ":" among them.
    const QString fileName = nomExportPng(project.name);
    whenSettled(
        loadLayout(*m_projects, project.file_path), this,
        [this, save, fileName, failed, writeFailed](const Template& layout) {
            // No font policy: a missing font fails the export rather than
            // writing a file drawn with a stand-in face.
            QFuture<QByteArray> rendered;
            // renderToBlob may throw before returning a future; that throw takes the same path as
            // an asynchronous failure.
            try {
                rendered = m_renderer->renderToBlob(layout);
            } catch (...) {
                failed(std::current_exception());
                return;
            }
            whenSettled(
                rendered, this,
                [this, save, fileName, writeFailed](const QByteArray& png) {
                    QFuture<bool> saved;
                    // A saver that throws at once is reported like one whose future fails.
                    try {
                        saved = save(png, fileName);
                    } catch (...) {
                        writeFailed(std::current_exception());
                        return;
                    }
                    // Success shows nothing; only a failed write reaches the user.
                    whenSettled(saved, this, [](bool) {}, writeFailed);
                },
                failed);
        },
        failed);
}

void AppRoot::openSharePreview(const ProjectEntry& project, QPointer<HomePage> page, PngSaver save)
{
    whenSettled(
        loadLayout(*m_projects, project.file_path), this,
        [page, save, name = project.name, renderer = m_renderer.get()](const Template& layout) {
            // The layout may arrive after the page is gone; then no dialog is opened.
            if (!page)
                return;
            SharePreviewProps props;
            props.document = layout;
            props.projectName = name;
            props.savePng = save;
            // The modal gets the renderer rather than an image, so it can render again with its
            // own options.
            props.render = [renderer](const Template& document, const RenderOptions& options) {
                return renderer->renderToBlob(document, options);
            };
            SharePreviewModal::open(page, std::move(props));
        },
        [page](const std::exception_ptr& error) {
            qWarning().noquote() << "[HomePage] Apercu impossible" << errorMessage(error);
            toast(page, I18n::t(QStringLiteral("sharePreview.renderError")));
        });
}

void AppRoot::openLargePreview(const ProjectEntry& project, QPointer<HomePage> page)
{
    if (!page)
        return;
    ApercuGrandProps props;
    props.nom = project.name;
    // The layout is not loaded here: the dialog calls this to load it from the path when it needs
    // it.
    props.charger = [projects = m_projects.get(), path = project.file_path] { return loadLayout(*projects, path); };
    props.render = [renderer = m_renderer.get()](const Template& layout, const RenderOptions& options) {
        return renderer->renderToCanvas(layout, options);
    };
    // The page is checked again at click time, as the dialog can outlive it.
    props.onOuvrir = [page, id = project.id] {
        if (page)
            page->openProject(id);
    };
    // The stored thumbnail shows at once; without one (or unreadable) the
    // dialog waits for the render.
    std::shared_ptr<const AssetFiles> assets = m_env.services.assetFiles;
    // Without a stored thumbnail or an asset reader, the dialog opens at once with no miniature
    // and waits for its render.
    if (!project.thumbnail_path || !assets) {
        ApercuGrandModal::open(page, std::move(props));
        return;
    }
    const FileThumbnailLoader::Reader read = FileThumbnailLoader::assetReader(assets);
    const QString thumbnail = *project.thumbnail_path;
    // Decoding runs on the work pool. Any exception yields an empty image, so a bad file leads to
    // the same dialog as no thumbnail.
    QFuture<QImage> decoded = runOnPool(m_pools->work(), [read, thumbnail] {
        try {
            return FileThumbnailLoader::decodeScaled(read(thumbnail), QSize());
        } catch (...) {
            return QImage();
        }
    });
    const auto open = [page](ApercuGrandProps props, const QImage& image) {
        props.miniature = image;
        ApercuGrandModal::open(page, std::move(props));
    };
    // The page is the context of the wait. Both branches open the dialog, the error one with an
    // empty image, each from its own copy of the props.
    whenSettled(
        decoded, page.data(), "grand aperçu", [open, props](const QImage& image) { open(props, image); },
        [open, props](const std::exception_ptr&) { open(props, QImage()); });
}

} // namespace vellumo

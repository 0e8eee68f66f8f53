// The editor screen as the page root builds it: the editor page over the
// root's models, with the real toolbar, the open project's actions for the
// keys and the colour pipette over the stage.

#include "application/root/AppRoot.h"
#include "core/WorkerPools.h"

#include "controls/FontsModal.h"
#include "core/Timeouts.h"
#include "editor/canvas/CanvasViewport.h"
#include "editor/canvas/PipetteOverlay.h"
#include "editor/launchers/ToolbarLaunchers.h"
#include "editor/page/EditorPage.h"
#include "editor/panels/AdaptationLaunchers.h"
#include "editor/panels/SamplePhotoServices.h"
#include "editor/panels/Toolbar.h"
#include "editor/panels/ToolbarProject.h"
#include "editor/state/PipetteModel.h"
#include "editor/state/TemplateModel.h"
#include "fonts/FontFaceSet.h"
#include "fonts/FontLibrary.h"
#include "application/root/PreviewVisibilityModel.h"
#include "library/TemplateCollectionParsers.h"
#include "library/TemplateCollections.h"
#include "live/ui/LivePublishState.h"
#include "live/ui/PublishDialog.h"
#include "newproject/FeatureSwitches.h"
#include "projects/ProjectThumbnails.h"
#include "projects/ServiceStoreFiles.h"
#include "projects/StoreFolders.h"
#include "projects/open/GalerieNouveauProjetModel.h"
#include "projects/open/ProjectModel.h"
#include "projects/open/ThumbnailRefresh.h"

#include <QDebug>

#include <memory>

namespace vellumo {

namespace {

// The imported families for the text panel, in the library's order and
// kept up to date while the page lives.
std::unique_ptr<ImportedFontFamilies> followImportedFonts(FontLibrary& library)
{
    auto families = std::make_unique<ImportedFontFamilies>();
    const auto update = [families = families.get(), &library] {
        QStringList names;
        for (const ImportedFont& font : library.importedFonts()) {
            if (!names.contains(font.family))
                names << font.family;
        }
        families->setFamilies(std::move(names));
    };
    update();
    QObject::connect(&library, &FontLibrary::importedFontsChanged, families.get(), update);
    return families;
}

} // namespace

void AppRoot::registerEditorDialogs()
{
    // A design that already is one of the built-in layouts is not batched
    // onto itself.
    registerDuplicateFormatDialog(*m_launchers, [](const Template& document, const TemplateCatalogEntry& entry) {
        return matchesCatalogLayout(document, entry);
    });
    registerFillPreviewsDialog(*m_launchers, *m_templates, m_pools->work());

    // The root records each publication itself (the run outlives the bar),
    // so the bar's own report is not asked for.
    m_launchers->registerPublish(
        [launch = makePublishLauncher(*m_publishRun, *m_deepLinks, liveEngineClient())](
            QWidget* owner, PublishDialogRequest request) -> QWidget* {
            return launch(owner, request.document, request.project, std::move(request.onClose));
        });
    m_launchers->registerSettingsButton(
        [this](QWidget* parent) -> QWidget* { return boutonReglages(parent); });
}

QWidget* AppRoot::makeEditorPage(QWidget* parent)
{
    // One view of the open project serves the bar's buttons and the keys,
    // one list of imported families the text panel and one reading of the
    // live side the bar's publish button; all go with the page, after
    // everything that calls them.
    auto project = std::make_unique<ToolbarProjectModel>(*m_openProject);
    ToolbarProject* projectView = project.get();
    auto families = followImportedFonts(*m_fontLibrary);
    auto publishing = std::make_unique<LivePublishState>(*m_liveEngine, *m_deepLinks);
    PublishState* publishState = publishing.get();

    EditorPage::Context context(*m_templates, *m_selection, *m_history, *m_cropMode);
    context.stage.images = m_images.get();
    context.stage.pool = m_pools->stage();
    context.stage.faces = m_faces.get();
    context.stage.loadTexture = [textures = textures()](const QString& path, const QString& tint, int width) {
        return textures.load(path, tint, width);
    };
    context.stage.reportFondUnavailable = [textures = textures()](const QString& path, const QString& origine) {
        textures.reportUnavailable(path, origine);
    };
    context.importExportEnabled = importExportEnabled();
    context.fondIaEnabled = fondIaEnabled();
    context.panels.pipette = m_pipette.get();
    context.panels.importedFonts = families.get();
    context.panels.previewPhotos = previewPhotoSource(m_pools->work());
    context.panels.imageLibrary = m_imageLauncher.get();
    context.panels.storage = m_localStorage.get();
    if (const std::shared_ptr<DialogService> dialogs = m_env.services.dialogs) {
        context.panels.dialogs = dialogs.get();
        context.panels.openFontsDialog = [this, dialogs] {
            FontsModal::open(this, *m_fontLibrary, *dialogs, *m_faces);
        };
    }

    context.project.saveProject = [projectView] { projectView->saveProject(); };
    context.project.duplicateProject = [projectView] { projectView->duplicateProject(); };
    if (context.importExportEnabled)
        context.project.importProject = [projectView] { projectView->importProject(); };
    context.project.newProject = [this] { newProject(); };
    // The invitation opens the AI background dialog the way the bar's button
    // does; without that dialog there is nothing to invite to.
    if (m_launchers->fondIA())
        context.project.openFondIA = [galerie = m_galerie.get()] { galerie->ouvrir(); };

    context.toolbar = [this, projectView, publishState](QWidget* parent, bool galerieNouveauProjet) -> QWidget* {
        ToolbarServices services = programToolbarServices(
            m_env.services.dialogs, m_env.services.fileSystem, *m_projects, m_storeThumbnail, *m_renderer, m_pools->work());
        auto* toolbar = new Toolbar(
            {*m_templates, *m_history, *projectView, *m_galerie, *m_launchers, *publishState}, std::move(services),
            galerieNouveauProjet, parent);
        // The bar's new-project dialog shows the collections' latest designs.
        if (m_collections)
            useCollectionsSyncOnce(*m_collections, toolbar);
        toolbar->setPreviewsShown(m_previews->showPreviews());
        connect(m_previews.get(), &PreviewVisibilityModel::showPreviewsChanged, toolbar, &Toolbar::setPreviewsShown);
        connect(toolbar, &Toolbar::previewsToggleRequested, m_previews.get(), &PreviewVisibilityModel::togglePreviews);
        return toolbar;
    };

    auto* page = new EditorPage(std::move(context), true, parent);
    project.release()->setParent(page);
    families.release()->setParent(page);
    publishing.release()->setParent(page);

    CanvasStage* stage = page->viewport()->stage();
    stage->setShowPreviews(m_previews->showPreviews());
    connect(m_previews.get(), &PreviewVisibilityModel::showPreviewsChanged, stage, &CanvasStage::setShowPreviews);
    new StagePipette(*stage, *m_pipette, *m_templates,
        [renderer = m_renderer.get()](const Template& layout, const RenderOptions& options) {
            return renderer->renderToCanvas(layout, options);
        });
    return page;
}

} // namespace vellumo

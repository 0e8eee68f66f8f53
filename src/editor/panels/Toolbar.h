#pragma once

// The bar across the top of the editor: home, the file menu, save, undo and
// redo on the left; the project's title (renamed in place), the content
// type, the AI background button and the project status in the centre; the
// preview-photo switch, fill previews, publishing and the settings button on
// the right. It lays the controls out, keeps them in step with the models
// and hands their actions to its parts: ToolbarTitle (the title and its
// renaming), ToolbarFileMenu, ExportFlow (exports and the hidden-layer
// check), PublishFlow (publishing and statuses) and AdaptationRun (adapting
// to other formats). It opens the new-project, fill-previews and AI
// background dialogs itself, through ToolbarLaunchers.
//
// The editor page makes it with the page root's models; it wires the
// preview switch (setPreviewsShown / previewsToggleRequested). Whether
// publishing is offered comes from the PublishState the root hands in.

#include "editor/launchers/ToolbarLaunchers.h"
#include "editor/panels/ToolbarActions.h"
#include "editor/panels/ToolbarFileMenu.h"
#include "editor/panels/ToolbarWidgets.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QThreadPool;

namespace vellumo {

class AdaptationRun;
class DialogService;
class ExportFlow;
class FileSystemService;
class ProjectService;
class GalerieNouveauProjetModel;
class HistoryModel;
class PublishFlow;
class PublishState;
class StatusBadge;
class TemplateModel;
class ToastSlot;
class ToolbarProject;
class ToolbarTitle;

struct ToolbarModels
{
    TemplateModel& document;
    HistoryModel& history;
    ToolbarProject& project;
    GalerieNouveauProjetModel& galerie;
    ToolbarLaunchers& launchers;
    PublishState& publishing;
};

struct ToolbarServices
{
    PngExportServices png;
    AdaptationServices adaptation;
    EcrireStatut ecrireStatut;
    // The current time as ISO text; nowIsoUtc when absent.
    std::function<QString()> now;
};

class Toolbar : public QWidget
{
    Q_OBJECT
public:
    // Below this window width the AI button shows its icon only.
    static constexpr int SHORT_LABEL_MIN_WINDOW_WIDTH = 1440;
    static constexpr int FILE_MENU_MIN_WIDTH = ToolbarFileMenu::MIN_WIDTH;
    static constexpr int FILE_MENU_GAP = ToolbarFileMenu::GAP;

    Toolbar(ToolbarModels models, ToolbarServices services, bool galerieNouveauProjet, QWidget* parent = nullptr);
    ~Toolbar() override;

    void setPreviewsShown(bool shown);

    // The actions of the buttons, for shortcuts and tests.
    void requestPngExport();
    void requestPublish();
    void openFileMenu();
    void closeFileMenu();
    bool isFileMenuOpen() const { return m_fileMenu->isOpen(); }
    QFrame* fileMenu() const { return m_fileMenu->menu(); }
    void startRename();
    bool isRenaming() const;

    QPushButton* button(const QString& objectName) const;
    QLineEdit* renameField() const;
    QLabel* chip() const { return m_chip; }
    StatusBadge* statusBadge() const { return m_badge; }
    ConfirmModal* openConfirm() const;
    QString titleText() const;

signals:
    void previewsToggleRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    QWidget* buildLeft();
    QWidget* buildCentre();
    QWidget* buildRight();
    void refresh();
    void refreshAiLabel();
    void refreshSettings();
    void showMessage(Tr message);

    void openNewProject();
    void openFillPreviews();
    void galerieChanged();
    void demandeChanged();

    TemplateModel& m_document;
    HistoryModel& m_history;
    ToolbarProject& m_project;
    GalerieNouveauProjetModel& m_galerie;
    ToolbarLaunchers& m_launchers;
    PublishState& m_publishing;
    ToolbarServices m_services;
    bool m_galerieNouveauProjet;
    bool m_previewsShown = true;

    QPushButton* m_home = nullptr;
    ToolbarFileMenu* m_fileMenu = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    ToolbarTitle* m_title = nullptr;
    QLabel* m_chip = nullptr;
    QPushButton* m_fondIA = nullptr;
    QWidget* m_badgeHolder = nullptr;
    StatusBadge* m_badge = nullptr;
    QPushButton* m_previewToggle = nullptr;
    QPushButton* m_fillPreviews = nullptr;
    QPushButton* m_publish = nullptr;
    QWidget* m_settingsHolder = nullptr;
    QWidget* m_settings = nullptr;
    // The launchers' settings generation the button above was made from.
    int m_settingsGeneration = -1;
    ToastSlot* m_toasts = nullptr;

    ConfirmSlot m_confirm;
    std::unique_ptr<ExportFlow> m_exports;
    std::unique_ptr<PublishFlow> m_publishFlow;
    std::unique_ptr<AdaptationRun> m_adaptation;
    QPointer<QWidget> m_newProjectDialog;
    QPointer<QWidget> m_fillPreviewsDialog;
    QPointer<QWidget> m_fondIADialog;
};

// The program's services for the toolbar: PNGs through the save dialog and
// the file service, statuses and new library projects through the project
// service, thumbnails stored by `storeThumbnail` (ThumbnailRefresh::storingIn),
// renders and thumbnails made by `renderer`, files written on `workers`.
ToolbarServices programToolbarServices(std::shared_ptr<DialogService> dialogs,
    std::shared_ptr<const FileSystemService> files, ProjectService& projects, ThumbnailStore storeThumbnail,
    LayoutRenderer& renderer, QThreadPool* workers);

} // namespace vellumo

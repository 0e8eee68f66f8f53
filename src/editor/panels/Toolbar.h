#pragma once

// The bar across the top of the editor: home, the file menu, save, undo and
// redo on the left; the project's title (renamed in place), the content
// type, the AI background button and the project status in the centre; the
// preview-photo switch, fill previews, publishing and the settings button on
// the right. It owns the dialogs these open (through ToolbarLaunchers) and
// the glue that turns their answers into projects, statuses and telemetry.
//
// The editor page makes it with the page root's models; it wires the
// preview switch (setPreviewsShown / previewsToggleRequested) and the live
// engine setting (connectLiveEngine).

#include "editor/launchers/ToolbarLaunchers.h"
#include "editor/panels/ToolbarActions.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vellumo {

class ClickOutside;
class ConfirmModal;
struct ConfirmModalProps;
class DeepLinkModel;
class DialogService;
class FileSystemService;
class ProjectService;
class GalerieNouveauProjetModel;
class HistoryModel;
class LiveEngineSetting;
class StatusBadge;
class TemplateModel;
class ToastSlot;
class ToolbarProject;

struct ToolbarModels
{
    TemplateModel& document;
    HistoryModel& history;
    ToolbarProject& project;
    GalerieNouveauProjetModel& galerie;
    DeepLinkModel& deepLinks;
    ToolbarLaunchers& launchers;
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
    static constexpr int FILE_MENU_MIN_WIDTH = 210;
    static constexpr int FILE_MENU_GAP = 4;

    Toolbar(ToolbarModels models, ToolbarServices services, bool galerieNouveauProjet, QWidget* parent = nullptr);
    ~Toolbar() override;

    // Live publishing on or off (the "use_orlane" setting).
    void setPublishingEnabled(bool enabled);
    void setPreviewsShown(bool shown);

    // The actions of the buttons, for shortcuts and tests.
    void requestPngExport();
    void requestPublish();
    void openFileMenu();
    void closeFileMenu();
    bool isFileMenuOpen() const { return m_fileMenu != nullptr; }
    QFrame* fileMenu() const { return m_fileMenu; }
    void startRename();
    bool isRenaming() const;

    QPushButton* button(const QString& objectName) const;
    QLineEdit* renameField() const { return m_renameField; }
    QLabel* chip() const { return m_chip; }
    StatusBadge* statusBadge() const { return m_badge; }
    ConfirmModal* openConfirm() const;
    QString titleText() const;

signals:
    void previewsToggleRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class PendingHidden { None, Export, Publish };

    void build();
    QWidget* buildLeft();
    QWidget* buildCentre();
    QWidget* buildRight();
    void refresh();
    void refreshTitle();
    void refreshAiLabel();
    void refreshSettings();
    void showMessage(Tr message);

    void withHiddenCheck(PendingHidden action);
    void runPending(PendingHidden action);
    void exportPng();
    void openSharePreview();
    void openPublishDialog();
    void publishOnLoad();
    void statusChosen(ProjectStatus status);
    void commitRename();
    void cancelRename();
    void openNewProject();
    void openDuplicateFormat();
    void adaptOne(const AdaptationChoice& choice);
    void askBatch(const std::vector<AdaptationChoice>& choices);
    void runBatch(std::vector<AdaptationChoice> choices);
    void batchDone(const GroupAdaptationResult& result);
    void openFillPreviews();
    void galerieChanged();
    void demandeChanged();
    void closeDialog(QPointer<QWidget>& dialog);
    ConfirmModal* confirm(ConfirmModalProps props);

    TemplateModel& m_document;
    HistoryModel& m_history;
    ToolbarProject& m_project;
    GalerieNouveauProjetModel& m_galerie;
    DeepLinkModel& m_deepLinks;
    ToolbarLaunchers& m_launchers;
    ToolbarServices m_services;
    bool m_galerieNouveauProjet;
    bool m_publishingEnabled = true;
    bool m_previewsShown = true;

    QPushButton* m_home = nullptr;
    QPushButton* m_fileButton = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_undo = nullptr;
    QPushButton* m_redo = nullptr;
    QPushButton* m_title = nullptr;
    QLineEdit* m_renameField = nullptr;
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
    QPointer<QFrame> m_fileMenu;
    ClickOutside* m_menuOutside = nullptr;
    ToastSlot* m_toasts = nullptr;

    bool m_renameClosed = true;
    PendingHidden m_pendingHidden = PendingHidden::None;
    bool m_batchRunning = false;
    QPointer<ConfirmModal> m_confirm;
    QPointer<QWidget> m_newProjectDialog;
    QPointer<QWidget> m_duplicateDialog;
    QPointer<QWidget> m_publishDialog;
    QPointer<QWidget> m_fillPreviewsDialog;
    QPointer<QWidget> m_fondIADialog;
    QPointer<QWidget> m_sharePreview;
};

// Keeps the toolbar's publish button following the live engine setting.
void connectLiveEngine(Toolbar& toolbar, LiveEngineSetting& setting);

// The program's services for the toolbar: PNGs through the save dialog and
// the file service, statuses and new library projects through the project
// service, thumbnails stored by `storeThumbnail` (ThumbnailRefresh::storingIn),
// renders and thumbnails made by `renderer`.
ToolbarServices programToolbarServices(std::shared_ptr<DialogService> dialogs,
    std::shared_ptr<const FileSystemService> files, ProjectService& projects, ThumbnailStore storeThumbnail,
    LayoutRenderer& renderer);

} // namespace vellumo

#pragma once

// The home screen: the projects of the library as cards, searched, filtered,
// sorted and paged; opened, renamed, duplicated, exported, shown in the
// file explorer, moved to the trash one by one or together; imported and
// created. The list and its view live in the library model (owned by the
// page root); the screen shows them and turns gestures into the model's and
// the project service's operations. Made anew at each visit.

#include "home/HomeActions.h"
#include "home/ProjectCardDelegate.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace vellumo {

class OverlayHost;

class ConfirmModal;
class ModalFrame;
class DossiersBibliotheque;
class LibraryFoldersPanel;
class RangerDossierPrompt;
class HomeDeepLinks;
class DeepLinkModel;
class FileThumbnailLoader;
class HomeLibraryModel;
class LiveEngineSetting;
class MultiSelection;
class ProjectCardListModel;
class ProjectGrid;
class ProjectService;
class SelectionBar;
class Toast;
class TrashView;

class HomePage : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ProjectService& projects;
        HomeLibraryModel& library;
        FileThumbnailLoader& thumbnails;
        // Either may be null (tests).
        DeepLinkModel* deepLinks = nullptr;
        LiveEngineSetting* liveEngine = nullptr;
    };

    HomePage(Dependencies dependencies, HomeActions actions, QWidget* parent = nullptr);
    ~HomePage() override;

    // ---- parts, for tests and pictures ----------------------------------------
    QPushButton* newProjectButton() const { return m_newProject; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* selectButton() const { return m_select; }
    QToolButton* trashButton() const { return m_trash; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* sortBox() const { return m_sort; }
    QComboBox* pageSizeBox() const { return m_pageSize; }
    QSlider* cardSizeSlider() const { return m_cardSize; }
    QListView* grid() const;
    ProjectCardListModel* cards() const { return m_cards; }
    ProjectCardDelegate* cardDelegate() const { return m_delegate; }
    SelectionBar* selectionBar() const { return m_selectionBar; }
    MultiSelection* selection() const { return m_selection; }
    TrashView* trashView() const { return m_trashView; }
    QWidget* paginationBar() const { return m_pagination; }
    QWidget* publishBanner() const { return m_banner; }
    QWidget* notFoundAlert() const { return m_notFoundAlert; }
    QPushButton* eventFilterButton() const { return m_eventButton; }
    QWidget* eventMenu() const { return m_eventMenu; }
    HomeDeepLinks* deepLinks() const { return m_links; }
    DossiersBibliotheque* folders() const { return m_dossiers; }
    LibraryFoldersPanel* foldersPanel() const { return m_foldersPanel; }
    RangerDossierPrompt* filingPrompt() const;
    // The picture that follows the cursor while a card is dragged.
    QWidget* dragGhost() const { return m_ghost; }
    // The open card menu (or status menu), the open question, the last toast.
    QWidget* cardMenu() const { return m_menu; }
    // The question before a published project's status changes by hand.
    QWidget* statusQuestion() const;
    ConfirmModal* question() const;
    Toast* toast() const;
    // Where a part of a card of the page is, in the grid's viewport.
    QRect partRect(int row, ProjectCardDelegate::Part part) const;

    // ---- actions (the gestures call these) ---------------------------------------
    void openProject(const QString& id);
    void openCardMenu(const QString& id);
    // The status badge's menu of a card.
    void openStatusMenu(const QString& id);
    void startRename(const QString& id);
    void commitRename(const QString& id, const QString& text);
    void askDuplicate(const QString& id);
    void askDelete(const QString& id);
    void showInExplorer(const QString& id);
    void importProjects();
    void setTrashShown(bool shown);
    void openEventMenu();
    void openShortcuts();
    void askFiling(const QString& id);
    void closeEventMenu();
    // Shows one message in the page's toast.
    void showToast(const QString& text);

signals:
    // An import ended (with or without a report).
    void importFinished();
    // A deletion, single or bulk, ended and the list was asked again.
    void deletionFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    OverlayHost* openDropdown(QWidget* widget, QWidget* owner);
    void buildHeader(QHBoxLayout* row);
    QWidget* buildControls();
    QWidget* buildPagination();
    void refreshControls();
    void refreshStatusButtons();
    void refreshPagination();
    void refreshListArea();
    void refreshHeader();
    void refreshSelection();
    void refreshPublishRequest();
    void refreshBannerTitle();
    void refreshFolders();
    void cardDragged(int phase, int row, QPoint global);
    void refreshEventFilter();
    QWidget* buildBanner();
    QWidget* buildNotFoundAlert();
    void layoutGrid();
    void cardClicked(int row, ProjectCardDelegate::Part part);
    void closeMenu();
    void closeQuestion();
    void deleteOne(const ProjectEntry& project);
    void deleteSelected();
    void changeStatus(const QString& id, ProjectStatus status);
    void chooseStatus(const QString& id, ProjectStatus current, ProjectStatus chosen);
    void reportOpenFailure(const QString& name, const std::exception_ptr& error);
    struct ImportRun;
    struct BulkDeletion;
    void importNext(std::shared_ptr<ImportRun> run);
    void importFile(std::shared_ptr<ImportRun> run, ProjectFile file);
    void finishImport(ImportRun& run);
    void deleteNext(std::shared_ptr<BulkDeletion> run);
    const ProjectEntry* entry(const QString& id) const;

    ProjectService& m_projects;
    HomeLibraryModel& m_library;
    FileThumbnailLoader& m_thumbnails;
    DeepLinkModel* m_deepLinks = nullptr;
    LiveEngineSetting* m_liveEngine = nullptr;
    HomeActions m_actions;

    MultiSelection* m_selection = nullptr;
    ProjectCardListModel* m_cards = nullptr;
    ProjectCardDelegate* m_delegate = nullptr;
    ProjectGrid* m_grid = nullptr;

    QPushButton* m_newProject = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_select = nullptr;
    QToolButton* m_trash = nullptr;
    QLabel* m_trashBadge = nullptr;
    QWidget* m_controls = nullptr;
    QLineEdit* m_search = nullptr;
    QHBoxLayout* m_statusRow = nullptr;
    QList<QPushButton*> m_statusButtons;
    QStringList m_statusShown;
    QList<QPushButton*> m_typeButtons;
    QComboBox* m_sort = nullptr;
    QComboBox* m_pageSize = nullptr;
    QSlider* m_cardSize = nullptr;
    SelectionBar* m_selectionBar = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_emptyLibrary = nullptr;
    QWidget* m_emptyResult = nullptr;
    QLabel* m_emptyResultText = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_pagination = nullptr;
    QLabel* m_paginationCount = nullptr;
    QHBoxLayout* m_pageButtons = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_libraryView = nullptr;
    TrashView* m_trashView = nullptr;
    HomeDeepLinks* m_links = nullptr;
    DossiersBibliotheque* m_dossiers = nullptr;
    LibraryFoldersPanel* m_foldersPanel = nullptr;
    QLabel* m_unfiledHeading = nullptr;
    QPointer<QWidget> m_ghost;
    QPointer<RangerDossierPrompt> m_filing;
    QPointer<QWidget> m_shortcuts;
    QPointer<ModalFrame> m_statusConfirm;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerTitle = nullptr;
    QWidget* m_notFoundAlert = nullptr;
    QPushButton* m_eventButton = nullptr;
    QPointer<QWidget> m_eventMenu;

    QPointer<QWidget> m_menu;
    QPointer<ConfirmModal> m_question;
    QPointer<QWidget> m_prompt;
    QPointer<Toast> m_toast;
    std::optional<QString> m_renaming;
    bool m_importing = false;
    bool m_bulkDeleting = false;
};

} // namespace vellumo

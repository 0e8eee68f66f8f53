#pragma once

// The home screen: the projects of the library as cards, searched, filtered,
// sorted and paged; opened, renamed, duplicated, exported, shown in the
// file explorer, moved to the trash one by one or together; imported and
// created. The list and its view live in the library model (owned by the
// page root). The page lays out its parts (the filter bar, the paging bar,
// the publish-request notices) and hands the gestures to the flows: the
// card actions, the filing by drag, the import run, the bulk deletion and
// the publish request. Made anew at each visit.

#include "home/HomeActions.h"
#include "home/HomeCardActions.h"
#include "home/ProjectCardDelegate.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace vellumo {

struct ConfirmModalProps;
class ConfirmModal;
class ModalFrame;
class DossiersBibliotheque;
class LibraryFoldersPanel;
class RangerDossierPrompt;
class HomeBulkDeletion;
class HomeCardFiling;
class HomeCardMenus;
class HomeDeepLinks;
class HomeFilterBar;
class HomeHeader;
class HomeImportRun;
class HomePagination;
class ProjectNotFoundAlert;
class PublishRequestBanner;
class PublishRequestFlow;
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
    QPushButton* newProjectButton() const;
    QPushButton* importButton() const;
    QPushButton* selectButton() const;
    QToolButton* trashButton() const;
    QLineEdit* searchField() const;
    QComboBox* sortBox() const;
    QComboBox* pageSizeBox() const;
    QSlider* cardSizeSlider() const;
    QListView* grid() const;
    ProjectCardListModel* cards() const { return m_cards; }
    ProjectCardDelegate* cardDelegate() const { return m_delegate; }
    SelectionBar* selectionBar() const { return m_selectionBar; }
    MultiSelection* selection() const { return m_selection; }
    QWidget* trashView() const { return m_trashView; }
    QWidget* paginationBar() const;
    QWidget* publishBanner() const;
    QWidget* notFoundAlert() const;
    QPushButton* eventFilterButton() const;
    QWidget* eventMenu() const;
    HomeDeepLinks* deepLinks() const;
    DossiersBibliotheque* folders() const { return m_dossiers; }
    LibraryFoldersPanel* foldersPanel() const { return m_foldersPanel; }
    RangerDossierPrompt* filingPrompt() const;
    // The picture that follows the cursor while a card is dragged.
    QWidget* dragGhost() const;
    // The open card menu (or status menu), the open question, the last toast.
    QWidget* cardMenu() const;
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
    QWidget* buildEmptyLibrary();
    QWidget* buildEmptyResult();
    void refreshListArea();
    void refreshHeader();
    void refreshSelection();
    void refreshFolders();
    void cardDragged(int phase, int row, QPoint global);
    void cardClicked(int row, ProjectCardDelegate::Part part);
    void closeMenu();
    // The page's one question; it closes before the answer runs.
    void ask(ConfirmModalProps props);
    void closeQuestion();
    void deleteSelected();
    HomeCardActions::Hooks cardHooks();

    ProjectService& m_projects;
    HomeLibraryModel& m_library;
    FileThumbnailLoader& m_thumbnails;
    HomeActions m_actions;

    MultiSelection* m_selection = nullptr;
    ProjectCardListModel* m_cards = nullptr;
    ProjectCardDelegate* m_delegate = nullptr;
    ProjectGrid* m_grid = nullptr;
    DossiersBibliotheque* m_dossiers = nullptr;

    PublishRequestFlow* m_publishRequest = nullptr;
    HomeCardActions* m_cardActions = nullptr;
    HomeImportRun* m_importRun = nullptr;
    HomeBulkDeletion* m_bulkDeletion = nullptr;
    std::unique_ptr<HomeCardFiling> m_filing;
    HomeCardMenus* m_menus = nullptr;

    HomeHeader* m_header = nullptr;
    PublishRequestBanner* m_banner = nullptr;
    ProjectNotFoundAlert* m_notFoundAlert = nullptr;
    HomeFilterBar* m_controls = nullptr;
    SelectionBar* m_selectionBar = nullptr;
    LibraryFoldersPanel* m_foldersPanel = nullptr;
    QLabel* m_unfiledHeading = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_emptyLibrary = nullptr;
    QWidget* m_emptyResult = nullptr;
    QLabel* m_emptyResultText = nullptr;
    QWidget* m_listPage = nullptr;
    HomePagination* m_pagination = nullptr;
    QStackedWidget* m_main = nullptr;
    QWidget* m_libraryView = nullptr;
    QWidget* m_trashView = nullptr;

    QPointer<QWidget> m_shortcuts;
    QPointer<ModalFrame> m_statusConfirm;
    QPointer<ConfirmModal> m_question;
    QPointer<QWidget> m_prompt;
    QPointer<Toast> m_toast;
};

} // namespace vellumo

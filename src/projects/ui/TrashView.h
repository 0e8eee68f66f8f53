#pragma once

#include "kit/Tr.h"
#include "projects/ProjectEntry.h"
#include "kit/ConfirmModal.h"
#include "projects/ui/TrashPreview.h"
#include "projects/ui/TrashRowDelegate.h"

#include <QPointer>

#include <exception>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vellumo {


class FileThumbnailLoader;
class ProjectService;
class ToastSlot;
class TrashListModel;


// The projects moved to the trash: restored, deleted for good or all
// emptied at once, each deletion confirmed first. A centred column at most
// 700 px wide, opened by the home screen.
//
// A failed restore, deletion or emptying changes nothing on screen but a
// message naming the project; the question stays open.
class TrashView : public QWidget
{
    Q_OBJECT
public:
    struct Props
    {
        // The number of trashed projects, after every load of the list.
        std::function<void(int count)> onTrashChange;
        // The close button of the empty trash.
        std::function<void()> onEmpty;
    };

    static constexpr int MAX_WIDTH = 700;

    TrashView(ProjectService& projects, FileThumbnailLoader& thumbnails, Props props, QWidget* parent = nullptr);
    ~TrashView() override;

    // Loads the list again (done once when the view is made).
    void reload();

    const std::vector<ProjectEntry>& entries() const;
    bool isEmptying() const { return m_emptying.has_value(); }
    // How many loads of the list were shown (the first may come during
    // construction, when the store answers at once).
    int shownCount() const { return m_shown; }

    // Parts, for tests and pictures.
    QLabel* titleLabel() const { return m_title; }
    QPushButton* emptyAllButton() const { return m_emptyAll; }
    QListView* list() const { return m_list; }
    QWidget* emptyView() const { return m_emptyView; }
    QLabel* deletedLine() const { return m_deletedLine; }
    QLabel* remainingLine() const { return m_remainingLine; }
    QPushButton* closeButton() const { return m_close; }
    // The open question (deletion or emptying), if any.
    ConfirmModal* question() const { return m_question; }
    TrashPreview* preview() const { return m_preview; }
    ToastSlot* toasts() const { return m_toasts; }
    // Where a part of a row is, in the list's viewport.
    QRect partRect(int row, TrashRowDelegate::Part part) const;

signals:
    // A load of the list was shown.
    void listShown();

private:
    void showEntries(std::vector<ProjectEntry> entries);
    void refreshHeader();
    void refreshStatus();
    void rowClicked(int row, TrashRowDelegate::Part part);
    void restore(const ProjectEntry& entry);
    void askDelete(const ProjectEntry& entry);
    void askEmpty();
    void empty();
    void openPreview(const ProjectEntry& entry);
    void closeQuestion();
    void failed(const char* what, const QString& id, Tr message, const std::exception_ptr& error);

    ProjectService& m_projects;
    FileThumbnailLoader& m_thumbnails;
    Props m_props;
    TrashListModel* m_model = nullptr;
    TrashRowDelegate* m_delegate = nullptr;

    QLabel* m_title = nullptr;
    QPushButton* m_emptyAll = nullptr;
    QStackedWidget* m_pages = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_emptyView = nullptr;
    QWidget* m_status = nullptr;
    QVBoxLayout* m_listPageLayout = nullptr;
    QVBoxLayout* m_emptyStatusSlot = nullptr;
    QLabel* m_deletedLine = nullptr;
    QLabel* m_remainingLine = nullptr;
    QPushButton* m_close = nullptr;
    ToastSlot* m_toasts = nullptr;

    QPointer<ConfirmModal> m_question;
    QPointer<TrashPreview> m_preview;
    quint64 m_loads = 0;
    int m_shown = 0;
    // Projects being deleted while the trash is emptied.
    std::optional<int> m_emptying;
    // What the last emptying did.
    std::optional<int> m_deleted;
    int m_remaining = 0;
};

} // namespace vellumo

#pragma once

#include "kit/ConfirmModal.h"
#include "kit/ModalFrame.h"
#include "projects/ProjectEntry.h"

#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace vellumo {


class LibraryThread;
class ProjectService;
class RepatriationList;

// The box of the repatriation dialog: the list of projects stored outside
// the library, or the summary of a move. Built and filled by
// RepatriationModal.
class RepatriationDialog : public ModalFrame
{
    Q_OBJECT
public:
    static constexpr int MAX_WIDTH = 560;

    struct Actions
    {
        std::function<void(int report)> remove;
        std::function<void()> removeAllMissing;
        std::function<void()> later;
        std::function<void()> repatriate;
        std::function<void()> done;
    };

    explicit RepatriationDialog(Actions actions);

    void showList(const std::vector<ExternalProjectReport>& reports);
    void showSummary(int ok, int fail);

    // The list of the projects (one drawn row per report, in list order).
    RepatriationList* list() const { return m_list; }
    QPushButton* removeAllMissingButton() const { return m_removeAllMissing; }
    QPushButton* laterButton() const { return m_later; }
    QPushButton* repatriateButton() const { return m_repatriate; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* successLine() const { return m_success; }
    QLabel* failLine() const { return m_fail; }

protected:
    void cancelRequested() override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lets the list take the room the box has left, so that the list
    // scrolls inside the dialog rather than the dialog around the list.
    void fitList();

    Actions m_actions;
    QLabel* m_description = nullptr;
    RepatriationList* m_list = nullptr;
    QWidget* m_summary = nullptr;
    QLabel* m_success = nullptr;
    QLabel* m_fail = nullptr;
    QPushButton* m_removeAllMissing = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_repatriate = nullptr;
    QPushButton* m_done = nullptr;
    bool m_summaryShown = false;
    bool m_fitting = false;
};

// Finds, at start and after each change of the projects folder, the
// projects whose files lie outside the projects folder, and offers to bring
// them in or to forget the entries whose files are gone. Mounted once by the
// page root for as long as the page runs; hidden while there is nothing to
// say.
class RepatriationModal : public QObject
{
    Q_OBJECT
public:
    enum class State { Hidden, List, Moving, Summary };
    struct Summary
    {
        int ok = 0;
        int fail = 0;
    };

    // Starts the first check at once, joining the database's start-up run.
    RepatriationModal(QWidget* page, ProjectService& projects, LibraryThread& library);
    ~RepatriationModal() override;

    State state() const { return m_state; }
    const std::vector<ExternalProjectReport>& reports() const { return m_reports; }
    std::optional<Summary> summary() const { return m_summary; }
    // The dialog while it shows.
    RepatriationDialog* dialog() const { return m_dialog; }
    // The removal question while it is asked.
    ConfirmModal* question() const { return m_question; }
    // How many checks ended (the first may end during construction).
    int checkCount() const { return m_checked; }

signals:
    void stateChanged(vellumo::RepatriationModal::State state);
    // A check ended (whether it found anything or not).
    void checked();
    // Entries were forgotten or files moved: the library's list is not what
    // it was. Once per removal or move, when it changed anything.
    void libraryChanged();

private:
    struct Forgetting;
    struct Moving;

    void check(bool rerun);
    void list(quint64 check);
    void found(std::vector<ExternalProjectReport> reports);
    void setState(State state);
    void showList();
    void hide();
    void askRemove(int report);
    void askRemoveAllMissing();
    // Forgets the entries of `reports` one after the other; stops at the
    // first failure, keeping the reports not wholly forgotten.
    void forget(std::vector<ExternalProjectReport> reports);
    void forgetNext(std::shared_ptr<Forgetting> work);
    void repatriate();
    void repatriateNext(std::shared_ptr<Moving> work);
    void closeQuestion();

    QPointer<QWidget> m_page;
    ProjectService& m_projects;
    LibraryThread& m_library;
    std::function<void()> m_unsubscribe;
    State m_state = State::Hidden;
    std::vector<ExternalProjectReport> m_reports;
    std::optional<Summary> m_summary;
    // Found by a check that ended during a move: shown once it is over.
    std::optional<std::vector<ExternalProjectReport>> m_waiting;
    QPointer<RepatriationDialog> m_dialog;
    QPointer<ConfirmModal> m_question;
    quint64 m_checks = 0;
    int m_checked = 0;
};

} // namespace vellumo

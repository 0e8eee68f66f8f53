#pragma once

// The publish dialog: connects to the live engine, lists its events (search
// and six-digit event code), lets the user tick the capture modes the layout
// suits, offers to replace the project's masks already on the event, then
// hands the job to the page root's PublishRun and shows one result per mode.
//
// The run is not the dialog's: closing the dialog (Escape, the backdrop, the
// buttons) never stops it, and a dialog opened while a run goes on shows its
// progress, then its results. Engine texts (event names, clients, upload
// errors) are shown as plain text.
//
//   PublishDialog::open(toolbar, {layout, project, &run, &deepLinks, engine, {}});

#include "document/ProjectFile.h"
#include "document/Template.h"
#include "kit/ModalFrame.h"
#include "live/LiveEngineClient.h"
#include "live/PublishRun.h"

#include <QPointer>

class QCheckBox;

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QLabel;
class QVBoxLayout;

namespace vellumo {

class DeepLinkModel;

class PublishDialog : public ModalFrame
{
    Q_OBJECT

public:
    struct Context
    {
        Template layout;
        std::optional<PublishProject> project;
        PublishRun* run = nullptr;
        DeepLinkModel* deepLinks = nullptr;
        std::function<std::optional<LiveEngineClient>()> engine;
        // Asked to close; the dialog dismisses itself afterwards.
        std::function<void()> onClose;
    };

    enum class Step { Loading, ConnectionError, ScopeError, Events, ModeSelection, ConfirmUpdate, Publishing, Results };

    explicit PublishDialog(Context context, QWidget* parent = nullptr);
    static PublishDialog* open(QWidget* owner, Context context);

    Step step() const { return m_step; }
    const std::vector<LiveEvent>& offeredEvents() const { return m_events; }
    const QString& selectedEventId() const { return m_selectedId; }
    const std::vector<CaptureMode>& chosenModes() const { return m_chosen; }
    int zoneCount() const { return m_zoneCount; }

    // The actions behind the widgets, for the widgets and for tests.
    void retry();
    void selectEvent(const QString& eventId);
    void setSearch(const QString& text);
    void setCode(const QString& text);
    void goToModes();
    void toggleMode(CaptureMode mode);
    void requestPublish();
    void startRun(bool replace);
    void backToEvents();
    void backToModes();
    void close();

    // The offered events the search shows, the one found by code first.
    std::vector<LiveEvent> visibleEvents() const;

signals:
    void stepChanged(vellumo::PublishDialog::Step step);

protected:
    void cancelRequested() override;

private:
    void connectToEngine();
    void enterModes(const QString& eventId);
    void setStep(Step step);
    void rebuild();
    void buildWaiting(const Tr& text, const Tr& accessible);
    void buildConnectionError(bool scope);
    void buildEvents();
    void buildModes();
    // The mode step after a tick: boxes, hint and button change in place, so
    // the rows stay under the pointer and the focus stays on the box.
    void refreshModeChoices();
    void buildConfirm();
    void buildResults();
    void refreshEventList();
    void refreshProgress();
    void applyPendingPublish();
    void followRun();
    QWidget* buttonRow();
    QLabel* label(const char* name, bool wrap = true);
    MaskIds originMasks(const QString& eventId) const;

    Context m_ctx;
    std::optional<LiveEngineClient> m_engine;
    Step m_step = Step::Loading;
    int m_generation = 0;
    int m_zoneCount = 0;
    std::vector<CaptureMode> m_offered;

    std::vector<LiveEvent> m_events;
    QString m_search;
    QString m_selectedId;
    std::optional<LiveEvent> m_chosenEvent;
    QString m_code;
    std::optional<Tr> m_codeError;
    std::optional<LiveEvent> m_foundByCode;
    std::vector<CaptureMode> m_chosen;
    std::vector<CaptureMode> m_chosenAtEntry;
    MaskCounts m_counts;
    std::map<CaptureMode, std::vector<QString>> m_toReplace;
    bool m_checking = false;
    bool m_pendingHandled = false;

    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_codeErrorLabel = nullptr;
    QLabel* m_progress = nullptr;
    QPushButton* m_publishButton = nullptr;
    std::vector<std::pair<CaptureMode, QCheckBox*>> m_modeBoxes;
    QLabel* m_noModeLabel = nullptr;
};

// What the editor's publish button calls: the dialog over `owner` for the
// document and the open project (none for a document without a file) as
// they are now; `onClose` hears the dialog asked to close. The page root
// makes it over its run and deep links.
using PublishLauncher = std::function<PublishDialog*(QWidget* owner, const Template& layout,
    const std::optional<ProjectFile>& project, std::function<void()> onClose)>;
PublishLauncher makePublishLauncher(
    PublishRun& run, DeepLinkModel& deepLinks, std::function<std::optional<LiveEngineClient>()> engine);

// The project as a publication sees it: id, name and metadata of its file.
PublishProject publishProjectOf(const ProjectFile& file);

} // namespace vellumo

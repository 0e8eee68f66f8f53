#pragma once

#include "kit/Tr.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace vellumo {

struct ToastAction
{
    Tr label;
    std::function<void()> onClick;
};

struct ToastProps
{
    Tr message;
    // Called by the close button and when the time is up.
    std::function<void()> onDismiss;
    // The accessible label of the close button "✕"; no button when absent.
    std::optional<Tr> closeLabel;
    // Milliseconds before onDismiss is called by itself; 0 keeps the toast.
    int duration = 6000;
    // Buttons under the message; a toast with actions wraps onto several lines.
    std::vector<ToastAction> actions;
};

// One transient message at the bottom centre of the window, in the window's
// toast layer. The caller decides how long it lives: it deletes the toast
// (dismiss()) in onDismiss, or shows a new message in the same toast.
class Toast : public QFrame
{
    Q_OBJECT
public:
    static constexpr int TOAST_DURATION_MS = 6000;

    // A toast in the toast layer of `owner`'s window; it goes when `owner` goes.
    Toast(QWidget* owner, ToastProps props);

    // A different message starts the count again.
    void setMessage(Tr message);
    // A different duration starts the count again.
    void setDuration(int milliseconds);
    void setActionsEnabled(bool enabled);
    void dismiss();

    QString messageText() const;
    bool isCounting() const { return m_timer.isActive(); }
    int remainingMs() const { return m_timer.remainingTime(); }
    QPushButton* closeButton() const { return m_close; }
    QList<QPushButton*> actionButtons() const { return m_actions; }
    // The width the toast would like, before the layer's limits.
    int preferredWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restartCount();
    void dismissed();

    ToastProps m_props;
    QLabel* m_message = nullptr;
    QPushButton* m_close = nullptr;
    QList<QPushButton*> m_actions;
    QBoxLayout* m_actionRow = nullptr;
    QTimer m_timer;
    QString m_shownText;
};

} // namespace vellumo

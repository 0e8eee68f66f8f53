#pragma once

#include "document/Enums.h"
#include "kit/ModalFrame.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>



namespace vellumo {

class ClickOutside;

// The question before a published project's status is changed by hand:
// "status-confirm" over the whole page; the backdrop and Escape cancel.
class StatusConfirm : public ModalFrame
{
    Q_OBJECT
public:
    StatusConfirm(std::function<void()> onConfirm, std::function<void()> onCancel);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void cancelRequested() override;

private:
    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

struct StatusBadgeProps
{
    ProjectStatus status = ProjectStatus::Draft;
    // The last live event the project was sent to.
    std::optional<QString> eventName;
    // Every event it was sent to. Absent is not the same as empty: without a
    // list the last event stands for it.
    std::optional<QStringList> evenements;
    // Without a handler the badge only shows the status.
    std::function<void(ProjectStatus)> onStatusChange;
    bool interactive = true;
    // "sm" on project cards, "md" in the editor's toolbar.
    QString size = QStringLiteral("sm");
};

// What a badge shows, in the current language.
struct StatusBadgeContent
{
    // The events of a published project (empty for other statuses).
    QStringList events;
    QString label;
    QString toolTip;
};
StatusBadgeContent statusBadgeContent(ProjectStatus status, const std::optional<QString>& eventName,
    const std::optional<QStringList>& evenements);

// A status's colour and background in the current theme.
QColor statusColour(ProjectStatus status);
QColor statusBackground(ProjectStatus status);
// The dot in the status's colour that stands for a status without an icon.
QIcon statusDotIcon(ProjectStatus status, qreal devicePixelRatio);

// The menu of a status badge: the events the project was sent to under
// their count, then the statuses the user may choose, the current one
// marked active (objectName "status-badge-option", property "status").
// `choose` hears the entry clicked. Shown as an overlay by whoever opens it.
QFrame* makeStatusMenu(ProjectStatus current, const QStringList& events, qreal devicePixelRatio,
    std::function<void(ProjectStatus)> choose);

// A project's status as a pill (icon or coloured dot, label, and a chevron
// when it can be changed), with the menu of the statuses the user may pick.
// Leaving a published status is confirmed first, since the mask stays on
// the live engine. The badge writes nothing: its handler does.
//
// A click on an interactive badge is its own and never reaches the card
// under it; a click on a badge that cannot be changed goes through.
class StatusBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MENU_MIN_WIDTH = 130;
    static constexpr int CONFIRM_MAX_WIDTH = 400;

    explicit StatusBadge(StatusBadgeProps props, QWidget* parent = nullptr);
    ~StatusBadge() override;

    void setProps(StatusBadgeProps props);
    const StatusBadgeProps& props() const { return m_props; }

    QString labelText() const;
    // The status's icon shown before the label; empty when it is a dot.
    QString iconText() const;
    bool hasChevron() const;
    bool isMenuOpen() const { return m_menu != nullptr; }
    // The open menu and its status entries (objectName "status-badge-option",
    // property "status" the status's name).
    QFrame* menu() const { return m_menu; }
    // The confirmation waiting for an answer, if any.
    StatusConfirm* confirmation() const { return m_confirm; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool changeable() const;
    void refresh();
    void openMenu();
    void closeMenu();
    void placeMenu();
    void choose(ProjectStatus status);

    StatusBadgeProps m_props;
    StatusBadgeContent m_content;
    QPointer<QFrame> m_menu;
    QPointer<StatusConfirm> m_confirm;
    ClickOutside* m_outside = nullptr;
};

} // namespace vellumo

#pragma once

#include "kit/ModalFrame.h"
#include "kit/Tr.h"

#include <QList>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QVBoxLayout;

namespace vellumo {

struct ConfirmModalProps
{
    Tr title;
    // One paragraph per text, in order.
    std::vector<Tr> message;
    Tr confirmLabel;
    Tr cancelLabel;
    std::function<void()> onConfirm;
    // The cancel button and a click on the backdrop.
    std::function<void()> onCancel;
    QString icon = QStringLiteral("⚠️");
    // A third button, shown only when both are given.
    std::optional<Tr> secondaryLabel;
    std::function<void()> onSecondary;
    // When given (even empty) the dialog is busy: every button disabled, the
    // backdrop inert, this text in place of the confirm label.
    std::optional<Tr> enCours;
    bool sansAnnulation = false;
};

// The shared confirmation dialog, above everything else in the window. It has
// no keyboard handling of its own: Escape and Enter do nothing and no button
// takes the focus when it opens. The caller closes it (dismiss()) from its
// callbacks, never by deleting it inside one.
class ConfirmModal : public ModalFrame
{
    Q_OBJECT
public:
    explicit ConfirmModal(ConfirmModalProps props, QWidget* parent = nullptr);

    // Opens a dialog over `owner`'s window; it goes when `owner` goes.
    static ConfirmModal* open(QWidget* owner, ConfirmModalProps props);

    void setMessage(std::vector<Tr> message);
    void setEnCours(std::optional<Tr> enCours);

    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* secondaryButton() const { return m_secondary; }
    // The buttons shown, left to right.
    QList<QPushButton*> shownButtons() const { return buttons(); }

protected:
    void cancelRequested() override;

private:
    void rebuildMessage();

    ConfirmModalProps m_props;
    QWidget* m_lines = nullptr;
    QVBoxLayout* m_linesLayout = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_secondary = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace vellumo

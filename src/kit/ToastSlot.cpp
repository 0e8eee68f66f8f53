/*
 * Keeps at most one toast per owner: show swaps the message of the toast on screen, or builds a
 * new toast whose dismissal empties the slot and emits dismissed.
 */
#include "kit/ToastSlot.h"

namespace vellumo {

ToastSlot::ToastSlot(QWidget* owner, Tr closeLabel, int duration)
    : QObject(owner)
    , m_owner(owner)
    , m_closeLabel(std::move(closeLabel))
    , m_duration(duration)
{
}

void ToastSlot::show(Tr message)
{
    if (m_toast) {
        m_toast->setMessage(std::move(message));
        return;
    }
    ToastProps props;
    props.message = std::move(message);
    props.closeLabel = m_closeLabel;
    props.duration = m_duration;
    // Runs when the toast goes, so the slot forgets it and the next show builds a fresh toast.
    props.onDismiss = [this] {
        clear();
        emit dismissed();
    };
    m_toast = new Toast(m_owner, std::move(props));
}

void ToastSlot::clear()
{
    if (m_toast)
        m_toast->dismiss();
    m_toast = nullptr;
}

} // namespace vellumo

#include "moc_ToastSlot.cpp"

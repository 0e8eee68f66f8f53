#pragma once

#include "kit/Toast.h"
#include "kit/Tr.h"

#include <QObject>
#include <QPointer>

namespace vellumo {

// The one message a screen or a dialog shows as a toast: a new message
// replaces the one on screen, and the toast goes when closed or when its time
// is up.
class ToastSlot : public QObject
{
    Q_OBJECT
public:
    ToastSlot(QWidget* owner, Tr closeLabel, int duration = Toast::TOAST_DURATION_MS);

    void show(Tr message);
    void clear();
    Toast* toast() const { return m_toast; }

signals:
    void dismissed();

private:
    QWidget* m_owner;
    Tr m_closeLabel;
    int m_duration;
    QPointer<Toast> m_toast;
};

} // namespace vellumo

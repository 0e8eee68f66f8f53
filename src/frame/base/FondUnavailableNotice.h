#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace vellumo {

class NoticeSignals;
class ToastSlot;

// Tells the user that a patterned background could not be loaded: once per
// background and place of failure (the canvas on screen, or a render).
class FondUnavailableNotice : public QObject
{
    Q_OBJECT
public:
    explicit FondUnavailableNotice(QWidget* page);
    FondUnavailableNotice(QWidget* page, NoticeSignals& source);

    ToastSlot* toast() const { return m_toast; }
    // The message for one failure: the cause, a blank, the effect.
    static QString message(const QString& motif, const QString& origine);

private:
    void onFondUnavailable(const QString& base, const QString& motif, const QString& origine);

    QSet<QString> m_seen;
    ToastSlot* m_toast;
};

} // namespace vellumo

#pragma once

#include "kit/Tr.h"

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace vellumo {

class NoticeSignals;
class ToastSlot;

// A frame notice that turns one report of the notice hub into a toast on the
// page, once per subject for the life of the page. There are two, told apart
// by their object names:
// - "FontSubstitutedNotice": a render drew a text with a substitute face; the
//   subject is the family;
// - "FondUnavailableNotice": a patterned background could not be loaded; the
//   subject is the background and where it failed (the canvas on screen, or
//   a render).
// Reports may come from any thread; they are handled in the page's.
class HubNotice : public QObject
{
    Q_OBJECT
public:
    static HubNotice* fontSubstituted(QWidget* page, NoticeSignals& source);
    static HubNotice* fondUnavailable(QWidget* page, NoticeSignals& source);

    ToastSlot* toast() const { return m_toast; }
    // The message for one background failure: the cause, a blank, the effect.
    static QString fondMessage(const QString& motif, const QString& origine);

private:
    HubNotice(QWidget* page, const QString& name, Tr closeLabel);

    // Shows `message` unless `subject` was told before.
    void tell(const QString& subject, Tr message);

    QSet<QString> m_seen;
    ToastSlot* m_toast;
};

} // namespace vellumo

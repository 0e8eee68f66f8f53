#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QWidget;

namespace vellumo {

class NoticeSignals;
class ToastSlot;

// Tells the user, once per family for the life of the page, that a render
// drew a text with a substitute face.
class FontSubstitutedNotice : public QObject
{
    Q_OBJECT
public:
    explicit FontSubstitutedNotice(QWidget* page);
    FontSubstitutedNotice(QWidget* page, NoticeSignals& source);

    ToastSlot* toast() const { return m_toast; }

private:
    void onFontSubstituted(const QString& family);

    QSet<QString> m_seen;
    ToastSlot* m_toast;
};

} // namespace vellumo

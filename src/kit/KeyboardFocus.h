#pragma once

#include "kit/FocusRing.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace vellumo {

// Keyboard behaviour every screen shares, on the whole application while the
// object lives (the page root owns the program's):
//   - Enter and Return press the focused push or tool button, as Space does
//     (check boxes and radio buttons keep Space only);
//   - the control holding the focus shows a ring around it while the user
//     works with the keyboard. A mouse press hides the ring; a key press
//     shows it again. Text fields show their own focus (caret and border);
//     a widget can opt out with the dynamic property "focusRing" = false.
class KeyboardFocus : public QObject
{
    Q_OBJECT
public:
    // Filters the application's events until destroyed; does nothing
    // without a QApplication.
    explicit KeyboardFocus(QObject* parent = nullptr);
    ~KeyboardFocus() override;

    // The ring's widget while it shows, else null (for checks).
    QWidget* ring() const;
    // The widget the ring surrounds, else null.
    QWidget* ringTarget() const;

    // Whether the ring is drawn for `widget` when it holds the keyboard focus.
    static bool showsRing(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeyboardMode(bool on);
    void follow(QWidget* focus);

    bool m_keyboard = false;
    QPointer<FocusRing> m_ring;
};

} // namespace vellumo

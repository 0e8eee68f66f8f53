/*
 * Installs an application-wide event filter that makes Enter press the focused push or tool button
 * and tracks whether the user is working with the keyboard or the mouse. A non-modifier key press
 * on the focus widget turns keyboard mode on; a mouse press or double click turns it off. Mode
 * changes and the application's focusChanged signal both call follow, which moves a single
 * FocusRing to the focus widget or hides it.
 */
#include "kit/KeyboardFocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QRadioButton>
#include <QTextEdit>

namespace vellumo {

namespace {

bool isEnterKey(const QKeyEvent* key)
{
    // The keypad modifier is masked so keypad Enter counts; Shift, Ctrl or any other modifier
    // excludes the key.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

bool isModifierOnly(int key)
{
    // Modifiers alone do not switch on keyboard mode, so holding Ctrl or Shift before a click
    // shows no ring.
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// The button Enter presses when `watched` receives it with the focus.
QAbstractButton* pressable(QObject* watched)
{
    // Only the focus widget itself qualifies; the same event seen again on a parent during
    // propagation returns null.
    if (!watched->isWidgetType() || watched != QApplication::focusWidget())
        return nullptr;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Check boxes and radio buttons keep Space only, so Enter passes on to them unchanged.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return nullptr;
    if (!button->isEnabled() || !button->isVisible())
        return nullptr;
    return button;
}

} // namespace

KeyboardFocus::KeyboardFocus(QObject* parent)
    : QObject(parent)
{
    // qobject_cast fails under a QCoreApplication or QGuiApplication, leaving the object inert.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    app->installEventFilter(this);
    connect(app, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

KeyboardFocus::~KeyboardFocus()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    // The ring belongs to a widget tree and may already be gone; the QPointer then makes this a
    // no-op.
    delete m_ring;
}

QWidget* KeyboardFocus::ring() const
{
    return m_ring && m_ring->isVisible() ? m_ring.data() : nullptr;
}

QWidget* KeyboardFocus::ringTarget() const
{
    return ring() ? m_ring->target() : nullptr;
}

bool KeyboardFocus::showsRing(const QWidget* widget)
{
    // A window or a parentless widget has no parent widget to hold the ring.
    if (!widget || !widget->parentWidget() || widget->isWindow())
        return false;
    const QVariant optOut = widget->property("focusRing");
    // A set "focusRing" property decides in either direction, before any type rule.
    if (optOut.isValid())
        return optOut.toBool();
    // Fields show the focus with their caret and border.
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return false;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return !combo->isEditable();
    // Only controls, lists and scrolled areas: a canvas or a page that takes
    // the keys for shortcuts shows no ring.
    return widget->inherits("QAbstractButton") || widget->inherits("QAbstractSlider")
        || widget->inherits("QTabBar") || widget->inherits("QAbstractScrollArea");
}

void KeyboardFocus::setKeyboardMode(bool on)
{
    if (m_keyboard == on)
        return;
    m_keyboard = on;
    follow(QApplication::focusWidget());
}

void KeyboardFocus::follow(QWidget* focus)
{
    QWidget* target = m_keyboard && showsRing(focus) ? focus : nullptr;
    if (!target) {
        if (m_ring)
            m_ring->track(nullptr);
        return;
    }
    if (!m_ring)
        m_ring = new FocusRing(target->parentWidget());
    m_ring->track(target);
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Claimed before shortcuts are matched, so that no shortcut on Enter
        // takes the key from the focused button.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isEnterKey(key) && pressable(watched)) {
            // Accepting the override makes the key arrive as a KeyPress instead of firing a
            // shortcut.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Compared with the focus widget so the press counts once, not again for each parent it
        // propagates to.
        if (!isModifierOnly(key->key()) && watched == QApplication::focusWidget())
            setKeyboardMode(true);
        if (isEnterKey(key)) {
            if (QAbstractButton* button = pressable(watched)) {
                // Holding Enter clicks only once, yet every repeat is still consumed.
                if (!key->isAutoRepeat())
                    button->click();
                return true;
            }
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The matching release is consumed as well, so neither half of the key reaches the button
        // or its parents.
        if (isEnterKey(key) && pressable(watched))
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Any mouse press or double click anywhere leaves keyboard mode and hides the ring.
        setKeyboardMode(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_KeyboardFocus.cpp"

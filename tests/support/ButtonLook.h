#pragma once

// Whether the application's style sheet draws a screen's buttons, and how
// much room a button leaves round its text in a picture.
//
// A button no rule of the sheet gives a padding or a border is drawn by the
// underlying style with its own small margins: its text runs against its
// edges, unlike every button around it.

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QMargins>
#include <QPushButton>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <cstdlib>
#include <optional>

namespace vellumo::test {

namespace detail {

// A value no widget of the program sets for its tips: the sheet's rules that
// decide a box set it on every widget they match.
inline constexpr int BOXED_MARK = 7654321;

// `sheet` with a mark added to every rule that sets a padding or a border.
// Qt applies a rule's qproperty-… declarations when it polishes a widget the
// rule matches in its plain state (not :hover, :checked, …), so the mark
// tells which widgets such a rule reaches, as Qt's own matching decides.
inline QString markBoxedRules(const QString& sheet)
{
    QString plain = sheet;
    plain.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    static const QRegularExpression boxed(QStringLiteral("(^|[;{\\s])(padding[a-z-]*|border(-(top|right|bottom|left))?"
                                                         "(-(width|style))?)\\s*:"));
    QString out;
    qsizetype at = 0;
    while (at < plain.size()) {
        const qsizetype open = plain.indexOf(QLatin1Char('{'), at);
        const qsizetype close = open < 0 ? -1 : plain.indexOf(QLatin1Char('}'), open);
        if (close < 0) {
            out += plain.mid(at);
            break;
        }
        const QString body = plain.mid(open + 1, close - open - 1);
        out += plain.mid(at, open + 1 - at) + body;
        if (boxed.match(body).hasMatch())
            out += QStringLiteral("\n; qproperty-toolTipDuration: %1;\n").arg(BOXED_MARK);
        out += QLatin1Char('}');
        at = close + 1;
    }
    return out;
}

inline bool isOwnButton(const QAbstractButton* button)
{
    // Qt's own buttons inside its widgets (a field's clear button, a scroll
    // arrow) are drawn as Qt means them to.
    if (button->objectName().startsWith(QLatin1String("qt_")))
        return false;
    for (const QWidget* w = button->parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QLineEdit*>(w))
            return false;
    return qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button);
}

} // namespace detail

// The push and tool buttons shown in `root` that no rule of the
// application's style sheet gives a padding or a border, each as
// "Class#objectName 'text'". Empty when no sheet is set. The sheet is
// applied again, marked, for the question and put back after.
inline QStringList bareButtons(QWidget* root)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString sheet = app ? app->styleSheet() : QString();
    if (sheet.isEmpty())
        return {};
    const QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        b->setToolTipDuration(-1);
    app->setStyleSheet(detail::markBoxedRules(sheet));
    QStringList bare;
    for (QAbstractButton* b : buttons) {
        if (!b->isVisibleTo(root) || !detail::isOwnButton(b))
            continue;
        b->ensurePolished();
        if (b->toolTipDuration() != detail::BOXED_MARK)
            bare << QStringLiteral("%1#%2 '%3'").arg(QString::fromLatin1(b->metaObject()->className()), b->objectName(),
                b->text());
        b->setToolTipDuration(-1);
    }
    app->setStyleSheet(sheet);
    return bare;
}

// The room between the ink of a button's text (pixels within a small
// distance of its text colour) and the button's edges, in a picture of
// `window` taken at the window's top left; nothing when no ink shows or
// the button is not wholly in the picture.
inline std::optional<QMargins> textRoom(const QImage& shot, const QWidget* window, const QAbstractButton* button)
{
    const QColor text = button->palette().color(QPalette::ButtonText);
    const QRect at(button->mapTo(window, QPoint()), button->size());
    const qreal ratio = shot.devicePixelRatio();
    if (!QRect(QPoint(), shot.deviceIndependentSize().toSize()).contains(at))
        return std::nullopt;
    QRect ink;
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x) {
            const QColor c = shot.pixelColor(QPoint(x, y) * ratio);
            if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue())
                < 120)
                ink |= QRect(x, y, 1, 1);
        }
    if (ink.isEmpty())
        return std::nullopt;
    return QMargins(ink.left() - at.left(), ink.top() - at.top(), at.right() - ink.right(), at.bottom() - ink.bottom());
}

} // namespace vellumo::test

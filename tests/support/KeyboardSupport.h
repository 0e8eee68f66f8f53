#pragma once

// Driving the keyboard focus as a user does, and looking for the focus ring
// in pictures. Header only; a test folder using it links vellumo_kit.

#include "kit/FocusRing.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace vellumo::test {

// Presses Tab until `target` has the focus (at most `presses` times); when it
// has it already, leaves it and comes back, so the last move is a key press.
inline bool tabTo(QWidget* target, int presses = 40)
{
    auto send = [target](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : target->window(), key, modifiers);
        QCoreApplication::processEvents();
    };
    if (QApplication::focusWidget() == target)
        send(Qt::Key_Backtab, Qt::ShiftModifier);
    for (int i = 0; i < presses && QApplication::focusWidget() != target; ++i)
        send(Qt::Key_Tab, Qt::NoModifier);
    return QApplication::focusWidget() == target;
}

// Share of the pixels along the top and bottom of the band round `control`
// where the ring lies that differ clearly between two pictures of `area`
// (grabs of `area`, same size).
inline double ringBandChange(const QImage& before, const QImage& after, const QWidget* area, const QWidget* control)
{
    const QRect inner = QRect(control->mapTo(area, QPoint(0, 0)), control->size())
                            .adjusted(-FocusRing::GAP, -FocusRing::GAP, FocusRing::GAP, FocusRing::GAP);
    const QRect outer = inner.adjusted(-FocusRing::WIDTH, -FocusRing::WIDTH, FocusRing::WIDTH, FocusRing::WIDTH);
    const qreal ratio = before.devicePixelRatio();
    int band = 0;
    int changed = 0;
    // The straight parts only: the corners are rounded.
    for (int x = outer.left() + 10; x < outer.right() - 10; ++x) {
        for (int y : {outer.top(), outer.bottom()}) {
            const QPoint p(int(x * ratio), int(y * ratio));
            if (!before.rect().contains(p))
                continue;
            ++band;
            const QColor a = before.pixelColor(p), b = after.pixelColor(p);
            changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60;
        }
    }
    return band ? double(changed) / band : 0;
}

} // namespace vellumo::test

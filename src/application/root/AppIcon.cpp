/*
 * Renders the SVG resource once into seven square pixmaps, from 16 to 256 pixels, and keeps the
 * resulting QIcon in a function-local static.
 */
#include "application/root/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace vellumo {

QIcon appIcon()
{
    static const QIcon icon = [] {
        QIcon made;
        QSvgRenderer svg(QString::fromLatin1(APP_ICON_RESOURCE));
        // An invalid resource yields an empty icon, which then stays cached for the rest of the
        // process.
        if (!svg.isValid())
            return made;
        for (int side : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap pixmap(side, side);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter, QRectF(0, 0, side, side));
            painter.end();
            made.addPixmap(pixmap);
        }
        return made;
    }();
    return icon;
}

} // namespace vellumo

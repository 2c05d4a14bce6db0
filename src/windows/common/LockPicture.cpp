// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/LockPicture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tf {

// Draws a padlock on a transparent pixmap from back to front: the body covers the ends of the
// shackle's legs, and the keyhole lies on the body.
QIcon LockPicture()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // the shackle
    p.setPen(QPen(QColor(90, 90, 100), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(5, 8);
    shackle.lineTo(5, 5);
    // From the left end (180 degrees) clockwise over the top, ending at (11, 5) above the right
    // leg.
    shackle.arcTo(QRectF(5, 1.5, 6, 7), 180, -180);
    shackle.lineTo(11, 8);
    p.drawPath(shackle);
    // the body and its keyhole
    p.setPen(QPen(QColor(140, 100, 10), 1));
    p.setBrush(QColor(230, 180, 40));
    p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7.5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(80, 55, 10));
    p.drawEllipse(QRectF(7, 9.5, 2, 2));
    p.drawRect(QRectF(7.5, 11, 1, 2.5));
    return QIcon(pm);
}

} // namespace tf

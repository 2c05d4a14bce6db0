// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/LogoPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace tf {

namespace {

const QColor Ink(0x1f, 0x3a, 0x5f);
const QColor PageLight(0xfb, 0xf8, 0xef);
const QColor PageShade(0xd6, 0xe2, 0xf0);
const QColor Accent(0x2f, 0x6f, 0xb5);

QPixmap blank(const QSize &size)
{
    QPixmap pm(size.isValid() && !size.isEmpty() ? size : QSize(1, 1));
    pm.fill(Qt::transparent);
    return pm;
}

// The two pages stand in the left part of the picture; `fold` 0 is flat open, 1 fully folded.
// The left page lies still; the right one turns about the spine between them.
void drawPages(QPainter &p, const QRectF &area, double fold)
{
    const double pageW = area.width() / 2.0;
    const double spineX = area.left() + pageW;
    const double top = area.top();
    const double bottom = area.bottom();
    const double lift = area.height() * 0.12; // perspective of the turning page

    // left page, with a few lines of "text"
    QPolygonF left;
    left << QPointF(area.left(), top + lift * 0.5) << QPointF(spineX, top)
         << QPointF(spineX, bottom) << QPointF(area.left(), bottom - lift * 0.5);
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(PageLight);
    p.drawPolygon(left);
    p.setPen(QPen(PageShade.darker(130), 1.0));
    for (int i = 1; i <= 4; ++i) {
        const double y = top + (bottom - top) * (0.2 + 0.15 * i);
        p.drawLine(QPointF(area.left() + pageW * 0.18, y), QPointF(spineX - pageW * 0.15, y));
    }

    // right page: its free edge moves from the right across the spine to the left edge
    const double angle = fold * M_PI;
    const double edgeX = spineX + pageW * std::cos(angle);
    const double rise = lift * std::sin(angle) + lift * 0.5 * (1.0 - std::sin(angle));
    QPolygonF right;
    right << QPointF(spineX, top) << QPointF(edgeX, top - rise * 0.6 + lift * 0.3)
          << QPointF(edgeX, bottom + rise * 0.6 - lift * 0.3) << QPointF(spineX, bottom);
    QLinearGradient shade(QPointF(spineX, top), QPointF(edgeX, top));
    shade.setColorAt(0.0, fold > 0.5 ? PageShade.darker(110) : PageLight);
    shade.setColorAt(1.0, fold > 0.5 ? PageShade : PageShade.lighter(105));
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(shade);
    p.drawPolygon(right);
    // the spine
    p.setPen(QPen(Accent, 2.0));
    p.drawLine(QPointF(spineX, top), QPointF(spineX, bottom));
}

void drawName(QPainter &p, const QRectF &area)
{
    const QString name = QStringLiteral("Twinfold");
    QFont f = p.font();
    f.setBold(true);
    int px = qMax(6, int(area.height() * 0.36));
    f.setPixelSize(px);
    // the name takes the width beside the pages, and no more
    // measured on the picture itself: a screen's font metrics may differ from the pixmap's
    while (px > 6 && QFontMetricsF(f, p.device()).horizontalAdvance(name) > area.width()) {
        f.setPixelSize(--px);
    }
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, name);
}

} // namespace

namespace {

// The pages at the left, folded by `fold` (0 open, 1 closed), and the name beside them.
QPixmap logoPicture(const QSize &size, double fold)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, pm.width(), pm.height());
    const double m = r.height() * 0.14;
    const QRectF pages(r.left() + m, r.top() + m, r.height() * 0.85, r.height() - 2 * m);
    drawPages(p, pages, fold);
    drawName(p, QRectF(pages.right() + m, r.top(), r.width() - pages.right() - 2 * m, r.height()));
    return pm;
}

} // namespace

QPixmap ProgramLogoPicture(const QSize &size)
{
    return logoPicture(size, 0.0);
}

QPixmap LogoFramePicture(int frame, const QSize &size)
{
    const int k = qBound(1, frame, LogoFrameCount);
    return logoPicture(size, double(k) / double(LogoFrameCount));
}

QPixmap VantorLogoPicture(const QSize &size)
{
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, pm.width(), pm.height());
    const double d = qMin(r.height(), r.width()) * 0.8;
    const QRectF emblem(r.left() + (r.height() - d) / 2, r.top() + (r.height() - d) / 2, d, d);
    p.setPen(QPen(Ink, 1.5));
    p.setBrush(PageShade);
    p.drawRoundedRect(emblem, d * 0.2, d * 0.2);
    // a chevron, the maker's mark
    QPainterPath v;
    v.moveTo(emblem.left() + d * 0.2, emblem.top() + d * 0.25);
    v.lineTo(emblem.center().x(), emblem.bottom() - d * 0.2);
    v.lineTo(emblem.right() - d * 0.2, emblem.top() + d * 0.25);
    p.setPen(QPen(Accent, qMax(2.0, d * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(7, int(r.height() * 0.22)));
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRectF(emblem.right() + d * 0.1, r.top(), r.width() - emblem.right() - d * 0.1,
                      r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantor"));
    return pm;
}

} // namespace tf

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/ProgressBox.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tf {

ProgressBox::ProgressBox(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
}

QColor ProgressBox::faceColour() const
{
    return palette().color(QPalette::Active, QPalette::Button);
}

QColor ProgressBox::windowColour() const
{
    return palette().color(QPalette::Active, QPalette::Base);
}

void ProgressBox::fill(const QRect &r, const QColor &c)
{
    if (m_canvas.size() != contentsRect().size()) {
        QImage grown(contentsRect().size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        grown.fill(faceColour());
        QPainter gp(&grown);
        gp.drawImage(0, 0, m_canvas);
        gp.end();
        m_canvas = grown;
    }
    QPainter p(&m_canvas);
    p.fillRect(r.intersected(m_canvas.rect()), c);
    p.end();
    update();
}

void ProgressBox::clearBar()
{
    m_filledTo = -1;
    fill(QRect(0, 0, scaleWidth(), scaleHeight()), faceColour());
}

void ProgressBox::fillTo(float right)
{
    if (!(right >= 0)) // nothing to fill, also for NaN
        return;
    // the rectangle includes its right edge, like a filled box drawn to that column
    const int last = int(std::floor(right));
    // A pass advances the bar once per file it looks at: a column already filled since the
    // last clear is left as it is, so the bar is drawn again only when it grows.
    const QColor colour = windowColour();
    if (last <= m_filledTo && colour == m_filledColour && m_canvas.size() == contentsRect().size())
        return;
    fill(QRect(0, 0, last + 1, scaleHeight()), colour);
    m_filledTo = std::max(m_filledTo, last);
    m_filledColour = colour;
}

void ProgressBox::fillDone(qint64 done, qint64 total)
{
    const float step = total > 0 ? float(scaleWidth()) / float(total) : 0.0f;
    fillTo(step * float(done));
}

void ProgressBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect inner = contentsRect();
    p.fillRect(inner, faceColour());
    p.drawImage(inner.topLeft(), m_canvas);
    p.end();
    QFrame::paintEvent(event);
}

void ProgressBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    if (m_canvas.isNull())
        clearBar();
}

} // namespace tf

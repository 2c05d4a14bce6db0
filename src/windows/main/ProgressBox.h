// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QImage>

namespace tf {

// The progress bar of the main window: a sunken box that keeps what is drawn on it. It is
// drawn on with filled rectangles only, in its own pixel units (its inner area); clearing
// fills it with the button-face colour, advancing fills it from the left in the window colour.
class ProgressBox : public QFrame
{
    Q_OBJECT
public:
    explicit ProgressBox(QWidget *parent = nullptr);

    // The inner width and height in pixels.
    int scaleWidth() const { return contentsRect().width(); }
    int scaleHeight() const { return contentsRect().height(); }

    // Fills (0, 0) to (scaleWidth() - 1, scaleHeight() - 1) in the button-face colour.
    void clearBar();
    // Fills (0, 0) to (right, scaleHeight() - 1) in the window-background colour.
    void fillTo(float right);
    // `done` of `total` items done: filled to done steps of scaleWidth() / total each (worked out
    // in single precision: a step, then the step times done), to column 0 for a total of 0.
    void fillDone(qint64 done, qint64 total);
    // All done: filled to scaleWidth().
    void fillWhole() { fillTo(float(scaleWidth())); }

    // What is drawn on the bar, for those who look at it.
    const QImage &canvas() const { return m_canvas; }
    QColor faceColour() const;
    QColor windowColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fill(const QRect &r, const QColor &c);
    QImage m_canvas;
    int m_filledTo = -1; // the last column filled since the bar was cleared
    QColor m_filledColour;
};

} // namespace tf

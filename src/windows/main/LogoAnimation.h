// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPixmap>
#include <QTimer>
#include <QVector>

class QLabel;

namespace tf {

// The idle animation of the main screen's logo area: while it runs, the animation image shows
// the frames 1 to 33 and back, one per tick of a 100 ms timer; while it is stopped, the static
// logo is shown instead.
class LogoAnimation : public QObject
{
    Q_OBJECT
public:
    // `programLogo` shows the static logo, `animatedLogo` the frames; both lie at the same place.
    LogoAnimation(QLabel *programLogo, QLabel *animatedLogo, QObject *parent = nullptr);

    // Static logo hidden, frame picture cleared and shown, frame 1, forwards, timer on.
    void start();
    // Timer off, frame picture hidden, static logo shown.
    void stop();
    // One tick: shows the frame nextFrame() and moves on, turning at 33 and at 1.
    void tick();

    bool isRunning() const { return m_timer.isActive(); }
    // The frame the next tick shows, and the step it then takes (1 or -1).
    qint16 nextFrame() const { return m_nextFrame; }
    qint16 step() const { return m_step; }
    // The frame shown by the last tick, 0 when the picture was cleared since.
    int shownFrame() const { return m_shown; }
    QTimer &timer() { return m_timer; }

private:
    QLabel *m_programLogo;
    QLabel *m_animatedLogo;
    QTimer m_timer;
    QVector<QPixmap> m_frames; // frames 1 to 33 at indexes 0 to 32
    qint16 m_nextFrame = 1;
    qint16 m_step = 1;
    int m_shown = 0;
};

} // namespace tf

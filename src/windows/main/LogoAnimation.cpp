// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/LogoAnimation.h"

#include "windows/main/LogoPictures.h"

#include <QLabel>

namespace tf {

// Plays pre-drawn frames to and fro on a timer. The constructor draws them at the image label's
// current size, so that label needs its size first. start() and stop() swap the two labels.
LogoAnimation::LogoAnimation(QLabel *programLogo, QLabel *image, QObject *parent)
    : QObject(parent), m_programLogo(programLogo), m_image(image)
{
    m_timer.setInterval(100);
    m_frames.reserve(LogoFrameCount);
    for (int k = 1; k <= LogoFrameCount; ++k)
        m_frames.append(LogoFramePicture(k, m_image->size()));
    connect(&m_timer, &QTimer::timeout, this, &LogoAnimation::tick);
}

void LogoAnimation::start()
{
    m_programLogo->hide();
    m_image->clear();
    m_shown = 0;
    m_image->show();
    LogoFrame = 1;
    LogoStep = 1;
    m_timer.start();
}

void LogoAnimation::stop()
{
    m_timer.stop();
    m_image->hide();
    m_programLogo->show();
}

void LogoAnimation::tick()
{
    m_image->setPixmap(m_frames.at(LogoFrame - 1));
    m_shown = LogoFrame;
    LogoFrame = qint16(LogoFrame + LogoStep);
    // Turns on arrival: after showing 32 the frame becomes 33 and the step -1, so 33 is shown
    // once, then 32.
    if (LogoFrame == LogoFrameCount)
        LogoStep = qint16(-LogoStep);
    if (LogoFrame == 1)
        LogoStep = qint16(-LogoStep);
}

} // namespace tf

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/LogoAnimation.h"

#include "windows/main/LogoPictures.h"

#include <QLabel>

namespace tf {

// Plays the logo frames back and forth in one label while the other is hidden. The constructor
// draws every frame once at the label's current size, so that size must be set beforehand. start()
// resets the position, and each timeout runs tick().
LogoAnimation::LogoAnimation(QLabel *programLogo, QLabel *animatedLogo, QObject *parent)
    : QObject(parent), m_programLogo(programLogo), m_animatedLogo(animatedLogo)
{
    m_timer.setInterval(100);
    m_frames.reserve(LogoFrameCount);
    for (int k = 1; k <= LogoFrameCount; ++k)
        m_frames.append(LogoFramePicture(k, m_animatedLogo->size()));
    connect(&m_timer, &QTimer::timeout, this, &LogoAnimation::tick);
}

void LogoAnimation::start()
{
    m_programLogo->hide();
    m_animatedLogo->clear();
    m_shown = 0;
    m_animatedLogo->show();
    m_nextFrame = 1;
    m_step = 1;
    m_timer.start();
}

void LogoAnimation::stop()
{
    m_timer.stop();
    m_animatedLogo->hide();
    m_programLogo->show();
}

void LogoAnimation::tick()
{
    m_animatedLogo->setPixmap(m_frames.at(m_nextFrame - 1));
    m_shown = m_nextFrame;
    m_nextFrame = qint16(m_nextFrame + m_step);
    // After frame 32 the next is 33 and the step becomes -1, so 33 shows once.
    if (m_nextFrame == LogoFrameCount)
        m_step = qint16(-m_step);
    if (m_nextFrame == 1)
        m_step = qint16(-m_step);
}

} // namespace tf

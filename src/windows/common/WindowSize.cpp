// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/WindowSize.h"

#include "platform/Settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tf {

namespace {

// Follows one window's size and writes it when the window goes out of sight, so that dragging
// its edge costs no write per step.
class SizeKeeper : public QObject
{
public:
    SizeKeeper(QWidget *window, const QString &key, QSize written)
        : QObject(window), m_window(window), m_key(key), m_written(written)
    {
        window->installEventFilter(this);
    }
    ~SizeKeeper() override { write(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Resize && m_window->isVisible()
                && !(m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
                m_size = m_window->size();
            } else if (event->type() == QEvent::Hide) {
                write();
            }
        }
        return false;
    }

private:
    void write()
    {
        if (m_size.isValid() && m_size != m_written) {
            Settings::setWindowSize(m_key, m_size);
            m_written = m_size;
        }
    }

    QWidget *m_window;
    QString m_key;
    QSize m_written; // the size the file holds
    QSize m_size;    // the last size it had on show
};

} // namespace

void RememberWindowSize(QWidget *window, const QString &key)
{
    const QSize saved = Settings::windowSize(key);
    QSize size = saved;
    if (size.isValid()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            size = size.boundedTo(screen->availableGeometry().size());
        window->resize(size);
    }
    new SizeKeeper(window, key, saved);
}

} // namespace tf

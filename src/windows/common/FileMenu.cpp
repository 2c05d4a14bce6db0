// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/FileMenu.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>

namespace tf {

namespace {

// The folder part of a path's bytes ("/" for a file at the root).
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

void openPath(const QByteArray &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path)));
}

} // namespace

FileMenu::FileMenu(QAbstractItemView *view, std::function<File()> current)
    : QMenu(view), m_current(std::move(current))
{
    setObjectName(QStringLiteral("fileMenu"));
    m_openAction = addAction(QStringLiteral("&Open"));
    m_openAction->setObjectName(QStringLiteral("openAction"));
    m_openFolderAction = addAction(QStringLiteral("Open Containing &Folder"));
    m_openFolderAction->setObjectName(QStringLiteral("openFolderAction"));
    m_copyPathAction = addAction(QStringLiteral("&Copy Path"));
    m_copyPathAction->setObjectName(QStringLiteral("copyPathAction"));
    connect(m_openAction, &QAction::triggered, this, [this] {
        const File f = m_current();
        if (!f.path.isEmpty())
            openPath(f.path);
    });
    connect(m_openFolderAction, &QAction::triggered, this, [this] {
        const File f = m_current();
        if (!f.path.isEmpty())
            openPath(folderOf(f.path));
    });
    connect(m_copyPathAction, &QAction::triggered, this, [this] {
        const File f = m_current();
        if (!f.path.isEmpty())
            QGuiApplication::clipboard()->setText(f.shown);
    });

    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
        // the click chooses the file the menu is about
        const QModelIndex i = view->indexAt(at);
        if (i.isValid())
            view->setCurrentIndex(i);
        prepare();
        popup(view->viewport()->mapToGlobal(at));
    });
}

void FileMenu::prepare()
{
    const bool file = !m_current().path.isEmpty();
    m_openAction->setEnabled(file);
    m_openFolderAction->setEnabled(file);
    m_copyPathAction->setEnabled(file);
    if (onPrepare)
        onPrepare();
}

} // namespace tf

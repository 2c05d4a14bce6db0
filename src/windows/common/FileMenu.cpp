// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/FileMenu.h"

#include "platform/Dialogs.h"
#include "platform/PathExists.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QUrl>

namespace tf {

namespace {

// One launcher serves every menu in the process. open() reads it at each use, so a replacement
// also applies to menus that already exist; while it is empty, OpenWithDesktop runs instead.
FileMenu::Launcher s_launcher;

// The folder part of a path's bytes ("/" for a file at the root).
QByteArray folderOf(const QByteArray &path)
{
    // "/a/b.txt" has its last slash at 2 and gives "/a"; "/b.txt" has it at 0, where left(0) would
    // be empty, so the root is named instead. A path with no slash (-1) also gives "/".
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

void FileMenu::setLauncher(Launcher launcher)
{
    s_launcher = std::move(launcher);
}

QUrl FileMenu::UrlOfPath(const QByteArray &path)
{
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding("/"), QUrl::StrictMode);
}

QString FileMenu::OpenWithDesktop(const QByteArray &path)
{
    // Checked before the launch, because a launcher that starts and then finds nothing would still
    // count as success below.
    if (!PathExists(path))
        return QStringLiteral("it is no longer there");
    if (QDesktopServices::openUrl(UrlOfPath(path)))
        return QString();
    // Qt hands a file to xdg-open (or a desktop's own launcher) and says only whether one
    // could be started.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return QStringLiteral("no program to open it was found (xdg-open, which opens files in the desktop's "
                              "programs, is not installed)");
    return QStringLiteral("the desktop's launcher (xdg-open) could not be started");
}

// The view owns the menu as its parent. `current` is kept and called again at each prepare() and
// each triggered action, so whatever it captures must live as long as the menu.
FileMenu::FileMenu(QAbstractItemView *view, std::function<File()> current)
    : QMenu(view), m_view(view), m_current(std::move(current))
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
            open(f.path, f.shown, QStringLiteral("Open"), QStringLiteral("the file"));
    });
    connect(m_openFolderAction, &QAction::triggered, this, [this] {
        const File f = m_current();
        if (!f.path.isEmpty()) {
            // The window gives a display text for the file only, so the folder's is decoded from
            // its bytes; that text is also what open() offers to copy.
            const QByteArray folder = folderOf(f.path);
            open(folder, QFile::decodeName(folder), QStringLiteral("Open Containing Folder"), QStringLiteral("the folder"));
        }
    });
    connect(m_copyPathAction, &QAction::triggered, this, [this] {
        const File f = m_current();
        if (!f.path.isEmpty())
            QGuiApplication::clipboard()->setText(f.shown);
    });

    // Under this policy the view emits customContextMenuRequested, which the slot below needs,
    // instead of handling the event itself.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
        // The click chooses the file the menu is about; a row of a selection of several keeps
        // the selection, so that the menu does not undo what the user selected.
        const QModelIndex i = view->indexAt(at);
        // A click beside the rows changes no current row here, so the menu is then about whichever
        // file was current already.
        if (i.isValid()) {
            QItemSelectionModel *selection = view->selectionModel();
            if (selection && selection->isSelected(i))
                selection->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
            else
                view->setCurrentIndex(i);
        }
        // Must follow the choice of row above, since it asks the window for the current file.
        prepare();
        popup(view->viewport()->mapToGlobal(at));
    });
    // The keyboard's menu: the Menu key (which the platform sends as a context menu event of
    // the keyboard) and Shift+F10 open it about the current row.
    view->installEventFilter(this);
}

bool FileMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            popupAtCurrentRow();
            // Consumed, so that the view does not request a second menu for the same key.
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                popupAtCurrentRow();
                return true;
            }
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Shift+F10 is the menu's here, before any shortcut of the window.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
                // Accepting the override makes Qt deliver the key as a plain KeyPress, which the
                // branch above turns into the menu.
                event->accept();
                return true;
            }
        }
    }
    return QMenu::eventFilter(watched, event);
}

void FileMenu::popupAtCurrentRow()
{
    // With no current row the menu opens at the viewport's top left corner.
    QPoint at(0, 0);
    const QModelIndex i = m_view->currentIndex();
    if (i.isValid()) {
        // Scrolling comes first, because visualRect depends on the scroll position.
        m_view->scrollTo(i);
        const QRect r = m_view->visualRect(i);
        // One row height in from the left, but no more than the row's width: left 20, width 300
        // and height 18 give x = 38.
        at = QPoint(r.left() + qMin(r.width(), r.height()), r.center().y());
    }
    prepare();
    popup(m_view->viewport()->mapToGlobal(at));
}

void FileMenu::open(const QByteArray &path, const QString &shown, const QString &title, const QString &what)
{
    const QString why = s_launcher ? s_launcher(path) : OpenWithDesktop(path);
    if (why.isEmpty())
        return;
    // The three-argument arg() fills all places in one pass, so a "%1" inside a file name stays as
    // it is.
    const Answer a = Dialogs().message(
        QStringLiteral("Twinfold could not open %1 \"%2\": %3.\n\nCopy its path to the clipboard instead?")
            .arg(what, shown, why),
        title, Buttons::YesNo, Icon::Warning);
    if (a == Answer::Yes)
        QGuiApplication::clipboard()->setText(shown);
}

void FileMenu::prepare()
{
    const bool file = !m_current().path.isEmpty();
    m_openAction->setEnabled(file);
    m_openFolderAction->setEnabled(file);
    m_copyPathAction->setEnabled(file);
    // Runs last, so a window's hook can still change the states set above.
    if (onPrepare)
        onPrepare();
}

} // namespace tf

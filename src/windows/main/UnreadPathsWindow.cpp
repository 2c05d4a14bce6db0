// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/UnreadPathsWindow.h"

#include "platform/ListFileWriter.h"
#include "run/NumberForms.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>

namespace tf {

// Turns the paths a run could not read into texts, a window and a saved list. The free functions
// word the reason, the count and the whole file, and the window uses them for its label, rows and
// save, so screen and file agree. The rows are filled once, in the constructor; saving works from
// the window's own list of paths, not from the rows.
QString UnreadReasonText(int error)
{
    // 0 is taken out first because strerror would word it as a success.
    return error == 0 ? QStringLiteral("unknown error") : QString::fromLocal8Bit(std::strerror(error));
}

QString UnreadCountText(qsizetype count)
{
    // Only 1 takes the singular, so 0 reads "paths". The text has to end in one full stop:
    // MainFrm::updateUnreadNotice chops the last character.
    return GroupedForm0(count)
           + (count == 1 ? QStringLiteral(" path could not be read.") : QStringLiteral(" paths could not be read."));
}

QByteArray UnreadListText(const QList<UnreadPath> &paths)
{
    QByteArray body;
    // With no control byte left in the path field, the first TAB of a line ends the path.
    for (const UnreadPath &p : paths)
        body += ListPathField(p.path) + '\t' + UnreadReasonText(p.error).toUtf8() + "\r\n";
    return ListFileText(QStringLiteral("Twinfold - Paths Not Read - ") + UnreadCountText(paths.size()), body);
}

// Qt::Window keeps this a window of its own although the parent owns it. m_paths is a copy, so the
// caller's list may change while the window is open.
UnreadPathsWindow::UnreadPathsWindow(const QList<UnreadPath> &paths, QWidget *parent)
    : QWidget(parent, Qt::Window), m_paths(paths)
{
    // Closing deletes the object, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("unreadablePathsWindow"));
    setWindowTitle(QStringLiteral("Twinfold - Paths Not Read"));

    m_count = new QLabel(UnreadCountText(paths.size()), this);
    m_count->setObjectName(QStringLiteral("unreadableCount"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("pathList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Path"), QStringLiteral("Reason")});
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QList<QTreeWidgetItem *> items;
    items.reserve(paths.size());
    for (const UnreadPath &p : paths)
        // The path as a list shows it: a control byte cannot break the row.
        items.append(new QTreeWidgetItem(
            QStringList{QFile::decodeName(ListPathField(p.path)), UnreadReasonText(p.error)}));
    // The tree owns the items from here on; one call inserts them together, in the order of the
    // paths.
    m_list->addTopLevelItems(items);
    m_list->header()->setStretchLastSection(true);
    // Measured after the rows are in, since the width comes from their contents.
    m_list->resizeColumnToContents(0);
    m_count->setBuddy(m_list);

    m_saveButton = new QPushButton(QStringLiteral("Save &List As..."), this);
    m_saveButton->setObjectName(QStringLiteral("saveListButton"));
    m_saveButton->setAutoDefault(false);
    m_closeButton = new QPushButton(QStringLiteral("&Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    m_closeButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &UnreadPathsWindow::saveList);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);
    buttons->addWidget(m_closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(640, 320);
    m_list->setFocus();
}

int UnreadPathsWindow::rowCount() const { return m_list->topLevelItemCount(); }

QString UnreadPathsWindow::cellText(int row, int column) const
{
    // A row out of range gives a null item, hence an empty text.
    const QTreeWidgetItem *item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

void UnreadPathsWindow::saveList()
{
    // The text is built from m_paths only when SaveListAs calls for it.
    SaveListAs(QStringLiteral("Save List of Paths Not Read"), QStringLiteral("Paths Not Read.txt"), m_lastSaveName,
               [this] { return UnreadListText(m_paths); },
               [this](bool busy) { busy ? setCursor(Qt::WaitCursor) : unsetCursor(); });
}

void UnreadPathsWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape goes through the button, so it closes the window just as a click does; with a
    // modifier held it is passed on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_closeButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tf

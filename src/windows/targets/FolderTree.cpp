// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/targets/FolderTree.h"

#include "platform/Drives.h"
#include "platform/FolderLister.h"
#include "platform/LosslessText.h"

#include <QHeaderView>
#include <QScrollBar>

namespace tf {

namespace {

constexpr int PathRole = Qt::UserRole;     // the folder's path, a lossless text
constexpr int ReadRole = Qt::UserRole + 1;
constexpr int NameRole = Qt::UserRole + 2; // its name, a lossless text (the row shows ShownText)

QString join(const QString &folder, const QString &name)
{
    return folder == QLatin1String("/") ? QLatin1Char('/') + name : folder + QLatin1Char('/') + name;
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The path split into its components, runs of '/' and "." folded, ".." taking one back.
QStringList componentsOf(const QString &path)
{
    QStringList out;
    for (const QString &c : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (c == QLatin1String("."))
            continue;
        if (c == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace

FolderTree::FolderTree(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(false);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto *root = new QTreeWidgetItem(this, QStringList{QStringLiteral("/")});
    root->setData(0, PathRole, QStringLiteral("/"));
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    connect(this, &QTreeWidget::itemExpanded, this, &FolderTree::populate);
    connect(this, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem *item) { emit folderHighlighted(pathOf(item)); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        openFolder(pathOf(item));
    });
}

QString FolderTree::pathOf(const QTreeWidgetItem *item)
{
    return item ? item->data(0, PathRole).toString() : QString();
}

QString FolderTree::highlightedPath() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? pathOf(item) : m_openPath;
}

QTreeWidgetItem *FolderTree::addChild(QTreeWidgetItem *parent, const QString &name)
{
    auto *child = new QTreeWidgetItem(parent, QStringList{ShownText(name)});
    child->setData(0, NameRole, name);
    child->setData(0, PathRole, join(pathOf(parent), name));
    child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return child;
}

void FolderTree::populate(QTreeWidgetItem *item)
{
    if (!item || item->data(0, ReadRole).toBool())
        return;
    item->setData(0, ReadRole, true);
    const QString path = pathOf(item);
    QStringList names;
    ReadFolder(path, nullptr, &names);
    // The lister leaves out the mount points of other file systems; the tree shows the
    // drives that lie directly in this folder too.
    for (const QString &mount : Drives::list()) {
        QString m = mount;
        while (m.size() > 1 && m.endsWith(QLatin1Char('/')))
            m.chop(1);
        if (m != QLatin1String("/") && parentOf(m) == path) {
            const QString name = m.mid(m.lastIndexOf(QLatin1Char('/')) + 1);
            if (!names.contains(name))
                names.append(name);
        }
    }
    FolderLister::sortNames(names);
    for (const QString &name : names)
        addChild(item, name);
    if (names.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem *FolderTree::childNamed(QTreeWidgetItem *item, const QString &name)
{
    populate(item);
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->data(0, NameRole).toString() == name)
            return item->child(i);
    // A folder that the listing leaves out but that can be entered (another file system's
    // mount point, say) is still a step on the way to a folder below it.
    const QString full = join(pathOf(item), name);
    if (ReadFolder(full, nullptr, nullptr))
        return addChild(item, name);
    return nullptr;
}

QTreeWidgetItem *FolderTree::itemFor(const QString &path, QTreeWidgetItem **reached)
{
    QTreeWidgetItem *item = topLevelItem(0);
    if (reached)
        *reached = item;
    if (!path.startsWith(QLatin1Char('/')))
        return nullptr;
    for (const QString &c : componentsOf(path)) {
        QTreeWidgetItem *next = childNamed(item, c);
        if (!next)
            return nullptr;
        item->setExpanded(true);
        item = next;
        if (reached)
            *reached = item;
    }
    return item;
}

bool FolderTree::openFolder(const QString &path)
{
    QTreeWidgetItem *reached = nullptr;
    QTreeWidgetItem *item = itemFor(path, &reached);
    setOpenItem(item ? item : reached);
    return item != nullptr;
}

void FolderTree::setOpenItem(QTreeWidgetItem *item)
{
    if (m_openItem) {
        QFont f = m_openItem->font(0);
        f.setBold(false);
        m_openItem->setFont(0, f);
    }
    m_openItem = item;
    m_openPath = pathOf(item);
    QFont f = item->font(0);
    f.setBold(true);
    item->setFont(0, f);
    item->setExpanded(true);
    setCurrentItem(item);
    // The open folder's row is brought to the middle; the names keep their start on show (a
    // deep folder's name lies far to the right, and centring it would cut the names above).
    scrollToItem(item, QAbstractItemView::PositionAtCenter);
    horizontalScrollBar()->setValue(0);
    emit openFolderChanged(m_openPath);
}

} // namespace tf

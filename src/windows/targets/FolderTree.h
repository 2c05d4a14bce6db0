// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTreeWidget>

namespace tf {

// The target editor's folder list: the folder tree of the file system from "/", read as
// folders are expanded. It has an open folder (shown in bold, opened by a double click or by
// the program) and a highlighted folder (the current item, set by a single click).
class FolderTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit FolderTree(QWidget *parent = nullptr);

    // Opens the folder, or the nearest folder above it that can be reached when it cannot
    // (it no longer exists, or its file system is not mounted). Gives true when the folder
    // itself was opened.
    bool openFolder(const QString &path);
    // The open folder, in the tree's form: no trailing '/' except for the root.
    QString openPath() const { return m_openPath; }
    // The highlighted folder, or the open folder when none is highlighted.
    QString highlightedPath() const;

    // The item of a folder, its parents read and expanded on the way; nullptr when the path
    // leads nowhere. `reached` receives the deepest item on the way.
    QTreeWidgetItem *itemFor(const QString &path, QTreeWidgetItem **reached = nullptr);
    static QString pathOf(const QTreeWidgetItem *item);

signals:
    // A single click highlighted a folder.
    void folderHighlighted(const QString &path);
    // The open folder changed (by a double click or by openFolder()).
    void openFolderChanged(const QString &path);

private:
    void populate(QTreeWidgetItem *item);
    QTreeWidgetItem *childNamed(QTreeWidgetItem *item, const QString &name);
    QTreeWidgetItem *addChild(QTreeWidgetItem *parent, const QString &name);
    void setOpenItem(QTreeWidgetItem *item);

    QString m_openPath;
    QTreeWidgetItem *m_openItem = nullptr;
};

} // namespace tf

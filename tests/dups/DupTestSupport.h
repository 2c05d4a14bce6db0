// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the duplicate tests: a file table filled from paths, a readable dump of the tree
// parts, hard links, and a progress host that needs no window.

#include "app/MainWindowApi.h"
#include "app/ProgressHost.h"
#include "app/RunState.h"
#include "collect/FileTable.h"
#include "dups/DupResults.h"
#include "platform/FileAccess.h"
#include "platform/FolderLister.h"
#include "support/TrashHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <QFile>
#include <QStringList>
#include <functional>
#include <unistd.h>

namespace tf::test {

// Fills FileTable with one record per path, in the order given, measured as the loading walk
// measures them, and sorts it by size unless `sort` is false. Paths that cannot be opened are
// stored all the same with the size given by `missingSize` (a file that vanished since loading).
inline void LoadTable(const QStringList &paths, bool sort = true, qint64 missingSize = 1)
{
    EraseTable();
    FileTable.sizeTo(paths.size());
    FileCount = paths.size();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FileEntry &e = FileTable(i + 1);
        e.FullPath = paths[i];
        e.UpperName = paths[i].section(QLatin1Char('/'), -1).toUpper();
        const FileHandle h = OpenForRead(paths[i]);
        if (h != InvalidHandle) {
            e.Size = FileSizeOf(h);
            LastWriteTimeOfHandle(h, e.WriteTime);
            FileIdOf(h, e.Id);
            CloseFileHandle(h);
        } else {
            e.Size = missingSize;
        }
    }
    if (sort)
        SortBySize(1, FileCount);
}

// One line per node: "key|text|picture" for a group node, "  text|picture" for a file node;
// parts separated by a line "--".
inline QString Dump(const DupResults &r)
{
    QStringList out;
    for (int p = 0; p <= r.DupPartCount; ++p) {
        if (p > 0)
            out.append(QStringLiteral("--"));
        const TreeModel &t = r.part(p);
        for (int i = 1; i <= t.nodeCount(); ++i) {
            if (t.parentPosition(i) == 0)
                out.append(t.key(i) + QLatin1Char('|') + t.text(i) + QLatin1Char('|') + t.picture(i) +
                           QLatin1Char('|') + t.expandedPicture(i));
            else
                out.append(QStringLiteral("  ") + t.text(i) + QLatin1Char('|') + t.picture(i));
        }
    }
    return out.join(QLatin1Char('\n'));
}

// Makes `link` a second name (hard link) of `target`.
inline void HardLink(const QString &target, const QString &link)
{
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        qFatal("cannot link %s", qPrintable(link));
}

// A progress host without widgets that runs `onYield` at every yield and keeps the files it
// is told could not be read.
class QuietHost : public ProgressHost
{
public:
    int yields = 0;
    bool minimised = false;
    QStringList texts, captions;
    QList<QPair<QByteArray, int>> unreadable; // path, errno
    std::function<void(int)> onYield;

    void cannotRead(const QByteArray &path, int error) override { unreadable.append({path, error}); }

    void yield() override
    {
        ++yields;
        if (onYield)
            onYield(yields);
    }
    void setProgressText(const QString &t) override { m_text = t; texts.append(t); }
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return 377; }
    void clearBar() override {}
    void fillBar(float) override {}
    bool isMinimised() const override { return minimised; }
    void setCaption(const QString &c) override { captions.append(c); }

private:
    QString m_text;
};

// The main window as the duplicate window sees it, without the main window.
class FakeMain : public MainWindowApi
{
public:
    QWidget widget;
    FolderLister folderLister;
    QStringList calls;
    std::function<void(int)> onYield;
    int yields = 0;

    TargetList targets() const override { return {}; }
    RunOptions options() const override { return {}; }
    FolderLister &lister() override { return folderLister; }
    void yield() override
    {
        ++yields;
        QCoreApplication::processEvents();
        if (onYield)
            onYield(yields);
    }
    void setProgressText(const QString &t) override { m_text = t; }
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return 377; }
    void clearBar() override {}
    void fillBar(float) override {}
    bool isMinimised() const override { return widget.isMinimized(); }
    void setCaption(const QString &) override {}
    QWidget *window() override { return &widget; }
    void setRunButtonsEnabled(bool on) override { calls.append(on ? QStringLiteral("run buttons on") : QStringLiteral("run buttons off")); }

private:
    QString m_text;
};


} // namespace tf::test

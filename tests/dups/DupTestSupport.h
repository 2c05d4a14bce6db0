// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the duplicate tests: a file table filled from paths, a readable dump of the tree
// parts and hard links. The hosts they run with are the family in support/FakeHost.h.

#include "run/RunState.h"
#include "run/FileTable.h"
#include "windows/dups/DupResults.h"
#include "platform/FileAccess.h"
#include "support/FakeHost.h"
#include "support/TrashHome.h"

#include <QDir>
#include <QTemporaryDir>

#include <QFile>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

namespace tf::test {

// Fills `table` with one record per path (all in use), in the order given, measured as the
// loading walk measures them (size, time, identity and status change time, and the identity of
// the folder), and sorts it by size unless `sort` is false. Paths that cannot be opened are stored all the
// same with the size given by `missingSize` (a file that vanished since loading).
inline void LoadTable(FileTable &table, const QStringList &paths, bool sort = true, qint64 missingSize = 1)
{
    table.sizeTo(paths.size());
    QByteArray lastFolder;
    quint32 lastFolderAt = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FileEntry &e = table(i + 1);
        const QByteArray path = QFile::encodeName(paths[i]);
        const qsizetype slash = path.lastIndexOf('/');
        struct stat folder;
        if (slash > 0 && ::stat(path.left(slash).constData(), &folder) == 0) {
            if (lastFolder != path.left(slash + 1)) {
                lastFolder = path.left(slash + 1);
                lastFolderAt = table.addFolder(lastFolder, FolderIdentity{quint64(folder.st_dev),
                                                                              quint64(folder.st_ino)});
            }
            table.setName(e, lastFolderAt, QByteArrayView(path).sliced(slash + 1));
        } else {
            table.setPath(i + 1, path);
        }
        const FileHandle h = OpenForRead(paths[i]);
        if (h != InvalidHandle) {
            e.Size = FileSizeOf(h);
            LastWriteTimeOfHandle(h, e.WriteTime);
            FileIdOf(h, e.Id);
            CloseFileHandle(h);
            FileFacts facts;
            if (MeasureFile(path, facts))
                e.ChangedNs = facts.changedNs;
        } else {
            e.Size = missingSize;
        }
    }
    if (sort)
        SortBySize(table, 1, table.count());
}

// One line per node: "key|text|picture" for a group node, "  text|picture" for a file node;
// parts separated by a line "--".
inline QString Dump(const DupResults &r)
{
    QStringList out;
    for (int p = 0; p <= r.extraParts; ++p) {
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

// Marks the member that the file node at `pos` of part `part` names, in the mark set of the
// parts' result set (as a double click does in the window).
inline void MarkNode(DupResults &r, int part, int pos)
{
    if (const FileRef *f = r.fileOfNode(part, pos))
        r.data().marks().mark(*f);
}

// Whether the member that the file node at `pos` of part `part` names is marked.
inline bool IsMarked(const DupResults &r, int part, int pos)
{
    return r.part(part).parentPosition(pos) != 0 && r.data().marks().contains(r.part(part).pathRef(pos));
}

// Makes `link` a second name (hard link) of `target`.
inline void HardLink(const QString &target, const QString &link)
{
    if (::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
        qFatal("cannot link %s", qPrintable(link));
}

} // namespace tf::test

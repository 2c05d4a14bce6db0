// SPDX-License-Identifier: GPL-3.0-or-later
// Fills a result tree as the same-name pass does (groups of files, each group made visible as
// it is added, events handled after about every 100 files) in a shown tree control, and prints
// the longest time between two rounds of events and the whole time.
// With --collapsed the groups are left collapsed (the view then lays out only their rows).
// usage: QT_QPA_PLATFORM=offscreen twinfold-tree-fill-bench [--collapsed] [GROUPS [FILES-A-GROUP]]
#include "run/EventPump.h"
#include "windows/tree/TreeControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int at = 1;
    const bool expand = !(argc > at && QByteArray(argv[at]) == "--collapsed");
    if (!expand)
        ++at;
    // By default about the groups of the million-file benchmark tree.
    const int groups = argc > at ? std::atoi(argv[at]) : 113000;
    const int each = argc > at + 1 ? std::atoi(argv[at + 1]) : 4;
    tf::TreeControl tree;
    tree.resize(600, 400);
    tree.show();
    tf::TreeModel &m = tree.nodes();
    m.setBatching(true);
    QElapsedTimer whole, since;
    whole.start();
    since.start();
    qint64 longest = 0;
    int files = 0, mark = 100;
    for (int g = 0; g < groups; ++g) {
        const QString key = QStringLiteral("P") + QString::number(g);
        const int pos = m.addTopLevel(key, QStringLiteral("NAME%1.TXT").arg(g), tf::Picture::Closed);
        m.setExpandedPicture(pos, tf::Picture::Open);
        int last = 0;
        for (int k = 0; k < each; ++k)
            last = m.addFile(key, QByteArray("/some/folder/") + QByteArray::number(k) + "/name.txt",
                             tf::Picture::Leaf);
        if (expand)
            m.makeVisible(last);
        files += each;
        if (files > mark) {
            tf::PumpEvents();
            longest = qMax(longest, since.nsecsElapsed());
            since.restart();
            mark = files + 100;
        }
    }
    m.setBatching(false);
    tf::PumpEventsNow();
    longest = qMax(longest, since.nsecsElapsed());
    std::printf("%d groups, %d files: longest gap %.1f ms, whole %.2f s\n", groups, files,
                double(longest) / 1e6, double(whole.nsecsElapsed()) / 1e9);
    return 0;
}

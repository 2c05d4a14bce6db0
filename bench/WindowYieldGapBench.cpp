// SPDX-License-Identifier: GPL-3.0-or-later
// The same measure as twinfold-yield-gaps, through the main window and its results windows
// (headless, QT_QPA_PLATFORM=offscreen): the longest time between two yields of each phase of
// a run over a folder listed as the only drive, with the analyses given (the main window's
// check boxes; none given: all three).
// usage: QT_QPA_PLATFORM=offscreen twinfold-window-yield-gaps [-d] [-z] [-s] DIR
#include "windows/main/MainFrm.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "platform/Drives.h"
#include "windows/samename/SameWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMap>
#include <QPushButton>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool zero = false, dups = false, same = false;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const QByteArray a(argv[at]);
        if (a == "-d")
            dups = true;
        else if (a == "-z")
            zero = true;
        else if (a == "-s")
            same = true;
        else
            break;
    }
    if (at + 1 != argc) {
        std::fprintf(stderr, "usage: %s [-d] [-z] [-s] DIR\n", argv[0]);
        return 2;
    }
    if (!zero && !dups && !same)
        zero = dups = same = true;
    tf::Drives::setOverride({QString::fromLocal8Bit(argv[at])});
    tf::MainFrm frm;
    frm.endProgramHook = [] {};
    frm.startUp();
    // The controls by their object names (MainFrm.h).
    frm.findChild<QCheckBox *>(QStringLiteral("zeroLengthCheckBox"))->setChecked(zero);
    frm.findChild<QCheckBox *>(QStringLiteral("duplicatesCheckBox"))->setChecked(dups);
    frm.findChild<QCheckBox *>(QStringLiteral("sameNameCheckBox"))->setChecked(same);

    // Each yield costs the measure little (the run yields for every file): the progress text and
    // the records loaded are kept as they are at every yield and made into a mark only for a
    // gap that is the longest so far, and a phase is worked out again only when the text changed.
    QMap<QString, qint64> longest, yields, total;
    // The progress text and the records loaded when the longest gap of each phase began and
    // when it ended.
    QMap<QString, QPair<QString, QString>> where;
    auto mark = [](const QString &text, qsizetype records) {
        return text + QStringLiteral(" [%1 records]").arg(records);
    };
    QString gapText, lastText;
    qsizetype gapRecords = 0;
    QElapsedTimer since;
    QString gapPhase = QStringLiteral("start");
    bool sameStarted = false;
    auto phaseOf = [&](const QString &text) {
        if (text.contains(QLatin1String(" files checked, ")))
            return QStringLiteral("zero-length walk");
        if (text.contains(QLatin1String("files to analyze")) || text.startsWith(QLatin1String("Please wait, counting")))
            return QStringLiteral("counting");
        if (text.startsWith(QLatin1String("Loading")) || text.endsWith(QLatin1String("will be analyzed")))
            return QStringLiteral("loading");
        if (text.startsWith(QLatin1String("Sorting"))) {
            // the name sort's label follows the duplicate pass or the zero-length list
            if (gapPhase == QStringLiteral("grouping") || gapPhase == QStringLiteral("zero-length list"))
                sameStarted = true;
            return sameStarted ? QStringLiteral("name sort") : QStringLiteral("size sort");
        }
        if (text.startsWith(QLatin1String("Please Wait, Building List")))
            return QStringLiteral("zero-length list");
        if (text.startsWith(QLatin1String("Searching"))) {
            // the same-name window is open while its pass runs (with -s alone no other
            // phase tells the name sort from the size sort)
            if (tf::samename::Window())
                sameStarted = true;
            return sameStarted ? QStringLiteral("same-name walk") : QStringLiteral("grouping");
        }
        return gapPhase;
    };
    since.start();
    frm.onYield = [&](int) {
        const qint64 gap = since.nsecsElapsed();
        const QString text = frm.progressText();
        qint64 &l = longest[gapPhase];
        if (gap > l)
            where[gapPhase] = qMakePair(mark(gapText, gapRecords), mark(text, frm.runSequence().table().count()));
        l = qMax(l, gap);
        ++yields[gapPhase];
        total[gapPhase] += gap;
        if (text != lastText || tf::samename::Window()) {
            gapPhase = phaseOf(text);
            lastText = text;
        }
        gapText = text;
        gapRecords = frm.runSequence().table().count();
        since.restart();
    };
    QElapsedTimer whole;
    whole.start();
    frm.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
    std::printf("%-18s %10s %14s %12s\n", "phase", "yields", "longest gap", "time");
    for (auto it = longest.cbegin(); it != longest.cend(); ++it)
        std::printf("%-18s %10lld %11.1f ms %9.2f s\n", qPrintable(it.key()), (long long)yields.value(it.key()),
                    double(it.value()) / 1e6, double(total.value(it.key())) / 1e9);
    std::printf("\nwhere each longest gap began and ended (the progress text):\n");
    for (auto it = where.cbegin(); it != where.cend(); ++it)
        std::printf("%-18s \"%s\" .. \"%s\"\n", qPrintable(it.key()), qPrintable(it.value().first),
                    qPrintable(it.value().second));
    std::printf("whole run: %.2f s\n", double(whole.nsecsElapsed()) / 1e9);
    return 0;
}

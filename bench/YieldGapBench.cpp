// SPDX-License-Identifier: GPL-3.0-or-later
// Measures, for a full run of every analysis over a folder, the longest time between two
// yields in each phase: counting, loading, sorting, grouping, building the zero-length list,
// the name sort and the same-name walk (or, with -z alone, the zero-length walk). The sorts run
// without a yield by design.
// usage: twinfold-yield-gaps [-d] [-z] [-s] DIR   (the analyses, as twinfold-scan takes them;
//                                                 none: all three)
#include "run/RunState.h"
#include "cli/ScanReport.h"
#include "run/FileTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <cstdio>

namespace {

class GapHost : public tf::cli::ScanReport
{
public:
    using ScanReport::ScanReport;

    QMap<QString, qint64> longest; // nanoseconds, by phase
    QMap<QString, qint64> yields;
    QMap<QString, qint64> total;
    // The progress text when the longest gap of each phase began and when it ended.
    QMap<QString, QPair<QString, QString>> where;

    void yield() override
    {
        note();
        ScanReport::yield();
        m_since.restart();
        m_gapPhase = m_phase;
        m_gapText = progressText();
        m_gapRecords = runSequence().table().count();
    }
    void setProgressText(const QString &text) override
    {
        if (text.contains(QLatin1String(" files checked, ")))
            m_phase = QStringLiteral("zero-length walk");
        else if (text.contains(QLatin1String("files to analyze")) || text.startsWith(QLatin1String("Please wait, counting")))
            m_phase = QStringLiteral("counting");
        else if (text.startsWith(QLatin1String("Loading")) || text.endsWith(QLatin1String("will be analyzed")))
            m_phase = QStringLiteral("loading");
        else if (text.startsWith(QLatin1String("Sorting")))
            m_phase = m_sameStarted ? QStringLiteral("name sort") : QStringLiteral("size sort");
        else if (text.startsWith(QLatin1String("Please Wait, Building List")))
            m_phase = QStringLiteral("zero-length list");
        else if (text.startsWith(QLatin1String("Searching")))
            m_phase = m_sameStarted ? QStringLiteral("same-name walk") : QStringLiteral("grouping");
        ScanReport::setProgressText(text);
    }
    bool findDuplicates(tf::FileTable &table) override
    {
        m_phase = QStringLiteral("grouping");
        return ScanReport::findDuplicates(table);
    }
    void buildZeroList(const tf::FileTable &table, const tf::RunHandover &handover) override
    {
        m_phase = QStringLiteral("zero-length list");
        ScanReport::buildZeroList(table, handover);
    }
    qint64 findSameNames(const tf::FileTable &table, const tf::RunHandover &handover) override
    {
        m_sameStarted = true;
        return ScanReport::findSameNames(table, handover);
    }

private:
    // Where the run was: its progress text and the records loaded then (made into text only
    // for a gap that is the longest so far: the run yields for every file).
    static QString mark(const QString &text, qsizetype records)
    {
        return text + QStringLiteral(" [%1 records]").arg(records);
    }

    void note()
    {
        if (!m_started) {
            m_started = true;
            m_since.start();
            m_gapPhase = m_phase;
            return;
        }
        // A gap belongs to the phase that was under way when it began.
        const qint64 gap = m_since.nsecsElapsed();
        qint64 &l = longest[m_gapPhase];
        if (gap > l)
            where[m_gapPhase] = qMakePair(mark(m_gapText, m_gapRecords), mark(progressText(), runSequence().table().count()));
        l = qMax(l, gap);
        ++yields[m_gapPhase];
        total[m_gapPhase] += gap;
    }

    QElapsedTimer m_since;
    bool m_started = false;
    bool m_sameStarted = false;
    QString m_phase = QStringLiteral("start");
    QString m_gapPhase = m_phase;
    QString m_gapText;
    qsizetype m_gapRecords = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tf::RunOptions options{false, false, false};
    bool chosen = false;
    int at = 1;
    for (; at < argc && argv[at][0] == '-'; ++at) {
        const QByteArray a(argv[at]);
        if (a == "-d")
            options.duplicates = chosen = true;
        else if (a == "-z")
            options.zeroLength = chosen = true;
        else if (a == "-s")
            options.sameName = chosen = true;
        else
            break;
    }
    if (at + 1 != argc) {
        std::fprintf(stderr, "usage: %s [-d] [-z] [-s] DIR\n", argv[0]);
        return 2;
    }
    if (!chosen)
        options = tf::RunOptions{};
    QString dir = QString::fromLocal8Bit(argv[at]);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    GapHost host({{dir + QStringLiteral("*.*"), 1, true}}, options, false);
    QElapsedTimer total;
    total.start();
    host.run();
    std::printf("%-18s %10s %14s %12s\n", "phase", "yields", "longest gap", "time");
    for (auto it = host.longest.cbegin(); it != host.longest.cend(); ++it)
        std::printf("%-18s %10lld %11.1f ms %9.2f s\n", qPrintable(it.key()),
                    (long long)host.yields.value(it.key()), double(it.value()) / 1e6,
                    double(host.total.value(it.key())) / 1e9);
    std::printf("\nwhere each longest gap began and ended (the progress text):\n");
    for (auto it = host.where.cbegin(); it != host.where.cend(); ++it)
        std::printf("%-18s \"%s\" .. \"%s\"\n", qPrintable(it.key()), qPrintable(it.value().first),
                    qPrintable(it.value().second));
    std::printf("whole run: %.2f s\n", double(total.nsecsElapsed()) / 1e9);
    return 0;
}

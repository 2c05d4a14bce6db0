// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate search without windows, for timing: loads the files of the folders given on
// the command line, sorts them by size and runs the duplicate pass, then prints what it found
// (and with --list writes the duplicate list file).
#include "app/ProgressHost.h"
#include "app/RunState.h"
#include "collect/FileTable.h"
#include "collect/Walks.h"
#include "dups/DupListFile.h"
#include "dups/DupResults.h"
#include "dups/DupSink.h"
#include "dups/FindDuplicates.h"
#include "platform/FolderLister.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>

namespace {

// A progress host that shows nothing and yields to the event queue as the program does.
class BenchHost : public tf::ProgressHost
{
public:
    void yield() override { QCoreApplication::processEvents(); }
    void setProgressText(const QString &t) override { m_text = t; }
    QString progressText() const override { return m_text; }
    int barScaleWidth() const override { return 377; }
    void clearBar() override {}
    void fillBar(float) override {}
    bool isMinimised() const override { return false; }
    void setCaption(const QString &) override {}

private:
    QString m_text;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList folders = app.arguments().mid(1);
    QString listFile;
    if (folders.size() >= 2 && folders.first() == QLatin1String("--list")) {
        listFile = folders.at(1);
        folders = folders.mid(2);
    }
    if (folders.isEmpty()) {
        std::fprintf(stderr, "usage: twinfold_dupbench [--list FILE] FOLDER...\n");
        return 2;
    }
    using namespace tf;
    TargetList targets;
    for (QString f : folders) {
        if (!f.endsWith(QLatin1Char('/')))
            f += QLatin1Char('/');
        targets.append(SearchTarget{f + QStringLiteral("*.*"), 1, true});
    }
    BenchHost host;
    FolderLister lister;
    QElapsedTimer clock;
    clock.start();
    SearchState = StateRunning;
    CountFiles(host, lister, targets);
    FileTable.sizeTo(FilesToAnalyze);
    FileCount = 0;
    ProgressStep = FilesToAnalyze > 0 ? 377.0f / float(FilesToAnalyze) : 0.0f;
    LoadFiles(host, lister, targets, true);
    FileTable.cutTo(FileCount);
    SortBySize(1, FileCount);
    const qint64 loaded = clock.restart();
    DupResults results;
    DupSink sink;
    FindDuplicates(host, results, sink);
    const qint64 searched = clock.elapsed();
    int groups = 0;
    for (int p = 0; p <= results.DupPartCount; ++p)
        for (int i = 1; i <= results.part(p).nodeCount(); ++i)
            if (results.part(p).parentPosition(i) == 0)
                ++groups;
    std::printf("files %lld groups %d duplicates %lld parts %d load_ms %lld search_ms %lld\n",
                static_cast<long long>(FileCount), groups, static_cast<long long>(results.DupTotal),
                results.DupPartCount + 1, static_cast<long long>(loaded), static_cast<long long>(searched));
    if (!listFile.isEmpty() && tf::WriteDupList(listFile, results) != tf::ListFileResult::Written) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(listFile));
        return 1;
    }
    return 0;
}

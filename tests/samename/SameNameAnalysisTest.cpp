// SPDX-License-Identifier: GPL-3.0-or-later
// The same-name analysis without a window: groups, pictures, progress, stop and exit.
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Walks.h"
#include "windows/tree/TreeModel.h"
#include "windows/samename/SameTree.h"
#include "samename/SameNames.h"
#include "results/ResultTexts.h"
#include "results/RunResults.h"
#include "zerolen/ZeroList.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"
#include "support/Locales.h"
#include "support/RunReset.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tf;
using tf::test::FakeRunHost;
using tf::test::FixtureTree;

namespace {

// Records what the analysis asks of its window.
class RecordingSink : public SameWindowSide
{
public:
    TreeModel tree;
    QStringList events;
    QString caption;
    bool shown = false, finished = false, closed = false, saveEnabled = false;

    TreeModel &showWindow() override
    {
        shown = true;
        events.append(QStringLiteral("show"));
        return tree;
    }
    void setWindowCaption(const QString &c) override { caption = c; }
    void closeWindow() override { closed = true; }
    void finishWindow(bool save) override
    {
        finished = true;
        saveEnabled = save;
    }
};

// The table straight from names: one record per name, in the folder /d<k>/.
void fillTable(FileTable &table, const QStringList &names)
{
    table.sizeTo(names.size());
    for (qsizetype k = 1; k <= table.count(); ++k) {
        FileEntry &e = table(k);
        table.setPath(k, QStringLiteral("/d%1/").arg(k) + names[k - 1]);
        e.Size = k;
    }
}

// Numbered names that sort in the order of their numbers.
QString numbered(int k) { return QStringLiteral("F%1.TXT").arg(k, 4, 10, QLatin1Char('0')); }

// The node texts, one group per line: "GROUP: a | b".
QStringList groups(const TreeModel &t)
{
    QStringList out;
    for (int i = 1; i <= t.nodeCount(); ++i) {
        if (t.parentPosition(i) == 0)
            out.append(t.text(i) + QLatin1Char(':'));
        else
            out.last() += QLatin1Char(' ') + t.text(i);
    }
    return out;
}

class SameNameAnalysis : public tf::test::RunningPhase
{
protected:
    // Loads the tree's files (`files` of them counted) as a run does, sorted by size.
    void load(const FixtureTree &tree, int files)
    {
        host.targetList = FakeRunHost::targetsFor({tree.root() + QStringLiteral("/*.*")});
        CountedFiles counted;
        counted.files = files;
        table.sizeTo(files);
        LoadFiles(host, host.folderLister, host.targetList, false, table, counted);
        table.cutTo(table.count());
        SortBySize(table, 1, table.count());
    }

    FakeRunHost host;
    RecordingSink sink;
};

// The same cases under one locale as the default locale (which the name sort's collation
// follows), given by its POSIX name; the test program's own default comes back afterwards.
class SameNameGroupsInLocale : public SameNameAnalysis, public ::testing::WithParamInterface<const char *>
{
protected:
    void SetUp() override
    {
        SameNameAnalysis::SetUp();
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override
    {
        QLocale::setDefault(m_saved);
        SameNameAnalysis::TearDown();
    }

private:
    QLocale m_saved;
};

const QString Precomposed = QStringLiteral("r\u00E9sum\u00E9.txt");
const QString Decomposed = QStringLiteral("re\u0301sume\u0301.txt");

} // namespace

INSTANTIATE_TEST_SUITE_P(Locales, SameNameGroupsInLocale, tf::test::TestLocales(),
                         tf::test::LocaleCaseName);

TEST_P(SameNameGroupsInLocale, ExactlyEqualNamesStayOneGroupBesideANameTheCollationRanksEqual)
{
    // Every order of two records of the precomposed name and one of the decomposed one.
    QList<int> order = {0, 1, 2};
    do {
        SCOPED_TRACE(QStringLiteral("order %1 %2 %3").arg(order[0]).arg(order[1]).arg(order[2]).toStdString());
        const QStringList kinds = {Precomposed, Precomposed, Decomposed};
        fillTable(table, {kinds[order[0]], kinds[order[1]], kinds[order[2]]});
        QStringList expected = {QStringLiteral("/d%1/").arg(order.indexOf(0) + 1) + Precomposed,
                                QStringLiteral("/d%1/").arg(order.indexOf(1) + 1) + Precomposed};
        RecordingSink groupsSink;
        EXPECT_EQ(FindSameNames(host, table, groupsSink), 2);
        const QStringList found = groups(groupsSink.tree);
        ASSERT_EQ(found.size(), 1);
        EXPECT_TRUE(found[0].startsWith(Precomposed.toUpper() + QStringLiteral(" - 2 of same name:"))) << found[0].toStdString();
        for (const QString &path : expected)
            EXPECT_TRUE(found[0].contains(path)) << found[0].toStdString();
        BeginRun();
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_P(SameNameGroupsInLocale, LoadedFilesOfOneNameInTwoFoldersBesideAThirdSpellingFormOneGroup)
{
    // The size sort puts the two precomposed names first, then the decomposed one.
    FixtureTree tree(QStringLiteral("a/") + Precomposed + QStringLiteral("=1\nb/") + Precomposed +
                     QStringLiteral("=22\nc/") + Decomposed + QStringLiteral("=333\n"));
    load(tree, 3);
    ASSERT_EQ(table.count(), 3);

    EXPECT_EQ(FindSameNames(host, table, sink), 2); // the same-name total
    const TreeModel &t = sink.tree;
    ASSERT_EQ(t.nodeCount(), 3);
    EXPECT_EQ(t.text(1), Precomposed.toUpper() + QStringLiteral(" - 2 of same name"));
    QStringList files = {t.text(2), t.text(3)};
    files.sort();
    EXPECT_EQ(files, QStringList({tree.path(QStringLiteral("a/") + Precomposed), tree.path(QStringLiteral("b/") + Precomposed)}));
}

// Three names shown alike ("CAF\uFFFD.TXT"): Latin-1 "caf\xe9", "caf\xe8", and the valid UTF-8
// of U+FFFD itself, each in two folders. Each name forms a group of its own two files; the
// groups are shown and listed as ever (QFile::decodeName, the members' exact bytes).
TEST_P(SameNameGroupsInLocale, NamesThatAreNotUtf8GroupOnlyWithTheirOwnBytesAndAreShownAsEver)
{
    const QList<QByteArray> names = {"caf\xe9.txt", "caf\xe8.txt", "caf\xef\xbf\xbd.txt"};
    FixtureTree tree;
    QByteArray contents = "1";
    for (const char *folder : {"a/", "b/"})
        for (const QByteArray &name : names) {
            tree.writeBytes(folder + name, contents); // each of its own size
            contents += 'x';
        }
    load(tree, 6);
    ASSERT_EQ(table.count(), 6);

    EXPECT_EQ(FindSameNames(host, table, sink), 6);
    const std::vector<SameGroup> &found = ResultsOfRun().sameGroups();
    ASSERT_EQ(found.size(), 3u);
    QList<QByteArray> foundNames;
    const QString shown = QFile::decodeName("caf\xe9.txt").toUpper();
    QByteArray expectedList = "Twinfold - List Of Same Name Files (6 of same name)\r\n\r\n";
    for (const SameGroup &g : found) {
        ASSERT_EQ(g.members.size(), 2);
        const QByteArray name = g.members[0].path.name().toByteArray();
        EXPECT_EQ(g.members[1].path.name().toByteArray(), name);
        EXPECT_EQ(g.foundName, name);
        EXPECT_EQ(g.shownName, shown);
        foundNames.append(name);
        expectedList += "\r\n" + QFile::encodeName(shown) + " - 2 of same name\r\n";
        for (const FileRef &f : g.members)
            expectedList += '\t' + f.path.bytes() + "\r\n";
    }
    expectedList += "\r\nTwinfold - End Of List\r\n";
    std::sort(foundNames.begin(), foundNames.end());
    QList<QByteArray> expectedNames = names;
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(foundNames, expectedNames);
    EXPECT_EQ(groups(sink.tree).size(), 3);
    EXPECT_EQ(sink.tree.text(1), shown + QStringLiteral(" - 2 of same name"));
    EXPECT_EQ(SameListText(ResultsOfRun()), expectedList);
}

TEST_F(SameNameAnalysis, NamesDifferingInCaseInTwoFoldersFormOneGroup)
{
    FixtureTree tree(QStringLiteral("one/readme.txt=a\ntwo/README.TXT=bb\ntwo/other.txt=c\nthree/solo.doc=d"));
    load(tree, 4);
    ASSERT_EQ(table.count(), 4);

    EXPECT_EQ(FindSameNames(host, table, sink), 2); // the same-name total
    const TreeModel &t = sink.tree;
    ASSERT_EQ(t.nodeCount(), 3);
    EXPECT_EQ(t.text(1), QStringLiteral("README.TXT - 2 of same name"));
    QStringList files = {t.text(2), t.text(3)};
    files.sort();
    EXPECT_EQ(files, QStringList({tree.path(QStringLiteral("one/readme.txt")), tree.path(QStringLiteral("two/README.TXT"))}));
    // the key names the place of the group's first record in the name order
    const int first = t.key(1).mid(1).toInt();
    EXPECT_EQ(t.key(1), QStringLiteral("P%1").arg(first));
    const NameOrder order = SortByName(table, 1, table.count());
    EXPECT_EQ(order.names[first - 1], QStringLiteral("README.TXT"));
    EXPECT_EQ(table.pathTextOf(order.records[size_t(first - 1)]), t.text(2));
    EXPECT_EQ(table.pathTextOf(order.records[size_t(first)]), t.text(3));
    EXPECT_EQ(t.picture(1), QStringLiteral("closed"));
    EXPECT_EQ(t.expandedPicture(1), QStringLiteral("open"));
    EXPECT_TRUE(t.isExpanded(1)); // the last file node was made visible
    EXPECT_EQ(t.selected(), 1);
    EXPECT_EQ(sink.caption, QStringLiteral("Twinfold - Same Name Files"));
    EXPECT_TRUE(sink.finished);
    EXPECT_TRUE(sink.saveEnabled);
    EXPECT_EQ(sink.events, QStringList({QStringLiteral("show")}));
    EXPECT_EQ(host.texts.first(), QStringLiteral("Sorting 4 files"));
    EXPECT_EQ(host.captions.last(), QStringLiteral("Twinfold"));
}

// A file of 0 bytes that shares its name is in two lists; both hold one copy of its path.
TEST_F(SameNameAnalysis, AMemberAlsoInTheZeroLengthListSharesItsPathBytes)
{
    FixtureTree tree(QStringLiteral("a/same\nb/same\nc/same=x\nd/other"));
    host.targetList = FakeRunHost::targetsFor({tree.root() + QStringLiteral("/*.*")});
    CountedFiles counted;
    counted.files = 4;
    table.sizeTo(counted.files);
    LoadFiles(host, host.folderLister, host.targetList, true, table, counted);
    table.cutTo(table.count());
    SortBySize(table, 1, table.count());
    RunResults results;
    ZeroListSink zeroSink;
    BuildZeroList(host, table, LeadingEmptyRecords(table), results, zeroSink);
    ASSERT_EQ(results.zeroFiles().size(), 3);

    EXPECT_EQ(FindSameNames(host, table, results, sink), 3);
    ASSERT_EQ(results.sameGroups().size(), 1u);
    const SameGroup &g = results.sameGroup(0);
    QList<QByteArray> inBoth;
    for (const FileRef &m : g.members)
        for (const ZeroFile &z : results.zeroFiles())
            if (m.path == z.file.path) {
                inBoth.append(m.path);
                // One stored copy of the bytes: the same folder and name bytes in memory.
                EXPECT_EQ(m.path.folder().data(), z.file.path.folder().data()) << m.path.bytes().constData();
                EXPECT_EQ(m.path.name().data(), z.file.path.name().data()) << m.path.bytes().constData();
            }
    std::sort(inBoth.begin(), inBoth.end());
    EXPECT_EQ(inBoth, QList<QByteArray>({QFile::encodeName(tree.path(QStringLiteral("a/same"))),
                                         QFile::encodeName(tree.path(QStringLiteral("b/same")))}));
}

TEST_F(SameNameAnalysis, GroupKeyTextAndOrderFollowTheNameOrder)
{
    fillTable(table, {QStringLiteral("d"), QStringLiteral("readme.txt"), QStringLiteral("a"), QStringLiteral("Readme.Txt"),
               QStringLiteral("c"), QStringLiteral("README.TXT"), QStringLiteral("b"), QStringLiteral("zz"), QStringLiteral("ZZ")});
    EXPECT_EQ(FindSameNames(host, table, sink), 5);
    // A B C D come first, so the three README.TXT stand at 5, 6 and 7
    EXPECT_EQ(sink.tree.key(1), QStringLiteral("P5"));
    EXPECT_EQ(sink.tree.key(5), QStringLiteral("P8"));
    const NameOrder order = SortByName(table, 1, table.count());
    const auto at = [&](qsizetype place) { return table.pathTextOf(order.records[size_t(place - 1)]); };
    EXPECT_EQ(groups(sink.tree),
              QStringList({QStringLiteral("README.TXT - 3 of same name: ") + at(5) + QLatin1Char(' ') + at(6)
                               + QLatin1Char(' ') + at(7),
                           QStringLiteral("ZZ - 2 of same name: ") + at(8) + QLatin1Char(' ') + at(9)}));
    // The table keeps the order it was given (the order of sizes, in a run).
    EXPECT_EQ(table.pathTextOf(1), QStringLiteral("/d1/d"));
    EXPECT_EQ(table.pathTextOf(2), QStringLiteral("/d2/readme.txt"));
}

TEST_F(SameNameAnalysis, FileOfADuplicateGroupShowsTheDupPicture)
{
    fillTable(table, {QStringLiteral("x.bin"), QStringLiteral("X.BIN"), QStringLiteral("x.Bin")});
    table(2).Grouped = true;
    const QString grouped = table.pathTextOf(2);
    FindSameNames(host, table, sink);
    ASSERT_EQ(sink.tree.nodeCount(), 4);
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(sink.tree.picture(i), sink.tree.text(i) == grouped ? QStringLiteral("dup") : QStringLiteral("leaf"))
            << sink.tree.text(i).toStdString();
}

TEST_F(SameNameAnalysis, NamesEqualOnlyUnderCollationNeverGroup)
{
    // the same word precomposed and decomposed: the collation ranks them equal
    fillTable(table, {QStringLiteral("\u00C9T\u00C9.DOC"), QStringLiteral("E\u0301TE\u0301.DOC"), QStringLiteral("solo")});
    EXPECT_EQ(FindSameNames(host, table, sink), 0);
    EXPECT_EQ(sink.tree.nodeCount(), 0);
}

TEST_F(SameNameAnalysis, UniqueNamesOrNoRecordsGiveAnEmptyWindow)
{
    for (const QStringList &names : {QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), QStringList()}) {
        RecordingSink s;
        fillTable(table, names);
        EXPECT_EQ(FindSameNames(host, table, s), 0);
        EXPECT_EQ(s.tree.nodeCount(), 0);
        EXPECT_EQ(s.caption, QStringLiteral("Twinfold - Same Name Files (empty)"));
        EXPECT_TRUE(s.finished);
        EXPECT_FALSE(s.saveEnabled);
        EXPECT_EQ(s.tree.selected(), 0);
    }
    EXPECT_TRUE(host.progress.isEmpty()); // no progress shown over no records
}

TEST_F(SameNameAnalysis, ProgressPointShowsThePercentageOfRecordsHandled)
{
    // unique names except a block at 404..420: the progress point after it has handled 420
    QStringList names;
    for (int k = 1; k <= 1000; ++k)
        names.append(numbered(k >= 404 && k <= 420 ? 404 : k));
    fillTable(table, names);
    host.minimised = true;
    FindSameNames(host, table, sink);
    EXPECT_TRUE(host.texts.contains(QStringLiteral("Searching,  42 % done")));
    EXPECT_TRUE(host.captions.contains(QStringLiteral("Twinfold -  42 %")));
    EXPECT_EQ(host.captions.first(), QStringLiteral("Twinfold - Sorting"));
    EXPECT_TRUE(host.progress.contains(tf::test::Done(420, 1000)));
    // the first point comes at the first block beyond 100, the next ones 100 further on
    EXPECT_EQ(host.texts.at(1), QStringLiteral("Searching,  10 % done"));
    EXPECT_EQ(host.texts.at(2), QStringLiteral("Searching,  20 % done"));
    EXPECT_EQ(sink.tree.text(1), numbered(404) + QStringLiteral(" - 17 of same name"));
}

TEST_F(SameNameAnalysis, HundredRecordsOrFewerHaveNoProgressPoint)
{
    QStringList names;
    for (int k = 1; k <= 100; ++k)
        names.append(numbered(k / 2));
    fillTable(table, names);
    EXPECT_EQ(FindSameNames(host, table, sink), 98); // every number but 0 and 50 twice
    EXPECT_EQ(host.yields, 1); // the one before the sort
    EXPECT_EQ(host.texts, QStringList({QStringLiteral("Sorting 100 files")}));
    EXPECT_TRUE(host.progress.isEmpty());
}

TEST_F(SameNameAnalysis, StopKeepsTheGroupsFoundSoFar)
{
    QStringList names;
    for (int k = 1; k <= 1000; ++k)
        names.append(numbered((k + 1) / 2)); // pairs at 1-2, 3-4, ...
    fillTable(table, names);
    host.onYield = [](int n) {
        if (n == 2) // the first progress point, after the pair at 101-102
            RequestStop();
    };
    EXPECT_EQ(FindSameNames(host, table, sink), 102);
    EXPECT_EQ(sink.tree.nodeCount(), 51 * 3);
    EXPECT_EQ(sink.caption, QStringLiteral("Twinfold - Same Name Files - stopped"));
    EXPECT_TRUE(sink.finished);
    EXPECT_TRUE(sink.saveEnabled);
    EXPECT_FALSE(sink.closed);
    EXPECT_EQ(SearchState, StateRunning);
}

TEST_F(SameNameAnalysis, PauseHoldsTheAnalysisAtAProgressPoint)
{
    QStringList names;
    for (int k = 1; k <= 300; ++k)
        names.append(numbered(k));
    fillTable(table, names);
    host.onYield = [](int n) {
        if (n == 2)
            PauseRun();
        if (n == 5)
            ContinueRun();
    };
    FindSameNames(host, table, sink);
    // yield 1 before the sort; the first point pauses and waits through yields 3 to 5; one
    // more point
    EXPECT_EQ(host.yields, 6);
    EXPECT_EQ(SearchState, StateRunning);
}

// A pause that holds when the analysis begins is waited out before its window opens.
TEST_F(SameNameAnalysis, APauseAtTheStartIsWaitedOutBeforeTheWindowOpens)
{
    fillTable(table, {QStringLiteral("A.TXT"), QStringLiteral("A.TXT")});
    PauseRun();
    bool shownWhilePaused = false;
    host.onYield = [&](int n) {
        if (SearchState == StatePaused && sink.shown)
            shownWhilePaused = true;
        if (n == 3)
            ContinueRun();
    };
    FindSameNames(host, table, sink);
    EXPECT_FALSE(shownWhilePaused);
    EXPECT_TRUE(sink.shown);
    EXPECT_GE(host.yields, 3);
    EXPECT_EQ(SearchState, StateRunning);
}

TEST_F(SameNameAnalysis, ExitClosesTheWindowAndKeepsTheExitState)
{
    QStringList names;
    for (int k = 1; k <= 300; ++k)
        names.append(numbered(k / 2));
    fillTable(table, names);
    host.onYield = [](int n) {
        if (n == 2)
            RequestExit();
    };
    FindSameNames(host, table, sink);
    EXPECT_TRUE(sink.closed);
    EXPECT_FALSE(sink.finished);
    EXPECT_EQ(SearchState, StateExiting);
}

TEST_F(SameNameAnalysis, TableErasedByAStopListsNothingAndEndsNormally)
{
    // A stop given while the zero-length list was built: the table is gone, none of its records
    // in use.
    fillTable(table, {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b")});
    table.erase();
    RequestStop();
    EXPECT_EQ(FindSameNames(host, table, sink), 0);
    EXPECT_EQ(sink.tree.nodeCount(), 0);
    EXPECT_EQ(sink.caption, QStringLiteral("Twinfold - Same Name Files (empty)"));
    EXPECT_FALSE(sink.saveEnabled);
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(host.texts.first(), QStringLiteral("Sorting  files"));

    // the same stop given during the yield before the sort
    RecordingSink s;
    fillTable(table, {QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("b")});
    host.onYield = [this](int) {
        table.erase();
        RequestStop();
    };
    EXPECT_EQ(FindSameNames(host, table, s), 0);
    EXPECT_EQ(s.tree.nodeCount(), 0);
    EXPECT_EQ(s.caption, QStringLiteral("Twinfold - Same Name Files (empty)"));

    // A table emptied at a progress point (its name order names records no longer held) is
    // read no further: the groups before the point stay.
    RecordingSink late;
    QStringList pairs;
    for (int k = 1; k <= 300; ++k)
        pairs.append(numbered((k + 1) / 2));
    fillTable(table, pairs);
    BeginRun();
    host.yields = 0;
    host.onYield = [this](int n) {
        if (n == 2) // the first progress point, after the pair at 101-102
            table.erase();
    };
    EXPECT_EQ(FindSameNames(host, table, late), 102);
    EXPECT_EQ(late.tree.nodeCount(), 51 * 3);
    EXPECT_TRUE(late.finished);
    EXPECT_EQ(SearchState, StateRunning);
}

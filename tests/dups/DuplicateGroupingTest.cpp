// SPDX-License-Identifier: GPL-3.0-or-later
#include "DupTestSupport.h"

#include "run/Walks.h"
#include "dups/FindDuplicates.h"
#include "platform/FolderLister.h"
#include "support/FakeHost.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"
#include "support/ScriptedDialogs.h"

#include <QtEndian>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tf;
using namespace tf::test;

namespace {

// Records what the pass tells its window.
class RecordingSink : public DupWindowSide
{
public:
    QStringList calls;
    QString caption;
    void passStarted() override { calls.append(QStringLiteral("started")); }
    void partAdded(int i) override { calls.append(QStringLiteral("part added %1").arg(i)); }
    void showPart(int i) override { calls.append(QStringLiteral("show %1").arg(i)); }
    void setCaption(const QString &c) override { caption = c; }
    void passEnded(bool any) override { calls.append(any ? QStringLiteral("ended, listed") : QStringLiteral("ended, empty")); }
    void unload() override { calls.append(QStringLiteral("unload")); }
};

class DuplicateGrouping : public RunningPhase
{
protected:

    void run() { FindDuplicates(host, table, results, sink); }

    QStringList paths(const FixtureTree &t, const QStringList &names)
    {
        QStringList out;
        for (const QString &n : names)
            out.append(t.path(n));
        return out;
    }

    FakeProgressHost host;
    DupResults results;
    RecordingSink sink;
};

} // namespace

TEST_F(DuplicateGrouping, ThreeEqualFilesFormOneGroupInTableOrder)
{
    FixtureTree t(QStringLiteral("z0\nz1\nf1=same\nx=othr\nf2=same\nf3=same"));
    LoadTable(table, paths(t, {"z0", "z1", "f1", "x", "f2", "f3"}), false);
    run();
    // the table: two empty files, then f1 (3), x (4), f2 (5), f3 (6) of five bytes
    EXPECT_EQ(Dump(results), QStringLiteral("P5|4 bytes - 3 duplicates|closed|open\n  %1|leaf\n  %2|leaf\n  %3|leaf")
                                 .arg(t.path("f1"), t.path("f2"), t.path("f3")));
    EXPECT_EQ(results.listedFiles, 3);
    EXPECT_TRUE(table(3).Grouped && table(5).Grouped && table(6).Grouped);
    EXPECT_FALSE(table(4).Grouped);
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_EQ(sink.caption, QStringLiteral("Twinfold - Duplicate Files"));
    EXPECT_EQ(sink.calls, (QStringList{"started", "ended, listed"}));
    EXPECT_EQ(results.part(0).selected(), 1);
}

TEST_F(DuplicateGrouping, TwoPairsOfOneSizeFormTwoGroupsAndTextsFollowTheSize)
{
    FixtureTree t(QStringLiteral("a=xx\nb=yy\nc=xx\nd=yy\none1=q\none2=q\nbig1#12345:4\nbig2#12345:4"));
    LoadTable(table, paths(t, {"one1", "one2", "a", "b", "c", "d", "big1", "big2"}), false);
    run();
    EXPECT_EQ(Dump(results),
              QStringLiteral("P2|1 byte - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf\n"
                             "P5|2 bytes - 2 duplicates|closed|open\n  %3|leaf\n  %4|leaf\n"
                             "P6|2 bytes - 2 duplicates|closed|open\n  %5|leaf\n  %6|leaf\n"
                             "P8|12,345 bytes - 2 duplicates|closed|open\n  %7|leaf\n  %8|leaf")
                  .arg(t.path("one1"), t.path("one2"), t.path("a"), t.path("c"), t.path("b"), t.path("d"))
                  .arg(t.path("big1"), t.path("big2")));
    EXPECT_EQ(results.listedFiles, 8);
}

TEST_F(DuplicateGrouping, UnreadableAndUnopenableFilesAreNeverListedInASmallRun)
{
    // In a small run the files are compared in full: one that cannot be opened is never listed.
    // (The same in a large run is a case of RunsOfOneSize.)
    FixtureTree s(QStringLiteral("a=same\nb=same\nc=same"));
    FileFaults::failOpen(s.path("a"));
    LoadTable(table, paths(s, {"a", "b", "c"}), false, 4);
    run();
    EXPECT_EQ(Dump(results), QStringLiteral("P3|4 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf")
                                 .arg(s.path("b"), s.path("c")));
}

TEST_F(DuplicateGrouping, AFileIsNeverItsOwnDuplicate)
{
    // a and its hard link a2 are one file; b is a real copy; c is alone with its hard link.
    // (The same in a large run, where the first bytes are read, is a case of RunsOfOneSize.)
    FixtureTree t(QStringLiteral("a=data\nb=data\nc=else"));
    HardLink(t.path("a"), t.path("a2"));
    HardLink(t.path("c"), t.path("c2"));
    LoadTable(table, paths(t, {"a", "a2", "c", "b", "c2"}), false);
    run();
    EXPECT_EQ(Dump(results), QStringLiteral("P4|4 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf")
                                 .arg(t.path("a"), t.path("b")));
    EXPECT_EQ(results.listedFiles, 2);
}

namespace {

// A run of numbered files f00, f01, ... of one size, large enough (seventeen or more) for the
// pass to screen it on the files' first bytes, or just too small for that.
struct RunCase
{
    const char *name;
    int files;                                              // f00 up to f<files - 1>
    std::function<QByteArray(int)> bytes;                   // the contents of file i
    std::function<void(FixtureTree &, QStringList &)> prepare; // faults, links and the load
                                                            // order, before the table is loaded
    qint64 missingSize;                                     // the size of a file not opened
    QStringList listed;                                     // the one group listed, if any
    const char *key, *text;                                 // its node's key and text
    std::function<void(const FileTable &)> more;            // what else holds, of the table
};

void PrintTo(const RunCase &c, std::ostream *os) { *os << c.name; }

class RunsOfOneSize : public DuplicateGrouping, public ::testing::WithParamInterface<RunCase>
{
};

} // namespace

TEST_P(RunsOfOneSize, ListOnlyTheRealCopies)
{
    const RunCase &c = GetParam();
    FixtureTree t;
    QStringList names;
    for (int i = 0; i < c.files; ++i) {
        names.append(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')));
        t.write(names.last(), c.bytes(i));
    }
    if (c.prepare)
        c.prepare(t, names);
    LoadTable(table, paths(t, names), false, c.missingSize);
    run();
    QString expected;
    if (!c.listed.isEmpty()) {
        expected = QStringLiteral("%1|%2|closed|open").arg(QLatin1String(c.key), QLatin1String(c.text));
        for (const QString &n : c.listed)
            expected += QStringLiteral("\n  ") + t.path(n) + QStringLiteral("|leaf");
    }
    EXPECT_EQ(Dump(results), expected);
    if (c.more)
        c.more(table);
}

const RunCase RunCases[] = {
    // An entry whose first bytes cannot be read is set aside (Grouped) when the run is large;
    // in a run of 16 no first bytes are read, so it stays free, and it is never listed (nor its
    // copy f01).
    {"SixteenFilesReadNoFirstBytes", 16,
     [](int i) { return FixtureTree::pattern(2000, i < 2 ? 99 : i); },
     [](FixtureTree &t, QStringList &) { FileFaults::failRead(t.path(QStringLiteral("f00"))); }, 1,
     {}, nullptr, nullptr, [](const FileTable &table) { EXPECT_FALSE(table(1).Grouped); }},
    {"SeventeenFilesReadTheirFirstBytes", 17,
     [](int i) { return FixtureTree::pattern(2000, i < 2 ? 99 : i); },
     [](FixtureTree &t, QStringList &) { FileFaults::failRead(t.path(QStringLiteral("f00"))); }, 1,
     {}, nullptr, nullptr, [](const FileTable &table) { EXPECT_TRUE(table(1).Grouped); }},
    // 20 files of 600 bytes with one header of 512 bytes: the copies are found, the rest not.
    {"LargeRunsAreScreenedOnTheirFirstBytes", 20,
     [](int i) {
         return FixtureTree::pattern(512, 5) + FixtureTree::pattern(88, (i == 3 || i == 17) ? 1000 : i);
     },
     nullptr, 1, {"f03", "f17"}, "P18", "600 bytes - 2 duplicates", nullptr},
    // f00 cannot be read (set aside at once), f01 cannot be opened (tried in full comparisons,
    // which fail); each has a copy (f10, f11), which finds none.
    {"UnreadableAndUnopenableFilesAreNeverListed", 20,
     [](int i) { return FixtureTree::pattern(3000, i == 10 ? 0 : i == 11 ? 1 : i == 12 || i == 13 ? 12 : i); },
     [](FixtureTree &t, QStringList &) {
         FileFaults::failRead(t.path(QStringLiteral("f00")));
         FileFaults::failOpen(t.path(QStringLiteral("f01")));
     },
     3000, {"f12", "f13"}, "P14", "3,000 bytes - 2 duplicates",
     [](const FileTable &table) {
         EXPECT_TRUE(table(1).Grouped);
         EXPECT_FALSE(table(2).Grouped);
         EXPECT_FALSE(table(11).Grouped);
         EXPECT_FALSE(table(12).Grouped);
     }},
    // f00's hard link is loaded right after it; f05 is f00's real copy.
    {"AFileIsNeverItsOwnDuplicate", 18, [](int i) { return FixtureTree::pattern(70000, i == 5 ? 0 : i); },
     [](FixtureTree &t, QStringList &names) {
         HardLink(t.path(QStringLiteral("f00")), t.path(QStringLiteral("link")));
         names.insert(1, QStringLiteral("link"));
     },
     1, {"f00", "f05"}, "P7", "70,000 bytes - 2 duplicates", nullptr},
};

INSTANTIATE_TEST_SUITE_P(DuplicateGrouping, RunsOfOneSize, ::testing::ValuesIn(RunCases),
                         [](const ::testing::TestParamInfo<RunCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(DuplicateGrouping, OverlappingTargetsListAFileOnce)
{
    FixtureTree t(QStringLiteral("top/sub/a=dup\ntop/sub/b=dup\ntop/c=one"));
    FakeRunHost fake;
    fake.targetList = FakeRunHost::targetsFor({t.path("top/*.*"), t.path("top/sub/*.*")});
    CountedFiles counted;
    CountFiles(fake, fake.folderLister, fake.targetList, counted);
    table.sizeTo(counted.files);
    LoadFiles(fake, fake.folderLister, fake.targetList, true, table, counted);
    ASSERT_EQ(table.count(), 3); // the files of top/sub are loaded once
    table.cutTo(table.count());
    SortBySize(table, 1, table.count());
    run();
    ASSERT_EQ(results.part(0).nodeCount(), 3);
    EXPECT_EQ(results.part(0).text(2), t.path("top/sub/a"));
    EXPECT_EQ(results.part(0).text(3), t.path("top/sub/b"));
}

TEST_F(DuplicateGrouping, EmptyTablesEndWithTheEmptyWindow)
{
    for (int zeros : {0, 3}) {
        FixtureTree t;
        QStringList names;
        for (int i = 0; i < zeros; ++i) {
            names.append(QStringLiteral("z%1").arg(i));
            t.write(names.last(), {});
        }
        LoadTable(table, paths(t, names));
        sink.calls.clear();
        BeginRun();
        run();
        EXPECT_EQ(sink.caption, QStringLiteral("Twinfold - Duplicate Files (empty)")) << zeros;
        EXPECT_EQ(sink.calls.last(), QStringLiteral("ended, empty"));
        EXPECT_EQ(results.part(0).nodeCount(), 0);
        EXPECT_EQ(SearchState, StateRunning);
    }
    // Only the records in use are read: a third copy held after them is not.
    FixtureTree t(QStringLiteral("a=x\nb=x\nc=x"));
    LoadTable(table, paths(t, {"a", "b", "c"}));
    table.setCount(2);
    run();
    EXPECT_EQ(results.listedFiles, 2);
}

TEST_F(DuplicateGrouping, ProgressTextsGiveWholePercentsAndTenthsInLargeSets)
{
    // 200 different files of one byte: one large run.
    FixtureTree t;
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        names.append(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')));
        t.write(names.last(), QByteArray(1, char(i)));
    }
    LoadTable(table, paths(t, names), false);
    host.minimised = true;
    run();
    EXPECT_EQ(host.texts.first(), QStringLiteral("Searching (set of 199 files)  0.5 % done"));
    EXPECT_TRUE(host.texts.contains(QStringLiteral("Searching (set of 190 files)  5 % done")));
    EXPECT_TRUE(host.texts.contains(QStringLiteral("Searching (set of 16 files)  92 % done")));
    EXPECT_TRUE(host.texts.contains(QStringLiteral("Searching,  93 % done")));
    EXPECT_EQ(host.texts.last(), QStringLiteral("Searching,  100 % done"));
    EXPECT_EQ(host.captions.last(), QStringLiteral("Twinfold -  100 %"));
    EXPECT_EQ(host.captions.size(), 16) << "the caption follows only the texts without the set size";
}

TEST_F(DuplicateGrouping, AStopKeepsTheGroupsSoFarAndTheGroupBeingBuiltHasNoCount)
{
    FixtureTree t(QStringLiteral("a=11\nb=11\nc=222\nd=222\ne=222"));
    LoadTable(table, paths(t, {"a", "b", "c", "d", "e"}), false);
    // Stop right after d joined c's group: the yield after the pair (c, d).
    host.onYield = [&](int) {
        if (results.part(0).nodeCount() == 6 && SearchState == StateRunning)
            RequestStop();
    };
    run();
    EXPECT_EQ(Dump(results), QStringLiteral("P2|2 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf\n"
                                            "P4|3 bytes|closed|open\n  %3|leaf\n  %4|leaf")
                                 .arg(t.path("a"), t.path("b"), t.path("c"), t.path("d")));
    EXPECT_EQ(results.listedFiles, 2);
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_EQ(sink.calls.last(), QStringLiteral("ended, listed"));

    // An exit ends the pass too, and the window goes.
    results.clear();
    for (int i = 1; i <= table.count(); ++i)
        table(i).Grouped = false;
    BeginRun();
    host.onYield = [&](int) { RequestExit(); };
    run();
    EXPECT_EQ(SearchState, StateExiting);
    EXPECT_EQ(sink.calls.last(), QStringLiteral("unload"));
}

TEST_F(DuplicateGrouping, PausingWaitsAtTheNextYield)
{
    FixtureTree t(QStringLiteral("a=11\nb=11"));
    LoadTable(table, paths(t, {"a", "b"}));
    int pausedYields = 0;
    host.onYield = [&](int n) {
        if (n == 1)
            PauseRun();
        else if (SearchState == StatePaused && ++pausedYields == 5)
            ContinueRun();
    };
    run();
    EXPECT_EQ(pausedYields, 5);
    EXPECT_EQ(results.listedFiles, 2);
}

namespace {

// Files of eight bytes holding their number: `groups` groups of two entries, each entry the
// file under its own path twice (the identity is cleared so the two compare as two files).
void pairsTable(FileTable &table, FixtureTree &t, int groups)
{
    QStringList names;
    for (int g = 0; g < groups; ++g) {
        const QString n = QStringLiteral("g%1").arg(g, 6, 10, QLatin1Char('0'));
        QByteArray bytes(8, '\0');
        qToLittleEndian<quint64>(quint64(g), bytes.data());
        t.write(n, bytes);
        names.append(t.path(n));
        names.append(t.path(n));
    }
    LoadTable(table, names, false);
    for (int i = 1; i <= table.count(); ++i)
        table(i).Id = FileId();
}

} // namespace

TEST_F(DuplicateGrouping, APartPassingItsLimitSendsTheNextGroupToANewPart)
{
    FixtureTree t;
    pairsTable(table, t, 8);
    results.partLimit = 5; // two groups of three nodes pass it
    run();
    EXPECT_EQ(results.extraParts, 3);
    EXPECT_EQ(results.part(0).nodeCount(), 6);
    EXPECT_EQ(results.part(1).nodeCount(), 6);
    EXPECT_EQ(results.part(2).nodeCount(), 6);
    EXPECT_EQ(results.part(3).nodeCount(), 6);
    EXPECT_EQ(results.part(1).key(1), QStringLiteral("P6"));
    EXPECT_EQ(sink.calls, (QStringList{"started", "part added 1", "show 1", "part added 2", "show 2",
                                       "part added 3", "show 3", "show 0", "ended, listed"}));
    EXPECT_EQ(results.shownPart, 0);
    EXPECT_EQ(results.fillingPart, 3);
    EXPECT_EQ(results.listedFiles, 16);
}

TEST_F(DuplicateGrouping, FourFullPartsEndThePassWithOneMessage)
{
    ScriptedDialogs dialogs;
    FixtureTree t;
    pairsTable(table, t, 14);
    results.partLimit = 5;
    run();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Cannot add any more to the list"));
    EXPECT_EQ(dialogs.messages()[0].title, QStringLiteral("Twinfold - Full List"));
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::Ok);
    EXPECT_EQ(results.part(3).nodeCount(), 6);
    EXPECT_EQ(results.listedFiles, 16);
    EXPECT_EQ(SearchState, StateRunning);
    EXPECT_EQ(sink.calls.last(), QStringLiteral("ended, listed"));
}

TEST_F(DuplicateGrouping, ThePartLimitIsThirtyThousandNodes)
{
    FixtureTree t;
    pairsTable(table, t, 10002);
    run();
    EXPECT_EQ(results.extraParts, 1);
    EXPECT_EQ(results.part(0).nodeCount(), 30003);
    EXPECT_EQ(results.part(1).nodeCount(), 3);
}

TEST_F(DuplicateGrouping, FilesThatCannotBeReadAreNamedOnceAndFilesThatAreGoneAreNot)
{
    // a cannot be opened, b cannot be read, c is gone since it was loaded; d and e are their
    // copies. In a small run every file is a candidate of every other; in a large run (thirteen
    // more files behind them) b's first bytes cannot be read.
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "large run" : "small run");
        FixtureTree t;
        QStringList names{"a", "b", "c", "d", "e"};
        for (const QString &n : names)
            t.write(n, FixtureTree::pattern(3000, 1));
        for (int i = 0; large && i < 13; ++i) {
            names.append(QStringLiteral("o%1").arg(i));
            t.write(names.last(), FixtureTree::pattern(3000, 10 + i));
        }
        LoadTable(table, paths(t, names), false);
        QFile::remove(t.path("c"));
        FileFaults::failOpen(t.path("a"));
        FileFaults::failRead(t.path("b"));
        host.unreadable.clear();
        results.clear();
        BeginRun();
        run();
        FileFaults::clear();
        EXPECT_EQ(Dump(results), QStringLiteral("P5|3,000 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf")
                                     .arg(t.path("d"), t.path("e")));
        const QList<QPair<QByteArray, int>> named{{QFile::encodeName(t.path("a")), EACCES},
                                                  {QFile::encodeName(t.path("b")), EIO}};
        EXPECT_EQ(host.unreadable, named);
    }
}

namespace {

// A folder chain below `root` whose path is far longer than PATH_MAX: `levels` folders of
// 100-character names, made and removed step by step relative to the folder above.
class DeepFolder
{
public:
    DeepFolder(const QString &root, int levels) : m_name(100, 'n')
    {
        m_path = QFile::encodeName(root);
        m_fds.push_back(::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < levels; ++i) {
            if (::mkdirat(m_fds.back(), m_name.constData(), 0755) != 0)
                qFatal("cannot make a deep folder");
            m_fds.push_back(::openat(m_fds.back(), m_name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (m_fds.back() < 0)
                qFatal("cannot open a deep folder");
            m_path += '/' + m_name;
        }
    }
    ~DeepFolder()
    {
        for (const QByteArray &f : m_files)
            ::unlinkat(m_fds.back(), f.constData(), 0);
        for (size_t i = m_fds.size() - 1; i > 0; --i) {
            ::close(m_fds[i]);
            ::unlinkat(m_fds[i - 1], m_name.constData(), AT_REMOVEDIR);
        }
        ::close(m_fds[0]);
    }

    // Writes a file into the deepest folder and gives its full path.
    QByteArray write(const QByteArray &name, const QByteArray &bytes)
    {
        const int fd = ::openat(m_fds.back(), name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            qFatal("cannot write a deep file");
        ::close(fd);
        m_files.push_back(name);
        return m_path + '/' + name;
    }

private:
    QByteArray m_name;
    QByteArray m_path;
    std::vector<int> m_fds;
    std::vector<QByteArray> m_files;
};

} // namespace

TEST_F(DuplicateGrouping, FilesBeyondPathMaxAreComparedAndGrouped)
{
    FixtureTree t;
    DeepFolder deep(t.root(), 60);
    const QByteArray a = deep.write("a", FixtureTree::pattern(40000, 3));
    const QByteArray b = deep.write("b", FixtureTree::pattern(40000, 3));
    const QByteArray c = deep.write("c", FixtureTree::pattern(40000, 4));
    const QByteArray x = deep.write("x", "tiny");
    const QByteArray y = deep.write("y", "tiny");
    ASSERT_GT(a.size(), PATH_MAX);
    LoadTable(table, {QFile::decodeName(x), QFile::decodeName(y), QFile::decodeName(a), QFile::decodeName(c),
               QFile::decodeName(b)}, false);
    run();
    ASSERT_EQ(results.part(0).nodeCount(), 6);
    EXPECT_EQ(results.part(0).text(1), QStringLiteral("4 bytes - 2 duplicates"));
    EXPECT_EQ(results.part(0).text(2), QFile::decodeName(x));
    EXPECT_EQ(results.part(0).text(3), QFile::decodeName(y));
    EXPECT_EQ(results.part(0).text(4), QStringLiteral("40,000 bytes - 2 duplicates"));
    EXPECT_EQ(results.part(0).text(5), QFile::decodeName(a));
    EXPECT_EQ(results.part(0).text(6), QFile::decodeName(b));
    EXPECT_TRUE(host.unreadable.isEmpty());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass lists only files that are still what the loading walk measured: a file
// that changes before or while it is compared is never grouped, while its unchanged twins
// still are; a file whose length lies is set aside after one read.
#include "DupTestSupport.h"
#include "FileChanges.h"

#include "dups/FindDuplicates.h"
#include "dups/ReadAhead.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string>

using namespace tf;
using namespace tf::test;

namespace {

class DuplicateChangedFiles : public ::testing::Test
{
protected:
    FileTable table; // the run's table, as the run sequence passes it to the pass

    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
    }
    void TearDown() override
    {
        FileFaults::clear();
        ResetRunState();
    }

    void run()
    {
        host.yields = 0;
        host.unreadable.clear();
        results.clear();
        BeginRun();
        FindDuplicates(host, table, results, sink);
    }

    FakeProgressHost host;
    DupResults results;
    DupWindowSide sink;
};

// When the file changes: before the pass, at the pass's first yield (after the first bytes of
// the run are read), or right after the pass opens it for the n-th time.
struct Moment
{
    const char *name;
    int yield = 0;
    int open = 0;
};

} // namespace

TEST_F(DuplicateChangedFiles, AFileThatChangesBeforeOrWhileItIsComparedIsNotGrouped)
{
    // f, g and h hold the same bytes; f changes. In a small run (the three alone) and in a large
    // one (fifteen other files of the size behind them); of a size that lies wholly in the
    // first bytes read (judged by them, then confirmed) and of one that does not (compared in
    // full). f's first open reads its first bytes; the second confirms them, hashes f or
    // compares it in full. With readers, f of 100 bytes is opened once (its bytes are read and
    // confirmed on that open): its "second open" moment is then the pass's first yield after
    // that open, which comes after the pass took the reader's read and before any verdict.
    const Moment moments[] = {
        {"before the pass", 0, 0},
        {"at the first yield", 1, 0},
        {"right after its first open", 0, 1},
        {"right after its second open", 0, 2},
    };
    // With the pass reading every file itself, and with readers beside it.
    for (int readers : {0, 3}) {
        SCOPED_TRACE(std::to_string(readers) + " readers");
        SetReadAheadThreads(readers);
        for (bool large : {false, true}) {
            for (qint64 size : {qint64(100), qint64(20000)}) {
                for (Change change : {Change::None, Change::Grow, Change::Overwrite, Change::Replace}) {
                    for (const Moment &m : moments) {
                        SCOPED_TRACE(std::string(large ? "large run, " : "small run, ") + std::to_string(size) +
                                     " bytes, " + ChangeName(change) + " " + m.name);
                        FixtureTree t;
                        const QByteArray bytes = FixtureTree::pattern(size, 7);
                        QStringList names{"f", "g", "h"};
                        for (const QString &n : names)
                            t.write(n, bytes);
                        for (int i = 0; large && i < 15; ++i) {
                            names.append(QStringLiteral("o%1").arg(i));
                            t.write(names.last(), FixtureTree::pattern(size, 20 + i));
                        }
                        QStringList loaded;
                        for (const QString &n : names)
                            loaded.append(t.path(n));
                        LoadTable(table, loaded, false);

                        const QByteArray f = QFile::encodeName(t.path("f"));
                        if (m.yield == 0 && m.open == 0)
                            ApplyChange(f, change, bytes);
                        const bool openedOnce = readers > 0 && size == 100;
                        std::atomic<int> opens{0};
                        std::atomic<bool> applied{false};
                        host.onYield = [&](int n) {
                            if (n == m.yield || (openedOnce && m.open == 2 && opens.load() == 1 && !applied.exchange(true)))
                                ApplyChange(f, change, bytes);
                        };
                        FileFaults::onOpen([&](const QByteArray &path) {
                            if (path == f && ++opens == m.open && !applied.exchange(true))
                                ApplyChange(f, change, bytes);
                        });
                        run();
                        FileFaults::clear();

                        const QString text = (size == 100 ? QStringLiteral("100 bytes") : QStringLiteral("20,000 bytes"));
                        if (change == Change::None) {
                            EXPECT_EQ(Dump(results), QStringLiteral("P2|%1 - 3 duplicates|closed|open\n  %2|leaf\n  %3|leaf\n  %4|leaf")
                                                         .arg(text, t.path("f"), t.path("g"), t.path("h")));
                        } else {
                            EXPECT_EQ(Dump(results), QStringLiteral("P3|%1 - 2 duplicates|closed|open\n  %2|leaf\n  %3|leaf")
                                                         .arg(text, t.path("g"), t.path("h")));
                            EXPECT_FALSE(table(1).Grouped);
                        }
                        EXPECT_TRUE(host.unreadable.isEmpty()) << "a changed file is not an unreadable one";
                    }
                }
            }
        }
    }
    SetReadAheadThreads(-1);
}

TEST_F(DuplicateChangedFiles, FilesWhoseLengthLiesCostOneReadEachAndAreNeverGrouped)
{
    // Each file holds 100 bytes of 'a' and then i zero bytes (or only the 100 bytes), so their
    // first bytes agree. Either the table records a length of 4096 for them, or they are of
    // 4096 bytes when opened and shrink right after the open (as pseudo files that report 4096
    // and hold less). A pass comparing pair by pair opens each file once per pair.
    enum class Lie { TableLonger, TableLongerSameBytes, ShrinksAfterOpen };
    for (int files : {12, 40}) {
        for (Lie lie : {Lie::TableLonger, Lie::TableLongerSameBytes, Lie::ShrinksAfterOpen}) {
            SCOPED_TRACE(std::to_string(files) + " files, case " + std::to_string(int(lie)));
            FixtureTree t;
            QStringList loaded;
            QHash<QByteArray, QByteArray> held;
            for (int i = 0; i < files; ++i) {
                const QString n = QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0'));
                const QByteArray bytes = QByteArray(100, 'a') + QByteArray(lie == Lie::TableLongerSameBytes ? 0 : i, '\0');
                t.write(n, lie == Lie::ShrinksAfterOpen ? bytes + QByteArray(4096 - bytes.size(), '\0') : bytes);
                loaded.append(t.path(n));
                held.insert(QFile::encodeName(loaded.last()), bytes);
            }
            LoadTable(table, loaded, false);
            for (qsizetype i = 1; i <= table.count(); ++i) {
                if (lie != Lie::ShrinksAfterOpen)
                    table(i).Size = 4096;
                ASSERT_EQ(table(i).Size, 4096);
            }
            int opens = 0;
            FileFaults::onOpen([&](const QByteArray &path) {
                ++opens;
                if (lie == Lie::ShrinksAfterOpen)
                    EXPECT_EQ(::truncate(path.constData(), held.value(path).size()), 0);
            });
            run();
            FileFaults::clear();
            EXPECT_EQ(results.part(0).nodeCount(), 0);
            EXPECT_LE(opens, 2 * files) << "one read per file, not one per pair";
            EXPECT_TRUE(host.unreadable.isEmpty());
        }
    }
}

TEST_F(DuplicateChangedFiles, APairFoundEqualBesideThePassIsNotGroupedWhenAFileChangesBeforeThePassTakesIt)
{
    // f and g hold the same bytes and are alone of their size. With readers the verdict on the
    // pair (a confirmation of both for 100 bytes, a full comparison for 20,000) is made beside
    // the pass, before its first yield; f changes at that yield, before the pass groups them.
    for (int readers : {0, 3}) {
        for (qint64 size : {qint64(100), qint64(20000)}) {
            for (Change change : {Change::Grow, Change::Overwrite, Change::Replace}) {
                SCOPED_TRACE(std::to_string(readers) + " readers, " + std::to_string(size) + " bytes, " +
                             ChangeName(change));
                SetReadAheadThreads(readers);
                FixtureTree t;
                const QByteArray bytes = FixtureTree::pattern(size, 3);
                t.write("f", bytes);
                t.write("g", bytes);
                LoadTable(table, {t.path("f"), t.path("g")}, false);
                const QByteArray f = QFile::encodeName(t.path("f"));
                host.onYield = [&](int n) {
                    if (n == 1)
                        ApplyChange(f, change, bytes);
                };
                run();
                SetReadAheadThreads(-1);
                EXPECT_EQ(results.part(0).nodeCount(), 0);
                EXPECT_FALSE(table(1).Grouped);
                EXPECT_FALSE(table(2).Grouped);
                EXPECT_TRUE(host.unreadable.isEmpty());
            }
        }
    }
}

TEST_F(DuplicateChangedFiles, AShortFileConfirmedByAReaderIsNotGroupedWhenItChangesBeforeThePassTakesTheVerdict)
{
    // f, g and h hold the same 100 bytes among fifteen other files of that length (a large
    // run). The readers confirm each of them on the open they read it from; f changes at the
    // pass's first yield after that open (which comes after the pass took its read and its
    // confirmation), before the pass groups anything.
    for (int readers : {1, 3}) {
        for (Change change : {Change::Grow, Change::Overwrite, Change::Replace}) {
            SCOPED_TRACE(std::to_string(readers) + " readers, " + ChangeName(change));
            SetReadAheadThreads(readers);
            FixtureTree t;
            const QByteArray bytes = FixtureTree::pattern(100, 5);
            QStringList names{"f", "g", "h"};
            for (const QString &n : names)
                t.write(n, bytes);
            for (int i = 0; i < 15; ++i) {
                names.append(QStringLiteral("o%1").arg(i));
                t.write(names.last(), FixtureTree::pattern(100, 40 + i));
            }
            QStringList loaded;
            for (const QString &n : names)
                loaded.append(t.path(n));
            LoadTable(table, loaded, false);
            const QByteArray f = QFile::encodeName(t.path("f"));
            std::atomic<int> opens{0};
            bool changed = false;
            FileFaults::onOpen([&](const QByteArray &path) {
                if (path == f)
                    ++opens;
            });
            host.onYield = [&](int) {
                if (!changed && opens.load() >= 1) {
                    ApplyChange(f, change, bytes);
                    changed = true;
                }
            };
            run();
            FileFaults::clear();
            SetReadAheadThreads(-1);
            EXPECT_TRUE(changed);
            EXPECT_EQ(Dump(results), QStringLiteral("P3|100 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf")
                                         .arg(t.path("g"), t.path("h")));
            EXPECT_FALSE(table(1).Grouped);
            EXPECT_TRUE(host.unreadable.isEmpty());
        }
    }
}

TEST_F(DuplicateChangedFiles, AShortFileChangedAfterItsOneOpenIsNotGrouped)
{
    // f, g and h hold the same 100 bytes, alone (a small run) or among fifteen other files of
    // that length (a large run). A reader opens each once: it reads its bytes and confirms them
    // on that open. f changes right after that open, before its bytes are read: the reads and
    // checks on that open (grown: a read past the end gives bytes; overwritten: a new time) or
    // the pass's look at its path when it takes the verdict (replaced: another file) keep f out.
    for (int readers : {1, 3}) {
        for (bool large : {false, true}) {
            for (Change change : {Change::Grow, Change::Overwrite, Change::Replace}) {
                SCOPED_TRACE(std::to_string(readers) + " readers, " + (large ? "large run, " : "small run, ") +
                             ChangeName(change));
                SetReadAheadThreads(readers);
                FixtureTree t;
                const QByteArray bytes = FixtureTree::pattern(100, 9);
                QStringList names{"f", "g", "h"};
                for (const QString &n : names)
                    t.write(n, bytes);
                for (int i = 0; large && i < 15; ++i) {
                    names.append(QStringLiteral("o%1").arg(i));
                    t.write(names.last(), FixtureTree::pattern(100, 60 + i));
                }
                QStringList loaded;
                for (const QString &n : names)
                    loaded.append(t.path(n));
                LoadTable(table, loaded, false);
                const QByteArray f = QFile::encodeName(t.path("f"));
                const QByteArray g = QFile::encodeName(t.path("g"));
                std::atomic<int> opensF{0}, opensG{0};
                FileFaults::onOpen([&](const QByteArray &path) {
                    if (path == g)
                        ++opensG;
                    if (path == f && ++opensF == 1)
                        ApplyChange(f, change, bytes);
                });
                run();
                FileFaults::clear();
                SetReadAheadThreads(-1);
                EXPECT_EQ(Dump(results), QStringLiteral("P3|100 bytes - 2 duplicates|closed|open\n  %1|leaf\n  %2|leaf")
                                             .arg(t.path("g"), t.path("h")));
                EXPECT_FALSE(table(1).Grouped);
                EXPECT_EQ(opensF.load(), 1) << "read and confirmed on one open";
                EXPECT_EQ(opensG.load(), 1) << "read and confirmed on one open";
                EXPECT_TRUE(host.unreadable.isEmpty());
            }
        }
    }
}

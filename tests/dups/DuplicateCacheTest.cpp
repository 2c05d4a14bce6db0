// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass with the fingerprint cache: a second run over an unchanged tree reads
// only the files that are duplicates, a file changed with its size and time put back is read
// again, and the lists are always those of a pass without the cache.
#include "DupTestSupport.h"

#include "cache/FingerprintCache.h"
#include "dups/FindDuplicates.h"
#include "dups/ReadAhead.h"
#include "results/RunResults.h"
#include "run/RunState.h"
#include "support/FixtureTree.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace tf;
using namespace tf::test;

namespace {

// The cache's clock is set a minute ahead: files the fixture has just written are otherwise
// too new to be kept.
FingerprintCache::Options AheadOfTheFixture()
{
    FingerprintCache::Options o;
    o.now = QDateTime::currentSecsSinceEpoch() + 60;
    return o;
}

struct Pass
{
    QString dump;
    QHash<QByteArray, qint64> bytesRead; // by path
    QSet<QByteArray> opened;
    QHash<QByteArray, int> opens; // by path
};

// How the table is loaded: as the loading walk does, with each file's change time, or without
// it (the pass then reads it from the file).
enum class Record { WithChangeTime, WithoutChangeTime };

// One duplicate pass over `paths` with `cache` (null: none), counting the bytes read and
// noting the files opened.
Pass RunPass(const QStringList &paths, FingerprintCache *cache, Record record = Record::WithoutChangeTime)
{
    FileTable table;
    LoadTable(table, paths);
    for (qsizetype j = 1; j <= table.count(); ++j) {
        FileFacts facts;
        table(j).ChangedNs = record == Record::WithChangeTime && MeasureFile(table.pathOf(j), facts)
                                 ? facts.changedNs
                                 : 0;
    }
    Pass p;
    // Readers beside the pass open files on threads of their own.
    std::mutex counting;
    FileFaults::clear();
    FileFaults::onRead([&](const QByteArray &path, qint64 bytes) {
        std::lock_guard<std::mutex> hold(counting);
        p.bytesRead[path] += bytes;
    });
    FileFaults::onOpen([&](const QByteArray &path) {
        std::lock_guard<std::mutex> hold(counting);
        p.opened.insert(path);
        ++p.opens[path];
    });
    SetDuplicateCache(cache);
    ResetRunState();
    BeginRun();
    FakeProgressHost host;
    DupWindowSide quiet;
    DupResults r;
    FindDuplicates(host, table, r, quiet);
    SetDuplicateCache(nullptr);
    FileFaults::clear();
    if (cache)
        cache->commit();
    p.dump = Dump(r);
    ResetRunState();
    return p;
}

// A tree of uniques and duplicates in runs of equal sizes: small runs, a run of two, a large
// run, and long files that differ only past their first bytes.
struct Tree
{
    FixtureTree t;
    QStringList paths;
    QSet<QByteArray> duplicates;

    void add(const QString &name, const QByteArray &bytes, bool duplicate)
    {
        t.write(name, bytes);
        paths.append(t.path(name));
        if (duplicate)
            duplicates.insert(QFile::encodeName(t.path(name)));
    }

    Tree()
    {
        // Every file is long enough for the cache to keep (see the test of shorter ones).
        constexpr int Kept = int(FingerprintCacheDefaults::SmallestFileKept);
        // A small run: two equal, three unique.
        add(QStringLiteral("s/a1"), FixtureTree::pattern(10000, 1), true);
        add(QStringLiteral("s/a2"), FixtureTree::pattern(10000, 1), true);
        for (int i = 2; i <= 4; ++i)
            add(QStringLiteral("s/u%1").arg(i), FixtureTree::pattern(10000, i), false);
        // A run of two different files.
        add(QStringLiteral("p/x"), FixtureTree::pattern(Kept + 3000, 1), false);
        add(QStringLiteral("p/y"), FixtureTree::pattern(Kept + 3000, 2), false);
        // A large run (over sixteen files) with one pair.
        for (int i = 0; i < 20; ++i)
            add(QStringLiteral("l/f%1").arg(i), FixtureTree::pattern(Kept + 700, i < 2 ? 50 : 50 + i), i < 2);
        // Long files tied over their first and last bytes, one differing in a stretch between.
        QByteArray longer = FixtureTree::pattern(300000, 7);
        add(QStringLiteral("m/d1"), longer, true);
        add(QStringLiteral("m/d2"), longer, true);
        add(QStringLiteral("m/d3"), longer, true);
        longer[20000] = char(longer[20000] ^ 1);
        add(QStringLiteral("m/u"), longer, false);
        // Long files that differ at the end only.
        QByteArray ending = FixtureTree::pattern(100000, 9);
        add(QStringLiteral("e/1"), ending, false);
        ending[99999] = char(ending[99999] ^ 1);
        add(QStringLiteral("e/2"), ending, false);
    }
};

class DuplicateCache : public ::testing::Test
{
protected:
    void SetUp() override { SetReadAheadThreads(0); }
    void TearDown() override { SetReadAheadThreads(-1); }
    QString cachePath() const { return m_dir.filePath(QStringLiteral("fingerprints.sqlite")); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DuplicateCache, SecondRunReadsOnlyTheDuplicatesAndListsWhatAPassWithoutItLists)
{
    Tree tree;
    const Pass plain = RunPass(tree.paths, nullptr);
    ASSERT_NE(plain.dump, QString());
    FingerprintCache cache(cachePath(), {}, AheadOfTheFixture());
    ASSERT_TRUE(cache.usable()) << qPrintable(cache.lastError());
    const Pass first = RunPass(tree.paths, &cache);
    EXPECT_EQ(first.dump, plain.dump);
    EXPECT_GT(cache.rowCount(), 0);
    const Pass second = RunPass(tree.paths, &cache);
    EXPECT_EQ(second.dump, plain.dump);
    for (auto it = second.bytesRead.cbegin(); it != second.bytesRead.cend(); ++it)
        EXPECT_TRUE(tree.duplicates.contains(it.key())) << it.key().constData() << " read again";
    // The duplicates are still compared byte for byte.
    for (const QByteArray &d : tree.duplicates)
        EXPECT_GT(second.bytesRead.value(d), 0) << d.constData() << " not compared";
    // A cache opened anew (the next program) knows the same.
    FingerprintCache reopened(cachePath(), {}, AheadOfTheFixture());
    const Pass third = RunPass(tree.paths, &reopened);
    EXPECT_EQ(third.dump, plain.dump);
    for (auto it = third.bytesRead.cbegin(); it != third.bytesRead.cend(); ++it)
        EXPECT_TRUE(tree.duplicates.contains(it.key())) << it.key().constData() << " read again";
}

TEST_F(DuplicateCache, SecondRunOpensOnlyTheDuplicatesWhetherOrNotTheRecordsHoldTheChangeTime)
{
    for (const Record record : {Record::WithChangeTime, Record::WithoutChangeTime}) {
        SCOPED_TRACE(record == Record::WithChangeTime ? "with change time" : "without change time");
        Tree tree;
        const Pass plain = RunPass(tree.paths, nullptr, record);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fingerprints.sqlite"));
        // Written as the pass writes it: batches on a thread of their own.
        FingerprintCache::Options o = AheadOfTheFixture();
        o.writeAside = true;
        o.rowsPerTransaction = 3;
        {
            FingerprintCache cache(path, {}, o);
            EXPECT_EQ(RunPass(tree.paths, &cache, record).dump, plain.dump);
        }
        FingerprintCache cache(path, {}, o);
        const Pass second = RunPass(tree.paths, &cache, record);
        EXPECT_EQ(second.dump, plain.dump);
        // A file the cache sets apart from every other one of its size is not even opened.
        for (const QByteArray &opened : second.opened)
            EXPECT_TRUE(tree.duplicates.contains(opened)) << opened.constData() << " opened again";
        for (const QByteArray &d : tree.duplicates)
            EXPECT_GT(second.bytesRead.value(d), 0) << d.constData() << " not compared";
    }
}

TEST_F(DuplicateCache, FileChangedWithItsSizeAndTimePutBackIsReadAgain)
{
    for (const Record record : {Record::WithoutChangeTime, Record::WithChangeTime}) {
        SCOPED_TRACE(record == Record::WithChangeTime ? "with change time" : "without change time");
        Tree tree;
        QTemporaryDir dir;
        FingerprintCache cache(dir.filePath(QStringLiteral("fingerprints.sqlite")), {}, AheadOfTheFixture());
        RunPass(tree.paths, &cache, record);
        // s/u2 is written over with the contents of s/a1 in place (same inode, same size) and its
        // modification time put back: only its change time tells.
        const QByteArray u2 = QFile::encodeName(tree.t.path(QStringLiteral("s/u2")));
        struct stat before;
        ASSERT_EQ(::stat(u2.constData(), &before), 0);
        {
            QFile f(QString::fromUtf8(u2));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_EQ(f.write(FixtureTree::pattern(10000, 1)), 10000);
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, u2.constData(), times, 0), 0);
        struct stat after;
        ASSERT_EQ(::stat(u2.constData(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

        const Pass plain = RunPass(tree.paths, nullptr, record);
        ASSERT_TRUE(plain.dump.contains(QStringLiteral("u2"))) << qPrintable(plain.dump);
        const Pass cached = RunPass(tree.paths, &cache, record);
        EXPECT_EQ(cached.dump, plain.dump);
        EXPECT_GT(cached.bytesRead.value(u2), 0);
    }
}

TEST_F(DuplicateCache, DamagedOrReadOnlyCacheGivesTheListsOfAPassWithoutIt)
{
    Tree tree;
    const Pass plain = RunPass(tree.paths, nullptr);
    {
        QFile f(cachePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    {
        int faults = 0;
        FingerprintCache damaged(cachePath(), [&faults](const QString &) { ++faults; }, AheadOfTheFixture());
        EXPECT_EQ(RunPass(tree.paths, &damaged).dump, plain.dump);
        EXPECT_EQ(RunPass(tree.paths, &damaged).dump, plain.dump);
        EXPECT_LE(faults, 1);
    }
    // A cache filled by one run and opened read-only by the next (a folder it may not write).
    {
        FingerprintCache filling(cachePath(), {}, AheadOfTheFixture());
        EXPECT_EQ(RunPass(tree.paths, &filling).dump, plain.dump);
    }
    FingerprintCache::Options readOnly = AheadOfTheFixture();
    readOnly.readOnly = true;
    FingerprintCache frozen(cachePath(), {}, readOnly);
    EXPECT_EQ(RunPass(tree.paths, &frozen).dump, plain.dump);
    EXPECT_EQ(RunPass(tree.paths, &frozen).dump, plain.dump);
}

// A second run over many files looks them all up before it reads any: the lookups yield as they
// go, so the windows stay responsive, and a Stop among them ends the pass.
TEST_F(DuplicateCache, LookingUpManyFilesYieldsAndAStopAmongTheLookupsEndsThePass)
{
    FixtureTree t;
    QStringList paths;
    for (int i = 0; i < 2200; ++i) {
        const QByteArray bytes = FixtureTree::pattern(int(FingerprintCacheDefaults::SmallestFileKept) + i, i);
        for (const char *copy : {"a", "b"}) {
            const QString name = QStringLiteral("%1/%2").arg(QLatin1String(copy)).arg(i);
            t.write(name, bytes);
            paths.append(t.path(name));
        }
    }
    FingerprintCache cache(cachePath(), {}, AheadOfTheFixture());
    RunPass(paths, &cache, Record::WithChangeTime);
    ASSERT_GT(cache.rowCount(), 4000);

    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped at the first yield" : "run to its end");
        FileTable table;
        LoadTable(table, paths);
        for (qsizetype j = 1; j <= table.count(); ++j) {
            FileFacts facts;
            if (MeasureFile(table.pathOf(j), facts))
                table(j).ChangedNs = facts.changedNs;
        }
        int yieldsBeforeAnOpen = -1;
        FakeProgressHost host;
        FileFaults::clear();
        FileFaults::onOpen([&](const QByteArray &) {
            if (yieldsBeforeAnOpen < 0)
                yieldsBeforeAnOpen = host.yields;
        });
        if (stop)
            host.onYield = [](int n) {
                if (n == 1)
                    RequestStop();
            };
        SetDuplicateCache(&cache);
        ResetRunState();
        BeginRun();
        DupWindowSide quiet;
        DupResults r;
        FindDuplicates(host, table, r, quiet);
        SetDuplicateCache(nullptr);
        FileFaults::clear();
        if (stop) {
            EXPECT_LE(r.data().dupGroups().size(), size_t(1));
        } else {
            EXPECT_GE(yieldsBeforeAnOpen, 2) << "the lookups went on without a yield";
            EXPECT_EQ(r.data().dupGroups().size(), size_t(2200));
        }
        ResetRunState();
    }
}

// Files shorter than SmallestFileKept lie whole, or nearly, in the first bytes a run reads of
// them: the cache keeps their hashes in one row a size (ShortRecord), so a second run opens
// none of those it proves different from every other file of their size, and each copy once,
// for its comparison: a large run of files wholly in their first bytes, a large run of longer
// ones tied over their first bytes (told apart by the rest of them), a small run and a pair.
TEST_F(DuplicateCache, SecondRunOverShortFilesOpensOnlyTheCopies)
{
    constexpr int Kept = int(FingerprintCacheDefaults::SmallestFileKept);
    FixtureTree t;
    QStringList paths;
    QSet<QByteArray> copies, uniques;
    auto add = [&](const QString &name, const QByteArray &bytes, bool copy) {
        t.write(name, bytes);
        paths.append(t.path(name));
        (copy ? copies : uniques).insert(QFile::encodeName(paths.last()));
    };
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("whole/%1").arg(i), FixtureTree::pattern(300, i < 2 ? 1 : 10 + i), i < 2);
    const QByteArray shared = FixtureTree::pattern(Kept - 1096, 7);
    for (int i = 0; i < 20; ++i) {
        QByteArray bytes = shared;
        if (i >= 2)
            bytes[1000 + i] = char(bytes[1000 + i] ^ 1);
        add(QStringLiteral("tied/%1").arg(i), bytes, i < 2);
    }
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("small/%1").arg(i), FixtureTree::pattern(1000, i < 2 ? 3 : 30 + i), i < 2);
    add(QStringLiteral("pair/a"), FixtureTree::pattern(Kept - 1, 4), false);
    add(QStringLiteral("pair/b"), FixtureTree::pattern(Kept - 1, 5), false);

    for (const int readers : {0, 2}) {
        SCOPED_TRACE(readers ? "with readers beside the pass" : "the pass reading alone");
        SetReadAheadThreads(readers);
        const Pass plain = RunPass(paths, nullptr, Record::WithChangeTime);
        const QStringList lines = plain.dump.split(QLatin1Char('\n'));
        ASSERT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString &l) { return !l.startsWith(QLatin1Char(' ')); }),
                  3) << qPrintable(plain.dump); // three groups of two
        QTemporaryDir dir;
        FingerprintCache::Options o = AheadOfTheFixture();
        o.writeAside = true;
        FingerprintCache cache(dir.filePath(QStringLiteral("fingerprints.sqlite")), {}, o);
        const Pass first = RunPass(paths, &cache, Record::WithChangeTime);
        EXPECT_EQ(first.dump, plain.dump);
        EXPECT_EQ(cache.rowCount(), 0);
        EXPECT_EQ(cache.shortRecordCount(), paths.size());
        const Pass second = RunPass(paths, &cache, Record::WithChangeTime);
        EXPECT_EQ(second.dump, plain.dump);
        for (const QByteArray &u : uniques) {
            EXPECT_FALSE(second.opened.contains(u)) << u.constData() << " opened again";
            EXPECT_EQ(second.bytesRead.value(u), 0) << u.constData() << " read again";
        }
        // Compared, and opened for that alone (the readers' reads are not counted in bytes).
        for (const QByteArray &c : copies) {
            EXPECT_EQ(second.opens.value(c), 1) << c.constData();
            if (readers == 0)
                EXPECT_GT(second.bytesRead.value(c), 0) << c.constData() << " not compared";
        }
    }
}

// A short file is kept only with the change time the walk measured: without it a look-up or
// a store would cost a look at the file's status, more than reading it. Such files are then
// read in every run, and the database holds no record of them.
TEST_F(DuplicateCache, ShortFilesWithoutTheWalksChangeTimeAreNeitherLookedUpNorStored)
{
    constexpr int Kept = int(FingerprintCacheDefaults::SmallestFileKept);
    FixtureTree t;
    QStringList paths;
    QSet<QByteArray> uniques;
    const struct { const char *name; int size, seed; } files[] = {
        {"s/a1", Kept - 1, 1}, {"s/a2", Kept - 1, 1}, {"s/u1", Kept - 1, 2}, {"s/u2", Kept - 1, 3},
        {"p/x", 100, 1}, {"p/y", 100, 2},
    };
    for (const auto &f : files) {
        t.write(QString::fromLatin1(f.name), FixtureTree::pattern(f.size, f.seed));
        paths.append(t.path(QString::fromLatin1(f.name)));
        if (f.seed > 1)
            uniques.insert(QFile::encodeName(paths.last()));
    }
    const Pass plain = RunPass(paths, nullptr, Record::WithoutChangeTime);
    FingerprintCache::Options o = AheadOfTheFixture();
    o.openOnFirstUse = true; // as the front ends make it
    FingerprintCache cache(cachePath(), {}, o);
    EXPECT_EQ(RunPass(paths, &cache, Record::WithoutChangeTime).dump, plain.dump);
    EXPECT_FALSE(QFileInfo::exists(cachePath())) << "opened for files it does not keep";
    const Pass second = RunPass(paths, &cache, Record::WithoutChangeTime);
    EXPECT_EQ(second.dump, plain.dump);
    for (const QByteArray &u : uniques)
        EXPECT_GT(second.bytesRead.value(u), 0) << u.constData() << " was decided from the cache";
    EXPECT_EQ(cache.shortRecordCount(), 0);
}

// Files alike in everything the screening hashes (their first and last bytes and the staged
// stretches between) are told apart only by comparing them, which reads each up to where it
// parts from the other. The cache keeps the hashes of the block where each pair parted, so
// the next run proves every such pair different without opening either file: a pair, three
// files that part from each other at different places, and a large run whose members each
// differ in a block of their own; a pair of duplicates beside them is still compared.
TEST_F(DuplicateCache, SecondRunProvesADifferenceDeepInAFileWithoutReadingIt)
{
    FixtureTree t;
    QStringList paths;
    QSet<QByteArray> deep, duplicates;
    auto add = [&](const QString &name, const QByteArray &bytes, QSet<QByteArray> &kind) {
        t.write(name, bytes);
        paths.append(t.path(name));
        kind.insert(QFile::encodeName(paths.last()));
    };
    // 300,000 bytes: past 204,800 (200,000 in a large run) no staged hash reaches, and the
    // last 4 KiB are hashed: each file differs from the others in one byte between.
    auto differingAt = [](qint64 size, qint64 at, int seed) {
        QByteArray bytes = FixtureTree::pattern(size, 11);
        bytes[at] = char(bytes[at] ^ seed);
        return bytes;
    };
    add(QStringLiteral("pair/a"), differingAt(300000, 250000, 1), deep);
    add(QStringLiteral("pair/b"), differingAt(300000, 250000, 2), deep);
    for (int i = 0; i < 3; ++i)
        add(QStringLiteral("three/%1").arg(i), differingAt(300001, 240000 + 20000 * i, 1), deep);
    for (int i = 0; i < 20; ++i)
        add(QStringLiteral("large/%1").arg(i), differingAt(300002, 205000 + 4000 * i, 3), deep);
    add(QStringLiteral("copies/1"), FixtureTree::pattern(300003, 12), duplicates);
    add(QStringLiteral("copies/2"), FixtureTree::pattern(300003, 12), duplicates);

    for (const int readers : {0, 2}) {
        SCOPED_TRACE(readers ? "with readers beside the pass" : "the pass reading alone");
        SetReadAheadThreads(readers);
        const Pass plain = RunPass(paths, nullptr);
        QTemporaryDir dir;
        FingerprintCache cache(dir.filePath(QStringLiteral("fingerprints.sqlite")), {}, AheadOfTheFixture());
        const Pass first = RunPass(paths, &cache);
        EXPECT_EQ(first.dump, plain.dump);
        for (const QByteArray &d : deep)
            EXPECT_TRUE(first.opened.contains(d)) << d.constData() << " not compared in the first run";
        const Pass second = RunPass(paths, &cache);
        EXPECT_EQ(second.dump, plain.dump);
        for (const QByteArray &d : deep) {
            EXPECT_FALSE(second.opened.contains(d)) << d.constData() << " opened again";
            EXPECT_EQ(second.bytesRead.value(d), 0) << d.constData() << " read again";
        }
        // Compared, and opened for that alone: the cache knows their first and last bytes.
        for (const QByteArray &d : duplicates)
            EXPECT_EQ(second.opens.value(d), 1) << d.constData();
    }
}

// A row is trusted only for the exact state it was stored for. Rows of u, now a copy of a1 and
// a2, that say otherwise (fingerprints that would set it apart) but were stored for another
// length, modification time or change time are ignored, and a file put in the place of one
// the cache knows (another inode, the same length and time) is unknown: each time u is read
// and grouped with its copies.
TEST_F(DuplicateCache, FileChangedInSizeTimeOrIdentityIsNeverDecidedFromTheCache)
{
    enum class Change { Size, ModificationTime, ChangeTime, Inode };
    const struct
    {
        const char *name;
        Change change;
    } cases[] = {
        {"another length", Change::Size},
        {"another modification time", Change::ModificationTime},
        {"another change time", Change::ChangeTime},
        {"another file in its place", Change::Inode},
    };
    for (const auto &c : cases) {
        for (const Record record : {Record::WithChangeTime, Record::WithoutChangeTime}) {
            SCOPED_TRACE(std::string(c.name) + (record == Record::WithChangeTime ? ", with change time" : ""));
            FixtureTree t;
            const QByteArray copy = FixtureTree::pattern(200000, 5);
            QByteArray other = copy;
            other[150000] = char(other[150000] ^ 1);
            QStringList paths;
            for (const char *name : {"a1", "a2", "u"}) {
                t.write(QString::fromLatin1(name), QByteArrayView(name) == "u" ? other : copy);
                paths.append(t.path(QString::fromLatin1(name)));
            }
            const QByteArray u = QFile::encodeName(paths.last());
            QTemporaryDir dir;
            FingerprintCache cache(dir.filePath(QStringLiteral("fingerprints.sqlite")), {}, AheadOfTheFixture());
            RunPass(paths, &cache, record);
            // Keys as the pass makes them, with the walk's modification time in 100 ns steps.
            auto keyOf = [](const QByteArray &path, FileKey &key) {
                if (!FileKeyOfPath(path, key))
                    return false;
                key.modifiedNs -= key.modifiedNs % 100;
                return true;
            };
            FileKey stored;
            ASSERT_TRUE(keyOf(u, stored));
            Fingerprints known;
            ASSERT_TRUE(cache.lookup(stored, known)) << "u was not kept";

            if (c.change == Change::Inode) {
                // A copy of a1 made beside u, given u's time, and renamed over it.
                const QString aside = t.path(QStringLiteral("u.new"));
                t.write(QStringLiteral("u.new"), copy);
                struct stat before;
                ASSERT_EQ(::stat(u.constData(), &before), 0);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(aside).constData(), times, 0), 0);
                ASSERT_EQ(::rename(QFile::encodeName(aside).constData(), u.constData()), 0);
                FileKey now;
                ASSERT_TRUE(keyOf(u, now));
                ASSERT_NE(now.inode, stored.inode);
                ASSERT_EQ(now.size, stored.size);
                ASSERT_EQ(now.modifiedNs, stored.modifiedNs);
            } else {
                // u becomes a copy in place (the same inode, length and modification time),
                // and a row of its identity that would set it apart is stored for a state
                // that differs from its present one in one part only.
                struct stat before;
                ASSERT_EQ(::stat(u.constData(), &before), 0);
                t.write(QStringLiteral("u"), copy);
                const struct timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, u.constData(), times, 0), 0);
                FileKey now;
                ASSERT_TRUE(keyOf(u, now));
                ASSERT_EQ(now.inode, stored.inode);
                FileKey wrong = now;
                switch (c.change) {
                case Change::Size: wrong.size += 1; break;
                case Change::ModificationTime: wrong.modifiedNs += 100; break;
                case Change::ChangeTime: wrong.changedNs -= 1; break;
                case Change::Inode: break;
                }
                for (Fingerprint &p : known)
                    p.value.fill('u');
                cache.store(wrong, known);
                cache.commit();
                Fingerprints back;
                ASSERT_TRUE(cache.lookup(wrong, back));
                ASSERT_FALSE(cache.lookup(now, back));
            }
            const Pass plain = RunPass(paths, nullptr, record);
            ASSERT_TRUE(plain.dump.contains(QStringLiteral("/u|"))) << qPrintable(plain.dump);
            const Pass cached = RunPass(paths, &cache, record);
            EXPECT_EQ(cached.dump, plain.dump);
            EXPECT_GT(cached.bytesRead.value(u), 0) << "u was decided from the cache";
        }
    }
}

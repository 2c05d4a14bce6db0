// SPDX-License-Identifier: GPL-3.0-or-later
// The fingerprint cache: what it keeps, when a row stops being trusted, how it behaves when its
// file is damaged, cannot be written or sits on a full disk, two programs using it at once, and
// the pruning by age and by size.
#include "cache/FingerprintCache.h"

#include "platform/FileAccess.h"
#include "run/FileTable.h"
#include "support/Mounts.h"
#include "support/FixtureTree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdio>
#include <functional>

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <fcntl.h>
#include <iostream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tf {
namespace {

using test::Mounts;

using test::FixtureTree;

// One day in seconds, 86400. The tests of age and of pruning add multiples of it to T0 instead of
// waiting.
constexpr qint64 Day = 24 * 3600;
constexpr qint64 T0 = 1700000000; // a fixed "now" for the tests of age

// Builds three fingerprints whose values all depend on the seed, so a lookup that gave back
// another file's row would compare unequal. Seed 1 gives a head value ending in "1", the tail
// value "tail-1" and a stretch value of sixteen bytes of 1. The stretch byte repeats after 256
// seeds, but the head and tail carry the decimal number, so seeds 1 and 257 still differ.
Fingerprints PrintsFor(int seed)
{
    const QByteArray s = QByteArray::number(seed);
    // The head value begins with a zero byte, and seed 0 makes the stretch value sixteen zero
    // bytes. A cache that handled values as C strings would cut them short and fail the
    // comparisons.
    return {
        {Stage::Head, 0, 4096, "xxh3-64", QByteArray::fromHex("0011223344556677") + s},
        {Stage::Tail, 1 << 20, 4096, "xxh3-64", "tail-" + s},
        {Stage::Stretch, 4096, 65536, "xxh3-128", QByteArray(16, char(seed))},
    };
}

// A made-up key: device and times are fixed, so two keys differ by inode alone unless a size is
// given. Both times lie near second 1600000000, long before T0 and the real clock, so a row under
// such a key is not refused as changed just now.
FileKey KeyFor(quint64 inode, qint64 size = 5000)
{
    return FileKey{77, inode, size, 1600000000123456789LL, 1600000001987654321LL};
}

// Records every report of a cache.
struct Reports
{
    QStringList texts;
    // The function holds a pointer to this object, so a Reports must outlive the cache that was
    // given its hook. The tests declare it before the cache; the cache is then destroyed first and
    // a report made while closing still has a list to go to.
    FingerprintCache::ErrorHook hook()
    {
        return [this](const QString &t) { texts.append(t); };
    }
};

// Gives each test a temporary folder of its own, so no row passes from one test to the next. Tests
// end one run of the program and begin another by closing a cache, usually at the end of a block,
// and opening a second one on the same file().
class CacheFolder : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The subfolder does not exist when a test begins, so the cache has to make it before it can
    // open its file.
    QString file() const { return dir.path() + QStringLiteral("/twinfold/fingerprints.sqlite"); }
    // Options with a set clock, in seconds, and the defaults for the rest. Rows can be aged by 90
    // days this way within one test.
    static FingerprintCache::Options At(qint64 now)
    {
        FingerprintCache::Options o;
        o.now = now;
        return o;
    }
};

// Runs SQL on a cache file from outside the program's code, as another tool would.
QByteArray Sql(const QString &file, const char *sql)
{
    // SQLite can hand back a handle even when opening fails, so the close at the end stands
    // outside the condition. If no handle was made, db is still null and closing it does nothing.
    sqlite3 *db = nullptr;
    QByteArray out;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        // The last argument is null, so a second statement in the text would be ignored: one call
        // runs one statement.
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
            int rc;
            // Collects the first column of each row, one row to a line. The last line end is
            // trimmed on return, so a query with one value compares directly with "ok" or "1", and
            // a statement without rows gives an empty result.
            while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                out += QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) + "\n";
            // A step can fail after some rows were read. The error is added behind them, so half
            // an answer does not pass for a whole one.
            if (rc != SQLITE_DONE)
                out += "error: " + QByteArray(sqlite3_errmsg(db));
        } else {
            out = "error: " + QByteArray(sqlite3_errmsg(db));
        }
        // The statement has to go before the connection, since SQLite refuses to close a
        // connection that still has statements. After a failed prepare s is null and this does
        // nothing.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out.trimmed();
}

void WriteFile(const QString &file, const QByteArray &bytes)
{
    // The damage cases remove the cache's folder before they write their file, so it is made again
    // here.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    // A failed assertion returns from this helper only; the test is marked as failed but its
    // caller goes on. The assertion is also why the function returns void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST_F(CacheFolder, StoredFingerprintsAreFoundForTheSameKeyInThisRunAndTheNext)
{
    // Outlives both caches of this test, so the check at the end also covers the close of the
    // first one.
    Reports reports;
    {
        FingerprintCache cache(file(), reports.hook());
        ASSERT_TRUE(cache.usable()) << cache.lastError().toStdString();
        cache.store(KeyFor(1), PrintsFor(1));
        cache.store(KeyFor(2), PrintsFor(2));
        Fingerprints got;
        EXPECT_TRUE(cache.lookup(KeyFor(1), got)); // still pending
        EXPECT_EQ(got, PrintsFor(1));
        // got still holds the prints of key 1 from the hit above. A miss has to empty it, or a
        // caller would take the earlier file's prints for this one's.
        EXPECT_FALSE(cache.lookup(KeyFor(3), got));
        EXPECT_TRUE(got.isEmpty());
    }
    FingerprintCache again(file(), reports.hook());
    Fingerprints got;
    EXPECT_TRUE(again.lookup(KeyFor(2), got));
    EXPECT_EQ(got, PrintsFor(2));
    EXPECT_TRUE(again.lookup(KeyFor(1), got));
    EXPECT_EQ(got, PrintsFor(1));
    EXPECT_FALSE(again.lookup(KeyFor(3), got));
    // The lookups of key 3 missed and must not have left a row behind.
    EXPECT_EQ(again.rowCount(), 2);
    EXPECT_TRUE(reports.texts.isEmpty());
}

// Rows are kept compactly (a fingerprint of the pass's hash in at most 24 bytes, every stage
// and any other hash as it was given) with a check of the row's key and bytes at their end.
// The database is written without syncs, so a row a crash of the system tore or mixed with
// another must not be trusted: a row whose bytes or key no longer agree with its check is
// unknown, and so are rows of the earlier encodings, which carry none.
TEST_F(CacheFolder, FingerprintsOfEveryStageAreKeptCompactlyAndARowThatFailsItsCheckIsUnknown)
{
    const Fingerprints pass = {
        {Stage::Head, 0, 512, "xxh3-128", QByteArray(16, 'h')},
        {Stage::Tail, (qint64(1) << 40) - 4096, 4096, "xxh3-128", QByteArray(16, 't')},
        {Stage::Stretch, 66048, 131072, "xxh3-128", QByteArray(16, 's')},
        {Stage::Parting, 983040, 32768, "xxh3-128", QByteArray(16, 'p')},
        {Stage::Whole, 0, qint64(1) << 40, "xxh3-128", QByteArray(16, 'w')},
    };
    {
        FingerprintCache cache(file());
        cache.store(KeyFor(1), pass);
        for (int i = 2; i <= 5; ++i)
            cache.store(KeyFor(quint64(i)), PrintsFor(i));
    }
    EXPECT_LE(Sql(file(), "SELECT length(prints) FROM files WHERE inode = 1").toInt(), 1 + 5 * 24 + 4);
    // Format 1 (stage, offset and length in 8 bytes each, the hash's name and value each after
    // a length byte) and format 2 (compact, no check), each a head of 4,096 bytes.
    const QByteArray first = "01" "01" "0000000000000000" "0010000000000000" "08" + QByteArray("xxh3-128").toHex()
        + "10" + QByteArray(16, 'A').toHex();
    const QByteArray second = "02" "01" "00" "8020" + QByteArray(16, 'A').toHex();
    for (const auto &[inode, bytes] : {std::pair{6, first}, std::pair{7, second}}) {
        const QByteArray insert = "INSERT INTO files VALUES (77, " + QByteArray::number(inode) + ", 5000,"
                                  " 1600000000123456789, 1600000001987654321, strftime('%s', 'now'), X'" + bytes + "')";
        ASSERT_EQ(Sql(file(), insert.constData()), QByteArray());
    }
    // A byte of a row's fingerprints changed; a row's change time changed (its key).
    Sql(file(), "UPDATE files SET prints = substr(prints, 1, 10) || X'ee' || substr(prints, 12) WHERE inode = 3");
    Sql(file(), "UPDATE files SET changed = changed + 1 WHERE inode = 4");
    FingerprintCache again(file());
    Fingerprints got;
    ASSERT_TRUE(again.lookup(KeyFor(1), got));
    EXPECT_EQ(got, pass);
    ASSERT_TRUE(again.lookup(KeyFor(2), got));
    EXPECT_EQ(got, PrintsFor(2));
    EXPECT_FALSE(again.lookup(KeyFor(3), got));
    FileKey moved = KeyFor(4);
    moved.changedNs += 1;
    EXPECT_FALSE(again.lookup(moved, got));
    EXPECT_TRUE(again.lookup(KeyFor(5), got));
    EXPECT_FALSE(again.lookup(KeyFor(6), got));
    EXPECT_FALSE(again.lookup(KeyFor(7), got));
    EXPECT_TRUE(again.usable());
}

TEST_F(CacheFolder, RowsReachTheDatabaseAtEachBatchAndAtClose)
{
    FingerprintCache::Options o;
    o.rowsPerTransaction = 10;
    // The cache gets no report function here. With ten rows to a transaction, the 25 stores below
    // cut batches after rows 10 and 20 and leave rows 21 to 25 with the writer.
    FingerprintCache writer(file(), {}, o);
    for (int i = 1; i <= 25; ++i)
        writer.store(KeyFor(quint64(i)), PrintsFor(i));
    // A second cache on the same file has its own view of the database, so it shows what was
    // really written and not what the writer only remembers.
    FingerprintCache reader(file());
    EXPECT_EQ(reader.rowCount(), 20); // two batches written, five rows pending
    Fingerprints got;
    EXPECT_TRUE(reader.lookup(KeyFor(20), got));
    // Row 21 is the first one after the second batch, so this miss and the hit on row 20 fix the
    // border between written and pending.
    EXPECT_FALSE(reader.lookup(KeyFor(21), got));
    // Writes the five remaining rows though they fill no batch. The reader was opened before and
    // must see them without being opened again.
    writer.commit();
    EXPECT_TRUE(reader.lookup(KeyFor(25), got));
    EXPECT_EQ(got, PrintsFor(25));
}

// Batches written aside: the writer's own next use of the database waits for the batch, so
// once it has asked, another program sees the same rows as with batches written in place.
TEST_F(CacheFolder, RowsWrittenAsideReachTheDatabaseByTheWritersNextUseAndAtClose)
{
    FingerprintCache::Options o;
    o.rowsPerTransaction = 10;
    o.writeAside = true;
    Fingerprints got;
    {
        FingerprintCache writer(file(), {}, o);
        for (int i = 1; i <= 25; ++i)
            writer.store(KeyFor(quint64(i)), PrintsFor(i));
        // The writer has to be asked before the reader is opened. Its count waits for the batch
        // under way; without that wait the reader could come too early and find fewer than 20
        // rows.
        EXPECT_EQ(writer.rowCount(), 20); // two batches written, five rows pending
        FingerprintCache reader(file());
        EXPECT_EQ(reader.rowCount(), 20);
        EXPECT_TRUE(reader.lookup(KeyFor(20), got));
        EXPECT_EQ(got, PrintsFor(20));
        EXPECT_FALSE(reader.lookup(KeyFor(21), got));
        // What is being written or pending is known to the writer itself.
        for (int i = 26; i <= 30; ++i)
            writer.store(KeyFor(quint64(i)), PrintsFor(i));
        // Stores 26 to 30 join the five pending rows and fill the third batch, so row 29 may be on
        // its way to the database at this moment. The writer must answer for it all the same.
        EXPECT_TRUE(writer.lookup(KeyFor(29), got));
        EXPECT_EQ(got, PrintsFor(29));
    }
    // The writer has been destroyed by now. Finding 30 rows shows that closing waits for a batch
    // written aside and does not drop it.
    FingerprintCache reader(file());
    EXPECT_EQ(reader.rowCount(), 30);
    EXPECT_TRUE(reader.lookup(KeyFor(30), got));
    EXPECT_EQ(got, PrintsFor(30));
}

// Many batches in a row written aside: a batch cut while the one before is still being written
// waits for it, and each reaches the database whole and in turn.
TEST_F(CacheFolder, BatchesCutWhileOneIsWrittenAsideAllReachTheDatabaseInTurn)
{
    FingerprintCache::Options o;
    o.rowsPerTransaction = 10;
    o.writeAside = true;
    Fingerprints got;
    {
        FingerprintCache writer(file(), {}, o);
        // 2005 rows make 200 full batches and five rows over. The loop asks the writer nothing, so
        // a batch is free to be cut while the one before it is still being written.
        for (int i = 1; i <= 2005; ++i)
            writer.store(KeyFor(quint64(i)), PrintsFor(i));
        EXPECT_EQ(writer.rowCount(), 2000); // every batch written, five rows pending
        FingerprintCache reader(file());
        EXPECT_EQ(reader.rowCount(), 2000);
        EXPECT_TRUE(reader.lookup(KeyFor(2000), got));
        EXPECT_EQ(got, PrintsFor(2000));
        EXPECT_FALSE(reader.lookup(KeyFor(2001), got));
    }
    FingerprintCache reader(file());
    EXPECT_EQ(reader.rowCount(), 2005);
    // Samples from different places: the very first row, one inside the batch of 991 to 1000, the
    // last row of the batch of 1491 to 1500, and the last of the five rows written at close.
    for (int i : {1, 999, 1500, 2005}) {
        EXPECT_TRUE(reader.lookup(KeyFor(quint64(i)), got)) << i;
        EXPECT_EQ(got, PrintsFor(i)) << i;
    }
}

TEST_F(CacheFolder, AnotherSizeOrTimeOfTheSameFileIsUnknownAndItsRowIsReplaced)
{
    struct Case
    {
        const char *name;
        FileKey key;
    };
    FileKey k = KeyFor(9);
    const Case cases[] = {
        {"another size", {k.device, k.inode, k.size + 1, k.modifiedNs, k.changedNs}},
        {"another modification time", {k.device, k.inode, k.size, k.modifiedNs + 1, k.changedNs}},
        {"another change time", {k.device, k.inode, k.size, k.modifiedNs, k.changedNs + 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        FingerprintCache cache(file());
        cache.store(k, PrintsFor(1));
        cache.commit();
        Fingerprints got;
        EXPECT_FALSE(cache.lookup(c.key, got));
        EXPECT_TRUE(got.isEmpty());
        cache.store(c.key, PrintsFor(2));
        cache.commit();
        // Rows lie in the order of their sizes: the row of the file's earlier size stays, for the
        // pruning by age. It is of a state the file can never be in again (its change time has
        // moved on), so nothing is ever decided from it.
        const bool sized = c.key.size != k.size;
        EXPECT_EQ(cache.lookup(k, got), sized);
        EXPECT_TRUE(cache.lookup(c.key, got));
        EXPECT_EQ(got, PrintsFor(2));
        EXPECT_EQ(cache.rowCount(), sized ? 2 : 1);
    }
}

// Waits, doing `change` again, until the file's change time has moved on: the system's clock
// for it advances in steps of a few milliseconds.
void ChangeUntilChangeTimeMoves(const QByteArray &path, const FileKey &before,
                                const std::function<void()> &change)
{
    // At most 2000 rounds with a pause of a millisecond, so it gives up after some two seconds or
    // more. The change is made again in each round because waiting alone does not touch the file's
    // change time.
    for (int i = 0; i < 2000; ++i) {
        change();
        FileKey now;
        ASSERT_TRUE(FileKeyOfPath(path, now));
        if (now.changedNs != before.changedNs)
            return;
        ::usleep(1000);
    }
    FAIL() << "the change time never moved";
}

TEST_F(CacheFolder, AFileChangedWithItsSizeAndTimePutBackIsUnknown)
{
    FixtureTree tree("a.bin#5000\nb.bin#5000\nc.bin#5000\nd.bin#5000\n");
    const QByteArray contents = FixtureTree::pattern(5000);
    // Splits the nanoseconds into seconds and a rest, so 1600000000123456789 becomes 1600000000
    // and 123456789, and sets access and modification time to it. The call itself moves the change
    // time, which it cannot set to a chosen value; that is the trace left for the cache to notice.
    auto putTimeBack = [](const QByteArray &path, const FileKey &k) {
        const struct timespec times[2] = {{k.modifiedNs / 1000000000, k.modifiedNs % 1000000000},
                                          {k.modifiedNs / 1000000000, k.modifiedNs % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    struct Case
    {
        const char *name;
        const char *file;
        std::function<void(const QByteArray &, const FileKey &)> change;
        // True where size and modification time must come out as before. The check on it shows
        // that in the rewritten case the change time alone gives the change away.
        bool sameSizeAndTime;
    };
    const Case cases[] = {
        {"unchanged", "a.bin", nullptr, true},
        {"rewritten with other bytes, size and time put back", "b.bin",
         [&](const QByteArray &p, const FileKey &k) {
             QByteArray other = contents;
             // Inverts the bits of one byte, so the contents surely differ while the length stays
             // 5000.
             other[100] = char(~other[100]);
             QFile f(QFile::decodeName(p));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(other);
             // Closed before the time is put back: bytes still in the buffer would otherwise be
             // written later and move the modification time again.
             f.close();
             putTimeBack(p, k);
         },
         true},
        {"a new modification time", "c.bin",
         [](const QByteArray &p, const FileKey &k) {
             // An hour back and cut to whole seconds, so the new time cannot equal the old one.
             const qint64 s = k.modifiedNs / 1000000000 - 3600;
             const struct timespec times[2] = {{s, 0}, {s, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.constData(), times, 0), 0);
         },
         false},
        {"grown, time put back", "d.bin",
         [&](const QByteArray &p, const FileKey &k) {
             // Grows the file from 5000 to 6000 bytes without opening it. With the modification
             // time put back, the size is what differs beside the change time.
             ASSERT_EQ(::truncate(p.constData(), 6000), 0);
             putTimeBack(p, k);
         },
         false},
    };
    // The files are new: a clock a minute on lets them be kept.
    FingerprintCache cache(file(), {}, At(QDateTime::currentSecsSinceEpoch() + 60));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = QFile::encodeName(tree.path(c.file));
        FileKey before;
        ASSERT_TRUE(FileKeyOfPath(path, before));
        // Stored under the key read before the change. The key is read again afterwards, as a
        // later run would do, and that one is looked up.
        cache.store(before, PrintsFor(3));
        cache.commit();
        if (c.change)
            ChangeUntilChangeTimeMoves(path, before, [&] { c.change(path, before); });
        FileKey after;
        ASSERT_TRUE(FileKeyOfPath(path, after));
        if (c.sameSizeAndTime) {
            EXPECT_EQ(after.size, before.size);
            EXPECT_EQ(after.modifiedNs, before.modifiedNs);
        }
        Fingerprints got;
        // A hit is right just for the case without a change function, the untouched file.
        EXPECT_EQ(cache.lookup(after, got), c.change == nullptr);
    }
}

TEST(FileKeys, TheKeyOfAnOpenFileANameInAFolderAndAPathAgreeAndMatchTheWalksRecord)
{
    FixtureTree tree("f/x.bin#3000\nf/link -> x.bin\n");
    const QByteArray path = QFile::encodeName(tree.path("f/x.bin"));
    FileKey byPath, byHandle, byName;
    ASSERT_TRUE(FileKeyOfPath(path, byPath));
    const FileHandle h = OpenForRead(path);
    ASSERT_NE(h, InvalidHandle);
    ASSERT_TRUE(FileKeyOf(h, byHandle));
    CloseFileHandle(h);
    // FileKeyAt takes a name relative to an open folder, so the test needs the folder's descriptor
    // and not only its path.
    const int folder = ::open(QFile::encodeName(tree.path("f")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_TRUE(FileKeyAt(folder, "x.bin", byName));
    // Cleared so that the ENOENT checked below comes from this call and is not left over from an
    // earlier one.
    errno = 0;
    EXPECT_FALSE(FileKeyAt(folder, "link", byName)); // a link is no file of the walk
    EXPECT_EQ(errno, ENOENT);
    // Read again because the refused call on the link was given the same byName.
    ASSERT_TRUE(FileKeyAt(folder, "x.bin", byName));
    ::close(folder);
    EXPECT_EQ(byPath, byHandle);
    EXPECT_EQ(byPath, byName);
    EXPECT_EQ(byPath.size, 3000);

    FileFacts facts;
    ASSERT_TRUE(MeasureFile(path, facts));
    // Filled by hand with size, time and identity, as the walk would record them. The copies below
    // each change one of the three by one, and a single difference must be enough to refuse the
    // match.
    FileEntry entry;
    entry.Size = facts.size;
    entry.WriteTime = facts.time;
    entry.Id = facts.id;
    EXPECT_TRUE(KeyMatchesEntry(byPath, entry));
    FileEntry other = entry;
    other.WriteTime += 1;
    EXPECT_FALSE(KeyMatchesEntry(byPath, other));
    other = entry;
    other.Size += 1;
    EXPECT_FALSE(KeyMatchesEntry(byPath, other));
    other = entry;
    other.Id.inode += 1;
    EXPECT_FALSE(KeyMatchesEntry(byPath, other));

    // The pass's call: known only for a file still as the walk recorded it.
    QTemporaryDir dir;
    FingerprintCacheOptions later;
    // The file has only just been made, and a file this young is not kept. A clock a minute ahead
    // lets the store below count.
    later.now = QDateTime::currentSecsSinceEpoch() + 60;
    FingerprintCache cache(dir.path() + QStringLiteral("/c.sqlite"), {}, later);
    cache.store(byPath, PrintsFor(4));
    const FileHandle open = OpenForRead(path);
    FileKey key;
    Fingerprints got;
    EXPECT_TRUE(cache.lookupOpen(open, entry, key, got));
    EXPECT_EQ(key, byPath);
    EXPECT_EQ(got, PrintsFor(4));
    other = entry;
    other.WriteTime += 1;
    EXPECT_FALSE(cache.lookupOpen(open, other, key, got));
    // For a file that no longer matches, the key comes back with size -1, which no real file has.
    // The key and prints of the hit above must not remain, as the same variables are passed in
    // again.
    EXPECT_EQ(key.size, -1);
    EXPECT_TRUE(got.isEmpty());
    CloseFileHandle(open);
}

TEST(FingerprintRule, OnlyDifferentValuesForTheSameBytesAndHashProveFilesDifferent)
{
    const Fingerprint head{Stage::Head, 0, 4096, "xxh3-64", "AAAA"};
    // Copies the head fingerprint and applies one change function, so each case differs from it in
    // just what the function sets.
    auto with = [&](auto change) {
        Fingerprint p = head;
        change(p);
        return p;
    };
    struct Case
    {
        const char *name;
        Fingerprints other;
        bool different;
    };
    // In the cases with another offset, length, stage or hash the value differs too, yet the
    // answer is false: such values were not made from the same bytes in the same way and prove
    // nothing. In the case "among others" the tail has no counterpart and is passed over, and the
    // head decides.
    const Case cases[] = {
        {"same value", {head}, false},
        {"another value", {with([](Fingerprint &p) { p.value = "BBBB"; })}, true},
        {"another value among others",
         {{Stage::Tail, 8192, 4096, "xxh3-64", "ZZZZ"}, with([](Fingerprint &p) { p.value = "B"; })},
         true},
        {"another offset", {with([](Fingerprint &p) { p.offset = 1; p.value = "B"; })}, false},
        {"another length", {with([](Fingerprint &p) { p.length = 1; p.value = "B"; })}, false},
        {"another stage", {with([](Fingerprint &p) { p.stage = Stage::Tail; p.value = "B"; })}, false},
        {"another hash", {with([](Fingerprint &p) { p.hash = "xxh3-128"; p.value = "B"; })}, false},
        {"nothing known", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Asked in both orders, since the answer must not depend on which file comes first.
        EXPECT_EQ(ProvenDifferent({head}, c.other), c.different);
        EXPECT_EQ(ProvenDifferent(c.other, {head}), c.different);
    }
}

TEST_F(CacheFolder, ADamagedOrForeignFileIsReportedOnceAndTheRunGoesOnWithAnEmptyCache)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
        bool madeAnew; // the next run has a working cache again
    };
    const Case cases[] = {
        {"garbage bytes", [](const QString &f) { WriteFile(f, FixtureTree::pattern(10000, 3)); }, true},
        {"damaged pages",
         [](const QString &f) {
             {
                 // The block ends before the file is opened below, so the rows are written and the
                 // cache is closed when the damage is done.
                 FingerprintCache cache(f);
                 for (int i = 1; i <= 3000; ++i)
                     cache.store(KeyFor(quint64(i)), PrintsFor(i));
             }
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_GT(file.size(), 16384);
             // The first 4096 bytes stay, with SQLite's header in them, so the file still begins
             // like a database and the damage lies in the pages behind. The size check above makes
             // sure that there are several.
             file.seek(4096);
             file.write(FixtureTree::pattern(file.size() - 4096, 5));
         },
         true},
        {"another program's database",
         [](const QString &f) {
             QDir().mkpath(QFileInfo(f).absolutePath());
             // A sound database that holds someone else's table. It must be left as it is, so
             // unlike the other two cases it does not become a cache in the next run either.
             Sql(f, "CREATE TABLE notes (text)");
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the whole folder and not just the database, so that side files SQLite may have
        // put next to it do not reach the next case.
        QDir(QFileInfo(file()).absolutePath()).removeRecursively();
        c.make(file());
        Reports reports;
        {
            FingerprintCache cache(file(), reports.hook());
            Fingerprints got;
            for (int i = 1; i <= 50; ++i) {
                // Keys 1 to 50 are among those the damaged cache once held and must miss. The
                // damage may show at opening or at any of these calls; however many fail, one
                // report is allowed.
                EXPECT_FALSE(cache.lookup(KeyFor(quint64(i)), got));
                cache.store(KeyFor(quint64(1000 + i)), PrintsFor(i));
            }
            cache.commit();
            EXPECT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
            EXPECT_EQ(cache.lastError(), reports.texts.value(0));
        }
        Reports next;
        // A second run on the same file. If the file was made anew, this one is usable and silent;
        // if it belongs to another program, this run reports it once more.
        FingerprintCache cache(file(), next.hook());
        EXPECT_EQ(cache.usable(), c.madeAnew);
        EXPECT_EQ(next.texts.isEmpty(), c.madeAnew) << next.texts.join('\n').toStdString();
        if (c.madeAnew)
            EXPECT_EQ(Sql(file(), "PRAGMA integrity_check"), "ok");
        else
            EXPECT_EQ(Sql(file(), "SELECT count(*) FROM sqlite_schema WHERE name = 'notes'"), "1");
    }
}

QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A run that uses the cache as the duplicate pass does: looks up, stores, commits, closes.
void UseCache(const QString &file, Reports &reports, bool &usable)
{
    FingerprintCache cache(file, reports.hook());
    Fingerprints got;
    for (int i = 1; i <= 20; ++i) {
        EXPECT_FALSE(cache.lookup(KeyFor(quint64(i)), got));
        cache.store(KeyFor(quint64(i)), PrintsFor(i));
    }
    cache.commit();
    usable = cache.usable();
}

// The cache's name, or its folder, made a link to a file elsewhere: an empty file, a missing
// one, another cache. Nothing is written through the link; each run says so once.
TEST_F(CacheFolder, ALinkAtTheCachesNameOrInPlaceOfItsFolderIsLeftAsItIsAndSaidOnce)
{
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    const QString folder = QFileInfo(file()).absolutePath();
    struct Case
    {
        const char *name;
        QString linkAt, linkTo;
        QString target; // the file the link leads to, which must stay as it is
    };
    const Case cases[] = {
        {"a link to an empty file", file(), elsewhere + QStringLiteral("/empty"), elsewhere + QStringLiteral("/empty")},
        {"a link to a file that is not there", file(), elsewhere + QStringLiteral("/none"), elsewhere + QStringLiteral("/none")},
        {"a link to a cache", file(), elsewhere + QStringLiteral("/cache.sqlite"), elsewhere + QStringLiteral("/cache.sqlite")},
        {"the folder a link", folder, elsewhere, elsewhere + QStringLiteral("/fingerprints.sqlite")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        QDir(elsewhere).removeRecursively();
        QDir().mkpath(elsewhere);
        QDir().mkpath(QFileInfo(c.linkAt).absolutePath());
        WriteFile(elsewhere + QStringLiteral("/empty"), QByteArray());
        WriteFile(elsewhere + QStringLiteral("/fingerprints.sqlite"), QByteArray());
        {
            FingerprintCache other(elsewhere + QStringLiteral("/cache.sqlite"));
            other.store(KeyFor(99), PrintsFor(99));
        }
        const QByteArray before = ReadAll(c.target);
        ASSERT_TRUE(QFile::link(c.linkTo, c.linkAt));
        for (int run = 0; run < 2; ++run) {
            Reports reports;
            bool usable = true;
            UseCache(file(), reports, usable);
            EXPECT_FALSE(usable);
            ASSERT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
            EXPECT_TRUE(reports.texts[0].contains(QStringLiteral("is a link"))) << reports.texts[0].toStdString();
        }
        EXPECT_EQ(ReadAll(c.target), before);
        EXPECT_TRUE(QFileInfo(c.linkAt).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral("-wal")));
        EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral("-journal")));
    }
}

// A cache folder of another user's, one every user may write to, or a database of another
// user's in it is left as it is and said once: the search goes on without a cache it cannot
// trust (what the cache holds decides which files a search reads). A group's write (a umask of
// 002) is the user's own.
TEST_F(CacheFolder, AFolderOrDatabaseOfAnotherUserOrOpenToEveryoneIsLeftAsItIsAndSaidOnce)
{
    const QString folder = QFileInfo(file()).absolutePath();
    const QByteArray folderBytes = QFile::encodeName(folder), fileBytes = QFile::encodeName(file());
    struct Case
    {
        const char *name;
        std::function<bool()> make; // false: cannot be made here (not root)
        const char *said;           // empty: the cache is used
    };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {"the folder another user's", [&] { return root && ::chown(folderBytes.constData(), 65534, 65534) == 0; },
         "belongs to another user"},
        {"the folder writable by every user", [&] { return ::chmod(folderBytes.constData(), 0777) == 0; },
         "may be written by every user"},
        {"the database another user's",
         [&] {
             { FingerprintCache c(file()); c.store(KeyFor(1), PrintsFor(1)); }
             return root && ::chown(fileBytes.constData(), 65534, 65534) == 0;
         },
         "holds a database that belongs to another user"},
        {"the folder writable by the user's group", [&] { return ::chmod(folderBytes.constData(), 0775) == 0; }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!c.make()) {
            std::printf("note: skipped \"%s\": only root can give a file to another user\n", c.name);
            continue;
        }
        const QByteArray before = QFileInfo::exists(file()) ? ReadAll(file()) : QByteArray();
        for (int run = 0; run < (*c.said ? 2 : 1); ++run) {
            Reports reports;
            bool usable = true;
            UseCache(file(), reports, usable);
            if (*c.said) {
                EXPECT_FALSE(usable);
                ASSERT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
                EXPECT_TRUE(reports.texts[0].contains(QString::fromUtf8(c.said))) << reports.texts[0].toStdString();
            } else {
                EXPECT_TRUE(usable);
                EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
            }
        }
        if (*c.said)
            EXPECT_EQ(QFileInfo::exists(file()) ? ReadAll(file()) : QByteArray(), before);
    }
}

// Another program's SQLite file at the cache's name, in either journal mode: it is read, never
// written (no switch to WAL, no schema), and said once.
TEST_F(CacheFolder, AnotherProgramsDatabaseIsLeftByteForByteAsItIs)
{
    const struct { const char *name; const char *sql; } cases[] = {
        {"another application id", "PRAGMA application_id=305419896; CREATE TABLE notes (text); INSERT INTO notes VALUES ('x')"},
        {"no application id, tables of its own", "CREATE TABLE notes (text); INSERT INTO notes VALUES ('x')"},
        {"no application id, a table of the cache's name", "CREATE TABLE files (name TEXT)"},
        {"in WAL mode", "PRAGMA journal_mode=WAL; CREATE TABLE notes (text)"},
        {"the cache's schema under another application id",
         "PRAGMA application_id=305419896; CREATE TABLE files (device INTEGER NOT NULL, inode INTEGER NOT NULL,"
         " size INTEGER NOT NULL, modified INTEGER NOT NULL, changed INTEGER NOT NULL, seen INTEGER NOT NULL,"
         " prints BLOB NOT NULL, PRIMARY KEY (device, inode)) WITHOUT ROWID"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(file()).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(file()).absolutePath());
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        const QByteArray before = ReadAll(file());
        ASSERT_FALSE(before.isEmpty());
        Reports reports;
        bool usable = true;
        UseCache(file(), reports, usable);
        EXPECT_FALSE(usable);
        ASSERT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
        EXPECT_TRUE(reports.texts[0].contains(QStringLiteral("not a fingerprint cache of this program")));
        EXPECT_EQ(ReadAll(file()), before);
    }
}

// The program's own database without its application id: known by its schema, stamped, and
// its rows still found.
TEST_F(CacheFolder, TheCachesOwnDatabaseWithoutItsApplicationIdIsStampedAndItsRowsKept)
{
    {
        FingerprintCache cache(file());
        for (int i = 1; i <= 3; ++i)
            cache.store(KeyFor(quint64(i)), PrintsFor(i));
    }
    Sql(file(), "PRAGMA application_id = 0");
    ASSERT_EQ(Sql(file(), "PRAGMA application_id"), "0");
    Reports reports;
    {
        FingerprintCache cache(file(), reports.hook());
        EXPECT_TRUE(cache.usable());
        Fingerprints got;
        EXPECT_TRUE(cache.lookup(KeyFor(2), got));
        EXPECT_EQ(got, PrintsFor(2));
        EXPECT_EQ(cache.rowCount(), 3);
    }
    EXPECT_TRUE(reports.texts.isEmpty()) << reports.texts.join('\n').toStdString();
    EXPECT_EQ(Sql(file(), "PRAGMA application_id"), QByteArray::number(0x54574631));
}

TEST_F(CacheFolder, AnotherVersionsSchemaIsMadeAnewWithoutAReport)
{
    {
        FingerprintCache cache(file());
        cache.store(KeyFor(1), PrintsFor(1));
    }
    Sql(file(), "PRAGMA user_version = 99");
    Reports reports;
    FingerprintCache cache(file(), reports.hook());
    EXPECT_TRUE(cache.usable());
    EXPECT_TRUE(reports.texts.isEmpty());
    EXPECT_EQ(cache.rowCount(), 0);
    cache.store(KeyFor(2), PrintsFor(2));
    cache.commit();
    Fingerprints got;
    EXPECT_TRUE(cache.lookup(KeyFor(2), got));
    EXPECT_EQ(Sql(file(), "PRAGMA user_version"), "2");
}

TEST_F(CacheFolder, AFolderThatCannotBeWrittenGivesAnEmptyCacheAndOneReport)
{
    // Seam sets the cache's readOnly option and works everywhere; ReadOnlyMount makes the folder
    // really unwritable but needs the right to mount.
    enum class Way { Seam, ReadOnlyMount };
    for (Way way : {Way::Seam, Way::ReadOnlyMount}) {
        for (bool existing : {true, false}) {
            const char *label = way == Way::Seam ? "seam" : "read-only mount";
            SCOPED_TRACE(std::string(label) + (existing ? ", a cache there" : ", no cache yet"));
            const QString folder = QFileInfo(file()).absolutePath();
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            if (existing) {
                // Made while the folder can still be written. Key 1 is then on disk, and the
                // lookup below must miss it nevertheless, as the cache counts as empty.
                FingerprintCache cache(file());
                cache.store(KeyFor(1), PrintsFor(1));
            }
            // Declared before the cache under test, so the cache is destroyed first.
            Mounts mounts;
            FingerprintCache::Options o;
            if (way == Way::Seam) {
                o.readOnly = true;
            } else if (!mounts.readOnly(folder)) {
                std::cout << "[ note ] this process may not mount; the seam shows it\n";
                continue;
            }
            Reports reports;
            FingerprintCache cache(file(), reports.hook(), o);
            Fingerprints got;
            EXPECT_FALSE(cache.lookup(KeyFor(1), got));
            EXPECT_FALSE(cache.usable());
            for (int i = 2; i < 30; ++i)
                cache.store(KeyFor(quint64(i)), PrintsFor(i));
            cache.commit();
            EXPECT_FALSE(cache.lookup(KeyFor(2), got));
            EXPECT_FALSE(cache.clear());
            // Lookups, 28 stores, a commit and a refused clear have failed by now, and together
            // they may give one report, which names the file.
            ASSERT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
            EXPECT_TRUE(reports.texts[0].contains(file())) << reports.texts[0].toStdString();
        }
    }
}

TEST_F(CacheFolder, AFullDiskIsReportedOnceAndNothingMoreIsStored)
{
    const QString folder = QFileInfo(file()).absolutePath();
    QDir().mkpath(folder);
    Mounts mounts;
    // A file system of 96 KiB has room for a new, empty database but not for the 5000 rows stored
    // below.
    if (!mounts.tmpfs(folder, "96k")) {
        std::cout << "[ note ] this process may not mount a small file system; not shown here\n";
        GTEST_SKIP();
    }
    FingerprintCache::Options o;
    // Small batches make the cache write while the loop is still storing, so it meets the full
    // disk early and thousands of stores follow the failure.
    o.rowsPerTransaction = 50;
    Reports reports;
    {
        FingerprintCache cache(file(), reports.hook(), o);
        ASSERT_TRUE(cache.usable()) << cache.lastError().toStdString();
        for (int i = 1; i <= 5000; ++i)
            cache.store(KeyFor(quint64(i)), PrintsFor(i));
        cache.commit();
        EXPECT_FALSE(cache.usable());
        Fingerprints got;
        EXPECT_FALSE(cache.lookup(KeyFor(1), got));
    }
    // Checked after the cache is gone, so a second report made while closing would be counted as
    // well.
    ASSERT_EQ(reports.texts.size(), 1) << reports.texts.join('\n').toStdString();
    EXPECT_TRUE(reports.texts[0].contains("cannot grow")) << reports.texts[0].toStdString();
}

// Two programs storing into one cache at once: both finish, neither loses a row, the database
// is sound afterwards.
TEST_F(CacheFolder, TwoProgramsStoringAtOnceBothSucceedAndLeaveASoundDatabase)
{
    constexpr int Rows = 3000;
    { FingerprintCache make(file()); }
    // The database was made and closed just above, so the children neither race to create it nor
    // inherit an open SQLite connection, which must not be used across a fork. The pipe serves as
    // the starting signal.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The child first closes its own copy of the write end. If it kept it, the pipe would
        // never count as closed and the read below would wait forever.
        if (children[c] == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0) // both begin when the pipe closes
                ::_exit(2);
            FingerprintCache::Options o;
            o.rowsPerTransaction = 10;
            bool ok = true;
            {
                // The flag is read after this block, so a report made while closing counts too.
                // The child then leaves by _exit, which runs no destructors of the test; otherwise
                // it would remove the temporary folder that the other processes still use.
                FingerprintCache cache(file(), [&](const QString &) { ok = false; }, o);
                // The children store under inodes from 1000000 and from 2000000. The ranges do not
                // overlap, so a missing row is a lost one and not one replaced by the other child.
                const quint64 base = quint64(c + 1) * 1000000;
                for (int i = 0; i < Rows; ++i) {
                    cache.store(KeyFor(base + quint64(i)), PrintsFor(i));
                    Fingerprints got;
                    // Looks up the row stored just before, so reads are mixed with the writes.
                    // With ten rows to a batch it is sometimes pending and sometimes already in
                    // the database.
                    if (i > 0 && !cache.lookup(KeyFor(base + quint64(i - 1)), got))
                        ok = false;
                }
                ok = ok && cache.usable();
            }
            ::_exit(ok ? 0 : 1);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(Sql(file(), "PRAGMA integrity_check"), "ok");
    FingerprintCache cache(file());
    EXPECT_EQ(cache.rowCount(), 2 * Rows);
    Fingerprints got;
    // The last row of the first child, then the first row of the second.
    EXPECT_TRUE(cache.lookup(KeyFor(1000000 + Rows - 1), got));
    EXPECT_EQ(got, PrintsFor(Rows - 1));
    EXPECT_TRUE(cache.lookup(KeyFor(2000000), got));
    EXPECT_EQ(got, PrintsFor(0));
}

TEST_F(CacheFolder, RowsNotSeenForNinetyDaysArePrunedAndALookupCountsAsSeen)
{
    {
        FingerprintCache cache(file(), {}, At(T0));
        cache.store(KeyFor(1), PrintsFor(1)); // stored, never looked up again
        cache.store(KeyFor(2), PrintsFor(2)); // looked up 60 days later
    }
    {
        // Sixty days on. This lookup sets the time key 2 was last seen to day 60, while key 1
        // stays at day 0.
        FingerprintCache cache(file(), {}, At(T0 + 60 * Day));
        Fingerprints got;
        EXPECT_TRUE(cache.lookup(KeyFor(2), got));
        cache.store(KeyFor(3), PrintsFor(3)); // stored 60 days later
    }
    {
        // At 89 days key 1 is still within its time, so nothing has been pruned yet.
        FingerprintCache cache(file(), {}, At(T0 + 89 * Day));
        EXPECT_EQ(cache.rowCount(), 3);
    }
    // Seen set back, as by a run long ago: also a row of a run without a clock of its own.
    Sql(file(), QByteArray("UPDATE files SET seen = seen - " + QByteArray::number(Day) + " WHERE inode = 3").constData());
    // One second before day 150. Key 2 was seen on day 60, which is 90 days less a second ago, and
    // stays. Key 3 was set back to day 59, so it is past 90 days and goes, as does key 1 from day
    // 0.
    FingerprintCache cache(file(), {}, At(T0 + 150 * Day - 1));
    Fingerprints got;
    EXPECT_FALSE(cache.lookup(KeyFor(1), got));
    EXPECT_TRUE(cache.lookup(KeyFor(2), got));
    EXPECT_FALSE(cache.lookup(KeyFor(3), got));
    EXPECT_EQ(cache.rowCount(), 1);
}

TEST_F(CacheFolder, TheFileStaysUnderItsSizeByPruningTheRowsSeenLongestAgo)
{
    FingerprintCache::Options o;
    o.maxBytes = 256 * 1024;
    o.rowsPerTransaction = 100;
    constexpr int Rows = 4000; // far more than fit
    // The second run is two days later and uses inodes 4000 to 7999, so the rows of the first run
    // are the ones seen longest ago.
    for (int run = 0; run < 2; ++run) {
        o.now = T0 + run * Day * 2;
        FingerprintCache cache(file(), {}, o);
        ASSERT_TRUE(cache.usable());
        for (int i = 0; i < Rows; ++i) {
            cache.store(KeyFor(quint64(run * Rows + i)), PrintsFor(i));
            // Looks at the file eight times in each run, at rows 0, 500 and so on to 3500: the
            // limit has to hold while rows are being stored and not just at the end.
            if (i % 500 == 0) {
                EXPECT_LE(QFileInfo(file()).size(), o.maxBytes);
            }
        }
        cache.commit();
        EXPECT_LE(cache.databaseBytes(), o.maxBytes);
        EXPECT_LE(QFileInfo(file()).size(), o.maxBytes);
        EXPECT_TRUE(cache.usable());
        // Some rows must be left, or pruning would simply empty the cache, and fewer than 4000, or
        // nothing would have been pruned.
        EXPECT_GT(cache.rowCount(), 100);
        EXPECT_LT(cache.rowCount(), Rows);
        Fingerprints got;
        EXPECT_TRUE(cache.lookup(KeyFor(quint64(run * Rows + Rows - 1)), got)); // the newest
    }
    FingerprintCache cache(file(), {}, o);
    Fingerprints got;
    EXPECT_FALSE(cache.lookup(KeyFor(0), got)); // the first run's oldest
    // The number is the value of Rows. Inodes 0 to 3999 belong to the first run, and its rows had
    // to make way before the newer ones.
    EXPECT_EQ(Sql(file(), "SELECT count(*) FROM files WHERE inode < 4000"), "0");
    EXPECT_EQ(Sql(file(), "PRAGMA integrity_check"), "ok");
}

TEST_F(CacheFolder, AFileChangedInTheLastSecondsIsNotKept)
{
    FixtureTree tree("new.bin#100\n");
    FileKey key;
    ASSERT_TRUE(FileKeyOfPath(QFile::encodeName(tree.path("new.bin")), key));
    // The file's change time in whole seconds, the unit of the cache's clock.
    const qint64 changed = key.changedNs / 1000000000;
    struct
    {
        qint64 now;
        // A change in the same second or one second ago is too fresh; after three seconds the file
        // is kept. A file written twice within one step of the change time's clock would have the
        // same key with other contents.
        bool kept;
    } cases[] = {{changed, false}, {changed + 1, false}, {changed + 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now - changed);
        QFile::remove(file());
        FingerprintCache cache(file(), {}, At(c.now));
        cache.store(key, PrintsFor(1));
        Fingerprints got;
        // Asked without a commit: a file refused by store must not be found among the pending rows
        // either.
        EXPECT_EQ(cache.lookup(key, got), c.kept);
    }
}

ShortRecord Short(quint64 inode, qint64 modifiedNs, qint64 changedNs, std::initializer_list<std::pair<int, quint32>> values)
{
    ShortRecord r;
    r.inode = inode;
    r.modifiedNs = modifiedNs;
    r.changedNs = changedNs;
    for (const auto &[slot, value] : values)
        r.set(slot, value);
    return r;
}

bool SameRecord(const ShortRecord &a, const ShortRecord &b)
{
    return a.inode == b.inode && a.modifiedNs == b.modifiedNs && a.changedNs == b.changedNs && a.present == b.present
        && std::equal(a.value, a.value + ShortRecord::Slots, b.value);
}

// The records of each short-file row the cache holds, by run.
std::map<std::pair<quint64, qint64>, std::vector<ShortRecord>> ShortRows(FingerprintCache &cache,
                                                                         const std::vector<ShortRun> &runs)
{
    std::map<std::pair<quint64, qint64>, std::vector<ShortRecord>> rows;
    cache.lookupShortRuns(runs, [&](size_t i, const std::vector<ShortRecord> &records, qint64) {
        rows[{runs[i].device, runs[i].size}] = records;
    });
    return rows;
}

void ExpectRecords(const std::vector<ShortRecord> &got, const std::vector<ShortRecord> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(SameRecord(got[i], want[i])) << "record " << i << " (inode " << got[i].inode << ")";
}

// The short files of one size on one device share a row: each record comes back exactly as it
// was kept (any inode, times before 1970 or far apart, any slots), a later store replaces the
// records of its inodes and keeps the others, rows of other sizes and devices stay apart, and
// a record the cache may not trust is never kept.
TEST_F(CacheFolder, ShortRecordsOfOneSizeShareARowAndComeBackAsKept)
{
    const qint64 now = T0;
    const qint64 t = (now - 3600) * 1000000000LL;
    const std::vector<ShortRecord> first = {
        Short(1, t, t, {{0, 0xffffffffu}}),
        Short(2, -123456700, t + 5, {{1, 7}, {2, 8}}),
        Short(quint64(1) << 40, t - 100, t + 999999999999LL, {{0, 1}, {1, 2}, {2, 3}}),
    };
    const ShortRun run{77, 100};
    {
        FingerprintCache cache(file(), {}, At(now));
        cache.storeShortRun(run, first);
        cache.storeShortRun(ShortRun{77, 200}, {Short(1, t, t, {{0, 42}})});
        cache.storeShortRun(ShortRun{78, 100}, {Short(1, t, t, {{0, 43}})});
        // Not trusted, so not kept: changed in the last seconds, a time off the walk's steps,
        // an inode past what a row holds, nothing known.
        cache.storeShortRun(ShortRun{79, 100}, {Short(5, t, (now - 1) * 1000000000LL, {{0, 1}}),
                                                Short(6, t + 1, t, {{0, 1}}), Short(quint64(1) << 60, t, t, {{0, 1}}),
                                                Short(8, t, t, {})});
    }
    FingerprintCache cache(file(), {}, At(now));
    auto rows = ShortRows(cache, {ShortRun{77, 100}, ShortRun{77, 150}, ShortRun{77, 200}, ShortRun{78, 100},
                                  ShortRun{79, 100}});
    ASSERT_EQ(rows.size(), 3u);
    ExpectRecords(rows[{77, 100}], first);
    ExpectRecords(rows[{77, 200}], {Short(1, t, t, {{0, 42}})});
    ExpectRecords(rows[{78, 100}], {Short(1, t, t, {{0, 43}})});
    EXPECT_EQ(cache.shortRecordCount(), 5);

    // The file of inode 2 in another state, and a file more.
    const ShortRecord changed = Short(2, t + 100, t + 200, {{0, 9}});
    const ShortRecord more = Short(3, t, t, {{0, 10}});
    cache.storeShortRun(run, {changed, more});
    cache.commit();
    rows = ShortRows(cache, {run});
    ExpectRecords(rows[{77, 100}], {first[0], changed, more, first[2]});

    // A row that is not of this format is unknown, and is written anew by the next store.
    Sql(file(), "UPDATE runs SET records = x'01ff' WHERE size = 100 AND device = 77");
    EXPECT_TRUE(ShortRows(cache, {run}).empty());
    EXPECT_TRUE(cache.usable());
    cache.storeShortRun(run, {more});
    cache.commit();
    ExpectRecords(ShortRows(cache, {run}).at({77, 100}), {more});

    EXPECT_TRUE(cache.clear());
    EXPECT_TRUE(ShortRows(cache, {run}).empty());
    EXPECT_EQ(cache.shortRecordCount(), 0);
}

// A row of short files is written whole at each store: records not seen for ninety days go
// then, and a row not written for ninety days goes when the cache opens.
TEST_F(CacheFolder, ShortRecordsNotSeenForNinetyDaysArePruned)
{
    const qint64 t = (T0 - 3600) * 1000000000LL;
    const ShortRun run{77, 100}, other{77, 300};
    {
        FingerprintCache cache(file(), {}, At(T0));
        cache.storeShortRun(run, {Short(1, t, t, {{0, 1}})});
        cache.storeShortRun(other, {Short(1, t, t, {{0, 1}})});
    }
    {
        FingerprintCache cache(file(), {}, At(T0 + 60 * Day));
        cache.storeShortRun(run, {Short(2, t, t, {{0, 2}})});
    }
    {
        FingerprintCache cache(file(), {}, At(T0 + 89 * Day));
        auto rows = ShortRows(cache, {run, other});
        ExpectRecords(rows[{77, 100}], {Short(1, t, t, {{0, 1}}), Short(2, t, t, {{0, 2}})});
        EXPECT_EQ(rows.count({77, 300}), 1u);
        cache.storeShortRun(run, {Short(3, t, t, {{0, 3}})});
        cache.commit();
        EXPECT_EQ(ShortRows(cache, {run}).at({77, 100}).size(), 3u);
    }
    FingerprintCache cache(file(), {}, At(T0 + 100 * Day));
    cache.storeShortRun(run, {Short(4, t, t, {{0, 4}})});
    cache.commit();
    auto rows = ShortRows(cache, {run, other});
    ExpectRecords(rows[{77, 100}], {Short(2, t, t, {{0, 2}}), Short(3, t, t, {{0, 3}}), Short(4, t, t, {{0, 4}})});
    EXPECT_EQ(rows.count({77, 300}), 0u);
}

TEST_F(CacheFolder, ClearRemovesEveryRow)
{
    FingerprintCache cache(file());
    for (int i = 1; i <= 20; ++i)
        cache.store(KeyFor(quint64(i)), PrintsFor(i));
    cache.commit();
    // The twenty rows before are in the database and this one is with the cache, so clear has to
    // deal with both places.
    cache.store(KeyFor(21), PrintsFor(21)); // pending
    EXPECT_TRUE(cache.clear());
    Fingerprints got;
    EXPECT_FALSE(cache.lookup(KeyFor(1), got));
    EXPECT_FALSE(cache.lookup(KeyFor(21), got));
    EXPECT_EQ(cache.rowCount(), 0);
    // Clearing leaves the cache working, so a key that was just removed can be stored and found
    // again.
    cache.store(KeyFor(1), PrintsFor(1));
    EXPECT_TRUE(cache.lookup(KeyFor(1), got));
}

TEST(CacheControl, TheVariableTurnsTheCacheOffAndTheCacheLivesInTheCacheFolder)
{
    // An unset variable gives a null array and one set to nothing an empty one. The difference is
    // kept so that the environment can be put back as it was.
    const QByteArray saved = qgetenv("TWINFOLD_NO_CACHE");
    const struct
    {
        const char *value;
        bool enabled;
    } cases[] = {{nullptr, true}, {"", true}, {"0", true}, {"1", false}, {"yes", false}};
    // Unset, empty and "0" leave the cache on, while "1" and "yes" turn it off. The null in the
    // table stands for unset, as a null pointer cannot be given to qputenv.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            qputenv("TWINFOLD_NO_CACHE", c.value);
        else
            qunsetenv("TWINFOLD_NO_CACHE");
        EXPECT_EQ(FingerprintCache::enabled(), c.enabled);
    }
    if (saved.isNull())
        qunsetenv("TWINFOLD_NO_CACHE");
    else
        qputenv("TWINFOLD_NO_CACHE", saved);

    // Every test program has a cache folder of its own, never the user's.
    const QString home = QFile::decodeName(qgetenv("XDG_CACHE_HOME"));
    // Without this variable the default path would not lie in a folder set up for the test, so the
    // test stops before it opens a cache there.
    ASSERT_FALSE(home.isEmpty());
    EXPECT_TRUE(QDir(home).exists());
    EXPECT_NE(home, QDir::homePath() + QStringLiteral("/.cache"));
    EXPECT_EQ(FingerprintCache::defaultPath(), home + QStringLiteral("/twinfold/fingerprints.sqlite"));
    {
        // Made without a path, so it uses the default one. The block closes it before the test
        // looks for the file.
        FingerprintCache cache;
        EXPECT_TRUE(cache.usable());
    }
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/twinfold/fingerprints.sqlite")));
}

} // namespace
} // namespace tf

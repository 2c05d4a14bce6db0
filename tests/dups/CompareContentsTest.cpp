// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileChanges.h"

#include "dups/CompareContents.h"
#include "platform/FileAccess.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <xxhash.h>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>

using namespace tf;
using namespace tf::test;

namespace {

// A path in the tree as the file system's bytes.
QByteArray at(const FixtureTree &t, const QString &name)
{
    return QFile::encodeName(t.path(name));
}

// The listing can hold a descriptor of its own while it reads the folder, so the number means
// little by itself. Compare two counts taken the same way: what the listing adds is in both and
// cancels out.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

struct Case
{
    const char *name;
    QByteArray a, b;
    bool equal;
    int yields; // one before each block and one before equal contents are reported
};

// The comparisons run with the file functions of the pass's thread and with those made for
// other threads, with the same outcomes.
std::string AccessName(Access access)
{
    return access == Access::Pass ? "" : " (with the functions for other threads)";
}

} // namespace

TEST(CompareContents, ComparesBlockByBlockAndYieldsBeforeEachBlock)
{
    // The sizes sit on the edges of a 32768-byte block: exactly one block, one byte more, and
    // 70000 bytes, which is two full blocks and a third of 4464.
    const QByteArray block = FixtureTree::pattern(32768, 1);
    const QByteArray longer = FixtureTree::pattern(32769, 2);
    QByteArray lastDiffers = FixtureTree::pattern(70000, 3);
    QByteArray lastDiffers2 = lastDiffers;
    // Flipping one bit makes the byte surely different and keeps the length. Offset 69999 lies in
    // the third block, so a comparison that stops early, or skips the short last block, would
    // report these files as equal.
    lastDiffers2[69999] = char(lastDiffers2[69999] ^ 1);
    // Equal files yield once per block and once more at the end: 32769 bytes give 2 + 1 = 3, and
    // empty files 0 + 1 = 1. Unequal files lack that last yield, so a difference in the third
    // block also gives 3. Different lengths give 0, because no block is read at all.
    const Case cases[] = {
        {"empty files", {}, {}, true, 1},
        {"one full block", block, block, true, 2},
        {"a block and one byte", longer, longer, true, 3},
        {"last byte differs: every block read", lastDiffers, lastDiffers2, false, 3},
        {"first block differs", block, FixtureTree::pattern(32768, 9), false, 1},
        {"lengths differ", block, block + "x", false, 0},
        {"one byte", "a", "a", true, 2},
    };
    for (const Case &c : cases) {
        FixtureTree t;
        t.write(QStringLiteral("a"), c.a);
        t.write(QStringLiteral("b"), c.b);
        int yields = 0;
        EXPECT_EQ(CompareContents(at(t, QStringLiteral("a")), at(t, QStringLiteral("b")), [&] { ++yields; }),
                  c.equal) << c.name;
        EXPECT_EQ(yields, c.yields) << c.name;
    }
}

TEST(CompareContents, FailuresCountAsDifferentAndLeaveNoHandleOpen)
{
    FixtureTree t(QStringLiteral("a#5000\nb#5000\nc#5000"));
    const QByteArray a = at(t, QStringLiteral("a")), b = at(t, QStringLiteral("b")), c = at(t, QStringLiteral("c"));
    // The count is taken after the tree is written and before the first comparison, so a
    // difference at the end can come only from the comparisons between.
    const int before = openDescriptors();
    // An empty callback is allowed here. This result also shows that a and b are equal, so when
    // opening b is made to fail further down, the false there can come only from that failure.
    EXPECT_TRUE(CompareContents(a, b, {}));
    EXPECT_TRUE(CompareContents(a, a, {})) << "two names for the same file";
    // The missing file is tried on both sides, since the handle of the file that did open has to
    // be closed whichever of the two fails.
    EXPECT_FALSE(CompareContents(a, at(t, QStringLiteral("missing")), {}));
    EXPECT_FALSE(CompareContents(at(t, QStringLiteral("missing")), a, {}));
    EXPECT_FALSE(CompareContents(a, QFile::encodeName(t.root()), {})) << "a folder is no file";
    FileFaults::failRead(c);
    EXPECT_FALSE(CompareContents(a, c, {}));
    EXPECT_FALSE(CompareContents(c, a, {}));
    FileFaults::clear();
    FileFaults::failOpen(b);
    EXPECT_FALSE(CompareContents(a, b, {}));
    FileFaults::clear();
    EXPECT_EQ(openDescriptors(), before);
}

TEST(CompareContents, AFileThatChangesDuringTheComparisonMakesItUnequal)
{
    // The second file changes at the last yield, after every block has been read and compared;
    // the sizes take one block, two blocks, and a block and one byte.
    for (Access access : {Access::Pass, Access::Concurrent}) {
        for (qint64 size : {qint64(100), 2 * CompareBlockSize, CompareBlockSize + 1}) {
            for (Change change : {Change::None, Change::Grow, Change::Overwrite, Change::Replace}) {
                SCOPED_TRACE(std::string(ChangeName(change)) + ", " + std::to_string(size) + " bytes" + AccessName(access));
                const QByteArray bytes = FixtureTree::pattern(size, 4);
                // Each round needs its own tree, because the change made to b would otherwise
                // carry over into the next round.
                FixtureTree t;
                t.write(QStringLiteral("a"), bytes);
                t.write(QStringLiteral("b"), bytes);
                const QByteArray a = at(t, QStringLiteral("a")), b = at(t, QStringLiteral("b"));
                // Division rounded up: 100 bytes give 1 block, two full blocks give 2, and a block
                // and one byte also give 2.
                const int blocks = int((size + CompareBlockSize - 1) / CompareBlockSize);
                int yields = 0;
                const Comparison c = CompareContents(MeasuredFile{a}, MeasuredFile{b}, [&] {
                    // Yield number blocks + 1 is the one before equal contents are reported. By
                    // then the bytes have all matched, so only a check of the file made after this
                    // yield can notice the change.
                    if (++yields == blocks + 1)
                        ApplyChange(b, change, bytes);
                }, access);
                EXPECT_EQ(c.equal, change == Change::None);
                // The first file is never touched, so it must stay Fine even when the pair is
                // unequal; the blame belongs to the second file alone.
                EXPECT_EQ(c.first.fate, FileFate::Fine);
                EXPECT_EQ(c.second.fate, change == Change::None ? FileFate::Fine : FileFate::Changed);
            }
        }
    }
}

TEST(CompareContents, FilesAreHeldToTheirMeasurementAndTheOutcomeNamesTheFileAtFault)
{
    FixtureTree t(QStringLiteral("a#5000\nb#5000"));
    const QByteArray a = at(t, QStringLiteral("a")), b = at(t, QStringLiteral("b"));
    // The facts are read through an open handle of the untouched b. They are the base for the
    // altered copies below, each of which departs from them in a single field, so that a failing
    // case points to one check.
    FileFacts facts;
    const FileHandle h = OpenForRead(b);
    ASSERT_NE(h, InvalidHandle);
    facts.size = FileSizeOf(h);
    LastWriteTimeOfHandle(h, facts.time);
    FileIdOf(h, facts.id);
    CloseFileHandle(h);
    FileFacts longer = facts, older = facts, other = facts, unknownId = facts;
    longer.size += 1;
    older.time -= 10000000;
    other.id.inode += 1;
    // A default FileId stands for an identity that is not known. The comparison must then skip
    // that check and still hold the file to its size and time.
    unknownId.id = FileId();
    const QByteArray missing = at(t, QStringLiteral("missing"));

    struct Case
    {
        const char *name;
        QByteArray second;
        // Points at the local facts above, which have to outlive the comparisons. The first file
        // is passed without a measurement.
        const FileFacts *measured;
        bool equal;
        FileOutcome outcome;
    };
    // A measured file that is missing or has become a folder counts as Changed with error 0, not
    // as Unreadable with an error code: it was there when it was measured, so its absence is
    // itself a change.
    const Case cases[] = {
        {"as measured", b, &facts, true, {FileFate::Fine, 0}},
        {"an unknown identity is not checked", b, &unknownId, true, {FileFate::Fine, 0}},
        {"another length", b, &longer, false, {FileFate::Changed, 0}},
        {"another time", b, &older, false, {FileFate::Changed, 0}},
        {"another identity", b, &other, false, {FileFate::Changed, 0}},
        {"gone", missing, &facts, false, {FileFate::Changed, 0}},
        {"a folder now", QFile::encodeName(t.root()), &facts, false, {FileFate::Changed, 0}},
    };
    for (Access access : {Access::Pass, Access::Concurrent}) {
        for (const Case &c : cases) {
            int yields = 0;
            const Comparison r = CompareContents(MeasuredFile{a}, MeasuredFile{c.second, c.measured}, [&] { ++yields; }, access);
            EXPECT_EQ(r.equal, c.equal) << c.name << AccessName(access);
            EXPECT_EQ(r.first.fate, FileFate::Fine) << c.name << AccessName(access);
            EXPECT_EQ(r.second.fate, c.outcome.fate) << c.name << AccessName(access);
            EXPECT_EQ(r.second.error, c.outcome.error) << c.name << AccessName(access);
            if (!c.equal) {
                EXPECT_EQ(yields, 0) << c.name << ": told at open, before any block";
            }
        }

        // Files that cannot be opened or read are unreadable, with the reason.
        FileFaults::failOpen(b);
        // Here b is the first file and below it is the second, so the fault has to be reported on
        // the side where the file was passed. Without a measurement, a failed open is Unreadable
        // and carries the error.
        Comparison r = CompareContents(MeasuredFile{b}, MeasuredFile{a}, {}, access);
        EXPECT_EQ(r.first.fate, FileFate::Unreadable);
        EXPECT_EQ(r.first.error, EACCES);
        EXPECT_EQ(r.second.fate, FileFate::Fine);
        FileFaults::clear();
        FileFaults::failRead(b);
        r = CompareContents(MeasuredFile{a}, MeasuredFile{b}, {}, access);
        EXPECT_EQ(r.second.fate, FileFate::Unreadable);
        EXPECT_EQ(r.second.error, EIO);
        FileFaults::clear();
    }
}

TEST(CompareContents, ConfirmingBytesReadEarlierReadsTheFileAfresh)
{
    const QByteArray bytes = FixtureTree::pattern(300, 6);
    for (Access access : {Access::Pass, Access::Concurrent}) {
        for (Change change : {Change::None, Change::Grow, Change::Overwrite, Change::Replace}) {
            SCOPED_TRACE(std::string(ChangeName(change)) + AccessName(access));
            FixtureTree t;
            t.write(QStringLiteral("a"), bytes);
            const QByteArray a = at(t, QStringLiteral("a"));
            // The facts are taken before the hook below is set, so they describe the file as it
            // was before the change.
            FileFacts facts;
            const FileHandle h = OpenForRead(a);
            facts.size = FileSizeOf(h);
            LastWriteTimeOfHandle(h, facts.time);
            FileIdOf(h, facts.id);
            CloseFileHandle(h);
            // The change comes right after the file is opened again to be confirmed.
            FileFaults::onOpen([&](const QByteArray &) { ApplyChange(a, change, bytes); });
            EXPECT_EQ(ConfirmContents(MeasuredFile{a, &facts}, bytes, access).fate,
                      change == Change::None ? FileFate::Fine : FileFate::Changed);
            // The hook holds references to variables of this round, so it must be removed before
            // they go out of scope.
            FileFaults::clear();
        }
    }
    FixtureTree t;
    t.write(QStringLiteral("a"), bytes);
    QByteArray other = bytes;
    // The same length with one bit changed in the last byte, and no measurement passed: only
    // comparing the bytes can tell this one apart, and it still counts as Changed.
    other[299] = char(other[299] ^ 1);
    EXPECT_EQ(ConfirmContents(MeasuredFile{at(t, QStringLiteral("a"))}, bytes).fate, FileFate::Fine);
    EXPECT_EQ(ConfirmContents(MeasuredFile{at(t, QStringLiteral("a"))}, other).fate, FileFate::Changed);
}

// One file compared with many reads the first file once for all of them, and each result is
// what a comparison of that pair gives: equal or not, which file is at fault, where two files
// that read fine parted (the block and its hashes) and, asked to, each whole file's hash when
// both were read to their end. More others than are held open at once are compared in turns.
TEST(CompareContents, OneFileComparedWithManyIsReadOnceAndEachPairComesOutAsAlone)
{
    // Four blocks, the last only 100 bytes long, so that a parting in a short block is covered
    // too.
    const qint64 size = 3 * CompareBlockSize + 100;
    const QByteArray bytes = FixtureTree::pattern(size, 7);
    auto differingAt = [&](qint64 at) {
        QByteArray b = bytes;
        b[at] = char(b[at] ^ 1);
        return b;
    };
    // The expected hashes are computed directly with xxhash, low half first, independently of the
    // code under test.
    auto hashOf = [](QByteArrayView b) {
        const XXH128_hash_t h = XXH3_128bits(b.data(), size_t(b.size()));
        return ContentHash{h.low64, h.high64};
    };
    FixtureTree t;
    t.write(QStringLiteral("first"), bytes);
    struct Other
    {
        const char *name;
        QByteArray bytes;
        // The offset where the differing block starts, not that of the differing byte: a change at
        // CompareBlockSize + 5 gives CompareBlockSize, and one in the last byte gives 3 *
        // CompareBlockSize.
        qint64 partedAt; // -1: no parting
    };
    // The order matters: the checks below refer to index 3 (differs in its last byte) and index 5
    // (unreadable). The longer file and the unreadable one have no parting, since no block of
    // theirs is found to differ.
    const Other others[] = {
        {"a copy", bytes, -1},
        {"differs in the second block", differingAt(CompareBlockSize + 5), CompareBlockSize},
        {"another copy", bytes, -1},
        {"differs in its last byte", differingAt(size - 1), 3 * CompareBlockSize},
        {"longer", bytes + "x", -1},
        {"unreadable", bytes, -1},
        {"differs in the first byte", differingAt(0), 0},
    };
    std::vector<MeasuredFile> files;
    for (const Other &o : others) {
        t.write(QString::fromLatin1(o.name), o.bytes);
        files.push_back(MeasuredFile{at(t, QString::fromLatin1(o.name))});
    }
    const QByteArray first = at(t, QStringLiteral("first"));
    for (Access access : {Access::Pass, Access::Concurrent}) {
        for (CompareHashing hashing : {CompareHashing::Parting, CompareHashing::Whole}) {
            SCOPED_TRACE(std::string(hashing == CompareHashing::Whole ? "whole" : "parting") + AccessName(access));
            // Set again in each round, because the clear at the end of the round removes it.
            FileFaults::failRead(files[5].path);
            qint64 firstRead = 0;
            // Counts only the bytes read from the first file. The hook is taken off again before
            // the single comparisons, which read that file too and would spoil the count.
            FileFaults::onRead([&](const QByteArray &path, qint64 n) {
                if (path == first)
                    firstRead += n;
            });
            const std::vector<Comparison> many = CompareMany(MeasuredFile{first}, files, {}, access, nullptr, hashing);
            FileFaults::onRead({});
            // A total equal to the size means one pass over the first file, however many others
            // there are. The count is checked only with the functions of the pass's thread.
            if (access == Access::Pass)
                EXPECT_EQ(firstRead, size);
            ASSERT_EQ(many.size(), files.size());
            for (size_t i = 0; i < files.size(); ++i) {
                SCOPED_TRACE(others[i].name);
                const Comparison alone = CompareContents(MeasuredFile{first}, files[i], {}, access, nullptr, hashing);
                const Comparison &c = many[i];
                EXPECT_EQ(c.equal, alone.equal);
                EXPECT_EQ(c.first.fate, alone.first.fate);
                EXPECT_EQ(c.second.fate, alone.second.fate);
                EXPECT_EQ(c.second.error, alone.second.error);
                EXPECT_EQ(c.partedAt, others[i].partedAt);
                EXPECT_EQ(alone.partedAt, others[i].partedAt);
                if (c.partedAt >= 0) {
                    // A full block, or what is left of the file: for a parting at 3 *
                    // CompareBlockSize that is 100 bytes.
                    const qint64 n = qMin(CompareBlockSize, size - c.partedAt);
                    EXPECT_EQ(c.partedLength, n);
                    EXPECT_EQ(c.partedFirst, hashOf(QByteArrayView(bytes).sliced(c.partedAt, n)));
                    EXPECT_EQ(c.partedSecond, hashOf(QByteArrayView(others[i].bytes).sliced(c.partedAt, n)));
                }
                // Read whole: the copies, and the file that differs in its last block.
                const bool whole = hashing == CompareHashing::Whole && (c.equal || i == 3);
                // A file that parts in an earlier block is not read to its end, so it has no whole
                // hash even when one was asked for.
                EXPECT_EQ(c.wholeHashed, whole);
                EXPECT_EQ(alone.wholeHashed, whole);
                if (whole) {
                    EXPECT_EQ(c.wholeFirst, hashOf(bytes));
                    EXPECT_EQ(c.wholeSecond, hashOf(others[i].bytes));
                }
            }
            FileFaults::clear();
        }
    }
    // More than are open at once: every result the same.
    std::vector<MeasuredFile> many(CompareOpenAtOnce() + 3, files[0]);
    // The one file that differs comes last, beyond the number held open at once, so a result lost
    // or put in the wrong place between turns would show.
    many.back() = files[1];
    const std::vector<Comparison> results = CompareMany(MeasuredFile{first}, many, {});
    // Leaves out the last entry, which is checked by itself below.
    for (size_t i = 0; i + 1 < many.size(); ++i)
        EXPECT_TRUE(results[i].equal) << i;
    EXPECT_FALSE(results.back().equal);
    EXPECT_EQ(results.back().partedAt, CompareBlockSize);
}

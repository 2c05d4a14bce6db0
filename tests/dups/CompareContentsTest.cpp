// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileChanges.h"

#include "dups/CompareContents.h"
#include "platform/FileAccess.h"
#include "support/FixtureTree.h"

#include <QDir>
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

// Counts the entries of /proc/self/fd, where Linux lists the descriptors the process holds. The
// figure takes in whatever else is open, so only the difference between two calls means anything.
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
    const QByteArray block = FixtureTree::pattern(32768, 1);
    const QByteArray longer = FixtureTree::pattern(32769, 2);
    // 70000 bytes make two blocks of 32768 and one of 4464, so a change in byte 69999 shows up
    // only in the third block.
    QByteArray lastDiffers = FixtureTree::pattern(70000, 3);
    QByteArray lastDiffers2 = lastDiffers;
    lastDiffers2[69999] = char(lastDiffers2[69999] ^ 1);
    // Equal files yield once per block and once more at the end: 32769 bytes are two blocks, so 3.
    // Unequal ones stop at the block that differs, without the last yield, and files of different
    // lengths stop before any block, so 0.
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
    // Taken before the first comparison and checked again after the last, so a handle left open on
    // any of the paths between, failed or not, shows as a higher count.
    const int before = openDescriptors();
    // An empty callback is accepted. This check also shows that a and b are equal, so the later
    // false for the same pair comes from the fault set on b and not from the contents.
    EXPECT_TRUE(CompareContents(a, b, {}));
    EXPECT_TRUE(CompareContents(a, a, {})) << "two names for the same file";
    EXPECT_FALSE(CompareContents(a, at(t, QStringLiteral("missing")), {}));
    EXPECT_FALSE(CompareContents(at(t, QStringLiteral("missing")), a, {}));
    EXPECT_FALSE(CompareContents(a, QFile::encodeName(t.root()), {})) << "a folder is no file";
    // The fault stays set for both calls, which put the failing file second and then first; the
    // result must not depend on the side.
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
                FixtureTree t;
                t.write(QStringLiteral("a"), bytes);
                t.write(QStringLiteral("b"), bytes);
                const QByteArray a = at(t, QStringLiteral("a")), b = at(t, QStringLiteral("b"));
                // Division rounded up: CompareBlockSize + 1 bytes give 2 blocks, exactly 2 *
                // CompareBlockSize also give 2.
                const int blocks = int((size + CompareBlockSize - 1) / CompareBlockSize);
                int yields = 0;
                // Neither file comes with a measurement, so the change has to be noticed against
                // what the comparison itself found out about the file earlier.
                const Comparison c = CompareContents(MeasuredFile{a}, MeasuredFile{b}, [&] {
                    // Yield number blocks + 1 is the one before equal contents are reported. For
                    // 100 bytes that is the second yield, when the only block has already matched,
                    // so comparing bytes alone would call the files equal.
                    if (++yields == blocks + 1)
                        ApplyChange(b, change, bytes);
                }, access);
                EXPECT_EQ(c.equal, change == Change::None);
                // Only the second file is altered, so the first must keep its good outcome
                // although the pair is unequal.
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
    FileFacts facts;
    const FileHandle h = OpenForRead(b);
    ASSERT_NE(h, InvalidHandle);
    // The facts are read through an open handle on b and describe it as it stands. Nothing below
    // alters the file, so they hold for both rounds of the access loop.
    facts.size = FileSizeOf(h);
    LastWriteTimeOfHandle(h, facts.time);
    FileIdOf(h, facts.id);
    CloseFileHandle(h);
    // Each copy departs from the true facts in one field only, so a row that fails points to the
    // check of that field. The table keeps pointers to these locals, which must outlive the loop.
    FileFacts longer = facts, older = facts, other = facts, unknownId = facts;
    longer.size += 1;
    older.time -= 10000000;
    other.id.inode += 1;
    unknownId.id = FileId();
    const QByteArray missing = at(t, QStringLiteral("missing"));

    struct Case
    {
        const char *name;
        QByteArray second;
        const FileFacts *measured;
        bool equal;
        FileOutcome outcome;
    };
    // A measured file that is missing or has become a folder counts as Changed with error 0.
    // Unreadable, with an error number, is kept for a file that is there but refuses to be opened
    // or read.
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
        Comparison r = CompareContents(MeasuredFile{b}, MeasuredFile{a}, {}, access);
        EXPECT_EQ(r.first.fate, FileFate::Unreadable);
        EXPECT_EQ(r.first.error, EACCES);
        EXPECT_EQ(r.second.fate, FileFate::Fine);
        // Without this the refused open would still be in force, and the next comparison would
        // report EACCES before it could reach the read fault and its EIO.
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
            // A new tree for each case, since the change alters the file and would spoil the next
            // measurement.
            FixtureTree t;
            t.write(QStringLiteral("a"), bytes);
            const QByteArray a = at(t, QStringLiteral("a"));
            FileFacts facts;
            // Measured before the hook is set, so the facts describe the file as it was before the
            // change.
            const FileHandle h = OpenForRead(a);
            facts.size = FileSizeOf(h);
            LastWriteTimeOfHandle(h, facts.time);
            FileIdOf(h, facts.id);
            CloseFileHandle(h);
            // The change comes right after the file is opened again to be confirmed.
            FileFaults::onOpen([&](const QByteArray &) { ApplyChange(a, change, bytes); });
            EXPECT_EQ(ConfirmContents(MeasuredFile{a, &facts}, bytes, access).fate,
                      change == Change::None ? FileFate::Fine : FileFate::Changed);
            // The hook holds references to a and change, which end with this pass of the loop, so
            // it must be removed here.
            FileFaults::clear();
        }
    }
    FixtureTree t;
    t.write(QStringLiteral("a"), bytes);
    QByteArray other = bytes;
    // Only the last of the 300 bytes differs, so the confirmation has to compare right to the end.
    other[299] = char(other[299] ^ 1);
    EXPECT_EQ(ConfirmContents(MeasuredFile{at(t, QStringLiteral("a"))}, bytes).fate, FileFate::Fine);
    // The file itself was not touched here: Changed also means that its contents are not the bytes
    // handed in, even with no measurement to hold it to.
    EXPECT_EQ(ConfirmContents(MeasuredFile{at(t, QStringLiteral("a"))}, other).fate, FileFate::Changed);
}

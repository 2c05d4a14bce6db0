// SPDX-License-Identifier: GPL-3.0-or-later
// How list lines name paths, and how a list file reaches the disk.
#include "platform/ListFileWriter.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace tf;
using tf::test::FixtureTree;

namespace {

// Checks two halves of list writing: how a path becomes a field of a list line and is read back,
// and how a whole text replaces, or fails to replace, what a name stands for. The path tests share
// one table of paths and expected fields, which is compared directly, decoded again and also given
// to bash. The writing tests work in a temporary folder of their own, mostly writing a good list
// first and then checking result, content and folder listing after a second attempt. Failures come
// from ListFileFaults, whose setting outlives a call and has to be cleared, or from a really full
// file system.
struct PathCase
{
    const char *what;
    QByteArray path;
    QByteArray field; // how the path is written in a list line
};

std::vector<PathCase> pathCases()
{
    return {
        {"plain", "/home/ann/report.txt", "/home/ann/report.txt"},
        {"spaces", "/home/ann/my files/a b.txt", "/home/ann/my files/a b.txt"},
        {"not UTF-8", "/data/caf\xe9.txt", "/data/caf\xe9.txt"},
        {"backslash", "/data/a\\b", "/data/a\\b"},
        {"quote", "/data/it's", "/data/it's"},
        {"dollar", "/data/$x and $'", "/data/$x and $'"},
        {"CR LF TAB", "/tmp/a\r\n\t/x", "$'/tmp/a\\r\\n\\t/x'"},
        {"forged member", "/a\r\n\ttmp/x/victim", "$'/a\\r\\n\\ttmp/x/victim'"},
        {"DEL", "/tmp/a\x7f", "$'/tmp/a\\x7F'"},
        {"control before a hex digit", "/t\x01" "A\x1b" "f", "$'/t\\x01A\\x1Bf'"},
        {"backslash and quote with a control byte", "/t\\'\n", "$'/t\\\\\\'\\n'"},
        {"not UTF-8 with a control byte", "/caf\xe9\n", "$'/caf\xe9\\n'"},
        {"begins with $'", "$'x'", "$'$\\'x\\''"},
        {"is $'", "$'", "$'$\\''"},
    };
}

// The marker keeps a file that cannot be opened from passing as an empty one.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Hidden and System are needed for a strict check: without them a leftover dot file, a pipe or a
// broken link would not be listed, and the "nothing beside" expectations would pass wrongly.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class ListFileWriting : public ::testing::Test
{
protected:
    // Runs even when an ASSERT ends a test early, so a write limit set there cannot make the next
    // test fail.
    void TearDown() override { ListFileFaults::clear(); }
    QTemporaryDir dir;
    QString at(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

} // namespace

TEST(ListPath, TableOfPathsIsWrittenAsExpectedAndReadsBackToTheExactBytes)
{
    for (const PathCase &c : pathCases()) {
        SCOPED_TRACE(c.what);
        const QByteArray field = ListPathField(c.path);
        EXPECT_EQ(field, c.field);
        bool ok = false;
        EXPECT_EQ(UnquoteListPath(field, &ok), c.path);
        EXPECT_TRUE(ok);
        // A field equal to its path is written plain; only the quoted form is checked here. The
        // cast is needed where char is signed: 0xE9 would be negative there and count as below
        // 0x20.
        if (field != c.path) {
            for (const char ch : field)
                EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7f) << "raw control byte in " << field.constData();
        }
    }
}

TEST(ListPath, TheShellReadsTheQuotedFormToTheSameBytes)
{
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        GTEST_SKIP() << "no bash here";
    for (const PathCase &c : pathCases()) {
        if (c.field == c.path)
            continue; // a plain field is the path itself, not shell text
        SCOPED_TRACE(c.what);
        // The field is pasted into a script as it stands; the script goes in as bytes.
        QProcess p;
        p.setProgram(bash);
        p.start();
        // The path is an argument of %s, not the format, so its own backslashes and percent signs
        // are printed untouched. No newline is added to the output, which allows an exact
        // comparison.
        p.write("printf %s " + c.field + "\n");
        // End of input is what makes bash leave; with the channel open the wait below would run
        // into its ten seconds.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.readAllStandardOutput(), c.path);
    }
}

TEST(ListPath, LineOfAPathWithControlBytesIsOneLineWithoutRawControlBytes)
{
    QByteArray body;
    AppendListPath(body, "\t", "/a\r\n\ttmp/x/victim");
    AppendListPath(body, "\t", "/b/plain name");
    EXPECT_EQ(body, QByteArray("\t$'/a\\r\\n\\ttmp/x/victim'\r\n\t/b/plain name\r\n"));
    const QList<QByteArray> lines = body.split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and what follows the last line end
    for (qsizetype k = 0; k < 2; ++k) {
        ASSERT_TRUE(lines[k].startsWith('\t') && lines[k].endsWith('\r'));
        // Drops the leading tab and the trailing CR, two bytes in all. A tab or CR still found
        // inside would have come from the path itself.
        const QByteArray field = lines[k].mid(1, lines[k].size() - 2);
        EXPECT_FALSE(field.contains('\t') || field.contains('\r'));
    }
    bool ok = false;
    EXPECT_EQ(UnquoteListPath(lines[0].mid(1, lines[0].size() - 2), &ok), QByteArray("/a\r\n\ttmp/x/victim"));
    EXPECT_TRUE(ok);
}

TEST(ListPath, FieldsNoPathGivesAreReportedAndOtherShellEscapesAreRead)
{
    struct Bad
    {
        QByteArray field;
        QByteArray reading;
    };
    // Each bad field still gives a best reading beside the false flag: a missing end quote is
    // tolerated, the unknown \q is dropped whole, text after the closing quote is ignored, and
    // \x00 adds nothing, since a path cannot hold a zero byte. A raw tab is kept but reported,
    // quoted or not.
    for (const Bad &b : std::vector<Bad>{{"$'abc", "abc"},
                                         {"$'a\\qb'", "ab"},
                                         {"$'a'b", "a"},
                                         {"$'a\\", "a"},
                                         {"$'a\\x00'", "a"},
                                         {"$'a\tb'", "a\tb"},
                                         {"/plain\twith a tab", "/plain\twith a tab"}}) {
        SCOPED_TRACE(b.field.constData());
        // Starts as true so that only a call that really clears it can pass.
        bool ok = true;
        EXPECT_EQ(UnquoteListPath(b.field, &ok), b.reading);
        EXPECT_FALSE(ok);
    }
    bool ok = false;
    // Escapes the table of paths does not expect from the writer are still read, among them \x1
    // with a single hex digit.
    EXPECT_EQ(UnquoteListPath("$'\\a\\b\\e\\E\\f\\v\\\"\\?\\x1\\x7f'", &ok), QByteArray("\a\b\x1b\x1b\f\v\"?\x01\x7f"));
    EXPECT_TRUE(ok);
    // A dollar sign without a quote after it opens nothing, so the field is plain.
    EXPECT_EQ(UnquoteListPath("$x", &ok), QByteArray("$x"));
    EXPECT_TRUE(ok);
}

TEST_F(ListFileWriting, ReplacesARegularFileKeepingItsModeAndLeavesNothingBeside)
{
    const QString list = at("list.txt");
    ASSERT_EQ(WriteListFile(list, "old list\r\n"), ListFileResult::Written);
    // 0640 differs from the 0644 a new file gets under umask 022, so a replacement that took the
    // default mode would show.
    ASSERT_EQ(::chmod(QFile::encodeName(list).constData(), 0640), 0);
    EXPECT_EQ(WriteListFile(list, "new list\r\n"), ListFileResult::Written);
    EXPECT_EQ(readAll(list), QByteArray("new list\r\n"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.txt")});
}

TEST_F(ListFileWriting, NewFileGetsTheUsualModeAndAFolderThatIsNotThereIsNotCreated)
{
    // The umask belongs to the whole process. Setting it to 022 makes the expected mode certain
    // (0666 without 022 is 0644), and the old one is put back before the remaining checks.
    const mode_t mask = ::umask(022);
    const QString list = at("new.txt");
    EXPECT_EQ(WriteListFile(list, "x\r\n"), ListFileResult::Written);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::umask(mask);
    EXPECT_EQ(WriteListFile(at("missing/new.txt"), "x\r\n"), ListFileResult::NotCreated);
    EXPECT_EQ(WriteListFile(QString(), "x\r\n"), ListFileResult::NotCreated);
}

TEST_F(ListFileWriting, FailedWriteLeavesThePreviousListAndNoHalfList)
{
    const QString list = at("list.txt");
    ASSERT_EQ(WriteListFile(list, "good list\r\n"), ListFileResult::Written);
    // The limit counts bytes and is far below the length of the text, so the write breaks off
    // part-way.
    ListFileFaults::failWritesAfter(5);
    EXPECT_EQ(WriteListFile(list, "a longer list that does not fit\r\n"), ListFileResult::NotWritten);
    EXPECT_EQ(readAll(list), QByteArray("good list\r\n"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.txt")});

    // A new name that cannot be written whole is not left behind at all.
    ListFileFaults::failWritesAfter(0);
    EXPECT_EQ(WriteListFile(at("other.txt"), "text\r\n"), ListFileResult::NotWritten);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.txt")});
}

TEST_F(ListFileWriting, TextMadeAsItIsWrittenIsPutInPlaceOnlyWhenWhole)
{
    const QString list = at("list.txt");
    // A producer hands its text to the sink piece by piece and passes a refusal on by returning
    // false, which tells WriteListFile to give up.
    const auto pieces = [](const ListFileSink &sink) {
        for (const char *piece : {"first\r\n", "second\r\n", "third\r\n"})
            if (!sink(piece))
                return false;
        return true;
    };
    ASSERT_EQ(WriteListFile(list, pieces), ListFileResult::Written);
    EXPECT_EQ(readAll(list), QByteArray("first\r\nsecond\r\nthird\r\n"));

    // A producer that gives up, or a write that fails half-way, leaves the list as it was.
    EXPECT_EQ(WriteListFile(list, [](const ListFileSink &sink) { return sink("half") && false; }),
              ListFileResult::NotWritten);
    ListFileFaults::failWritesAfter(8);
    int piecesRefused = 0;
    EXPECT_EQ(WriteListFile(list,
                            [&](const ListFileSink &sink) {
                                // This producer ignores refusals and reports success, and the
                                // result must still be NotWritten: the writer has to remember the
                                // failure itself. With 8 bytes allowed, the first piece of 10
                                // already fails, and the two after it must be refused as well,
                                // which makes three.
                                for (int i = 0; i < 3; ++i)
                                    piecesRefused += sink("0123456789") ? 0 : 1;
                                return true;
                            }),
              ListFileResult::NotWritten);
    ListFileFaults::clear();
    EXPECT_EQ(piecesRefused, 3);
    EXPECT_EQ(readAll(list), QByteArray("first\r\nsecond\r\nthird\r\n"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("list.txt")});
}

TEST_F(ListFileWriting, FullDiskLeavesThePreviousListIntact)
{
    const QByteArray mountPoint = QFile::encodeName(at("small"));
    ASSERT_EQ(::mkdir(mountPoint.constData(), 0755), 0);
    // Mounting needs rights the test process may lack; the case is then skipped, not failed.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    struct Unmount
    {
        QByteArray at;
        // Runs on an early return too, and before the fixture's temporary folder is removed, which
        // could not succeed with a file system still mounted inside.
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};

    const QString list = QFile::decodeName(mountPoint) + QStringLiteral("/duplicates.txt");
    const QByteArray good = "Twinfold - List Of Duplicate Files (2)\r\n\r\n\t/a\r\n\t/b\r\n";
    ASSERT_EQ(WriteListFile(list, good), ListFileResult::Written);
    // 1 << 20 bytes is 1 MiB, sixteen times the 64 KiB mounted, so the disk itself refuses the
    // text without the fault seam.
    EXPECT_EQ(WriteListFile(list, QByteArray(1 << 20, 'x')), ListFileResult::NotWritten);
    EXPECT_EQ(readAll(list), good);
    EXPECT_EQ(entries(QFile::decodeName(mountPoint)), QStringList{QStringLiteral("duplicates.txt")});
}

TEST_F(ListFileWriting, DevNullIsWrittenInPlaceAndStaysADevice)
{
    struct stat before, after;
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));
    EXPECT_EQ(WriteListFile(QStringLiteral("/dev/null"), "a list\r\n"), ListFileResult::Written);
    ASSERT_EQ(::lstat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // The same device number and inode show that the node was written through, not replaced by
    // another one.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // Other programs may add or remove entries in /dev meanwhile, so only this prefix is looked
    // for, not an unchanged listing.
    EXPECT_FALSE(entries(QStringLiteral("/dev")).join(QLatin1Char(' ')).contains(QStringLiteral(".twinfold-")));
}

TEST_F(ListFileWriting, LinkToAFileReplacesTheFileAndKeepsTheLink)
{
    FixtureTree tree(QStringLiteral("real/list.txt=old\nlink.txt -> real/list.txt\ndangling.txt -> real/none.txt\n"
                                    "null -> /dev/null\n"));
    const QString link = tree.path(QStringLiteral("link.txt"));
    EXPECT_EQ(WriteListFile(link, "new\r\n"), ListFileResult::Written);
    EXPECT_EQ(readAll(tree.path(QStringLiteral("real/list.txt"))), QByteArray("new\r\n"));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), tree.path(QStringLiteral("real/list.txt")));
    // Nothing may be left beside the link's target either.
    EXPECT_EQ(entries(tree.path(QStringLiteral("real"))), QStringList{QStringLiteral("list.txt")});

    ListFileFaults::failWritesAfter(2);
    EXPECT_EQ(WriteListFile(link, "newer\r\n"), ListFileResult::NotWritten);
    EXPECT_EQ(readAll(tree.path(QStringLiteral("real/list.txt"))), QByteArray("new\r\n"));
    ListFileFaults::clear();

    // A link that names nothing is refused and stays as it is.
    const QString dangling = tree.path(QStringLiteral("dangling.txt"));
    EXPECT_EQ(WriteListFile(dangling, "x\r\n"), ListFileResult::NotCreated);
    // isSymLink looks at the link itself; exists below follows names, and shows that the missing
    // target was not created.
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(tree.path(QStringLiteral("real/none.txt"))));

    // A link to a device writes the device.
    const QString null = tree.path(QStringLiteral("null"));
    EXPECT_EQ(WriteListFile(null, "x\r\n"), ListFileResult::Written);
    EXPECT_TRUE(QFileInfo(null).isSymLink());
    struct stat st;
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ListFileWriting, FifoIsWrittenInPlaceOnlyWhileSomeoneReadsIt)
{
    const QByteArray fifo = QFile::encodeName(at("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A plain open for writing would block here until a reader came.
    EXPECT_EQ(WriteListFile(at("pipe"), "x\r\n"), ListFileResult::NotCreated); // no reader: no wait

    // The reader must be open before the write. O_NONBLOCK lets it open with no writer yet, and
    // holding it open keeps the text in the pipe after the writer closes.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteListFile(at("pipe"), "the list\r\n"), ListFileResult::Written);
    char buffer[64] = {};
    // "the list" is 8 bytes and CR LF 2, so 10. The zeroed buffer ends the text for the comparison
    // below.
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 10);
    EXPECT_EQ(QByteArray(buffer), QByteArray("the list\r\n"));
    ::close(reader);
    struct stat st;
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("pipe")});
}

TEST_F(ListFileWriting, FolderIsRefusedAndLeftAsItIs)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("lists")));
    EXPECT_EQ(WriteListFile(at("lists"), "x\r\n"), ListFileResult::NotCreated);
    EXPECT_TRUE(QFileInfo(at("lists")).isDir());
    // Nothing may be put inside the folder either, as a move into it would do.
    EXPECT_TRUE(entries(at("lists")).isEmpty());
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("lists")});
}

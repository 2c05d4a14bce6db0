// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan --reflink on real file systems: btrfs and XFS loop images made by each test in
// its temporary folder (and ext4 and tmpfs, which cannot share storage). A group's copies come to
// share the kept file's storage and keep everything else of their own; the free space grows by
// what they shared; a file changed before the kernel compares is left unshared; a second run
// does nothing; a user who may not write a copy is told why; an interrupt comes only between
// files. Where loop devices or mounting cannot be had (not root, a container without the
// right), each test says it was skipped, and why.
#include "support/FileBytes.h"
#include "cli/ScanCommand.h"
#include "platform/StorageSharing.h"
#include "results/SharedStorage.h"
#include "run/NumberForms.h"
#include "support/CapturedStream.h"
#include "support/FixtureTree.h"
#include "support/TestFileSystem.h"
#include "support/RunReset.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tf::test {
namespace {

void setTimes(const QString &path, qint64 access, qint64 modified)
{
    const struct timespec times[2] = {{time_t(access), 123456789}, {time_t(modified), 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, bytes(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << qPrintable(path);
}

// Everything of a file but where its bytes lie.
struct Metadata
{
    struct stat st = {};
    std::vector<std::pair<QByteArray, QByteArray>> attributes; // by name

    bool operator==(const Metadata &o) const
    {
        const auto same = [](const timespec &a, const timespec &b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return st.st_dev == o.st.st_dev && st.st_ino == o.st.st_ino && st.st_uid == o.st.st_uid
               && st.st_gid == o.st.st_gid && st.st_mode == o.st.st_mode && st.st_nlink == o.st.st_nlink
               && st.st_size == o.st.st_size && same(st.st_atim, o.st.st_atim) && same(st.st_mtim, o.st.st_mtim)
               && same(st.st_ctim, o.st.st_ctim) && attributes == o.attributes;
    }
};

void PrintTo(const Metadata &m, std::ostream *os)
{
    *os << "inode " << m.st.st_ino << ", owner " << m.st.st_uid << ":" << m.st.st_gid << ", mode " << std::oct
        << m.st.st_mode << std::dec << ", links " << m.st.st_nlink << ", atime " << m.st.st_atim.tv_sec << "."
        << m.st.st_atim.tv_nsec << ", mtime " << m.st.st_mtim.tv_sec << "." << m.st.st_mtim.tv_nsec << ", ctime "
        << m.st.st_ctim.tv_sec << "." << m.st.st_ctim.tv_nsec << ", attributes";
    for (const auto &a : m.attributes)
        *os << " " << a.first.constData() << "=" << a.second.toHex().constData();
}

Metadata metadataOf(const QString &path)
{
    Metadata m;
    const QByteArray p = bytes(path);
    ::lstat(p.constData(), &m.st);
    char names[4096];
    const ssize_t n = ::llistxattr(p.constData(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = ::lgetxattr(p.constData(), names + at, value, sizeof value);
        m.attributes.emplace_back(QByteArray(names + at), QByteArray(value, int(std::max<ssize_t>(size, 0))));
    }
    std::sort(m.attributes.begin(), m.attributes.end());
    return m;
}

struct ScanRun
{
    int status = -1;
    QByteArray out, err;
};

struct Hooks
{
    std::function<void()> afterSearch;
    std::function<void(const QByteArray &)> beforeDedupe;
};

void resetRun()
{
    ResetRun();
    cli::SetAfterSearchHook({});
    SetBeforeDedupeHook({});
    SetDedupeRangeBytes(0);
}

// The command in this process, with -q and --no-cache; a hook after the search, and one right
// before the kernel's request to share a copy.
ScanRun scan(QStringList args, const Hooks &hooks = {}, qint64 rangeBytes = 0)
{
    resetRun();
    args = QStringList{QStringLiteral("-q"), QStringLiteral("--no-cache")} + args;
    if (hooks.afterSearch)
        cli::SetAfterSearchHook(hooks.afterSearch);
    if (hooks.beforeDedupe)
        SetBeforeDedupeHook(hooks.beforeDedupe);
    SetDedupeRangeBytes(rangeBytes);
    ScanRun r;
    {
        Captured out(STDOUT_FILENO);
        Captured err(STDERR_FILENO);
        r.status = cli::RunScanCommand(args);
        r.err = err.text();
        r.out = out.text();
    }
    resetRun();
    return r;
}

QList<QByteArray> sortedLines(const QByteArray &out)
{
    QList<QByteArray> lines = out.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    return lines;
}

QByteArray countLine(const char *shared, qint64 files, qint64 sharedBytes, qint64 already, qint64 alreadyBytes,
                     qint64 inlineFiles, qint64 skipped)
{
    const auto n = [](qint64 v, const char *one, const char *many) {
        return GroupedForm0(v).toLatin1() + " " + (v == 1 ? one : many);
    };
    return "twinfold-scan: " + QByteArray(shared) + ": " + n(files, "file", "files") + ", "
           + n(sharedBytes, "byte", "bytes") + "; already shared: " + n(already, "file", "files") + ", "
           + n(alreadyBytes, "byte", "bytes") + "; inline: " + n(inlineFiles, "file", "files")
           + "; skipped: " + n(skipped, "file", "files") + "\n";
}

// The bytes a file of `size` takes in blocks of 4 KiB.
qint64 inBlocks(qint64 size) { return (size + 4095) / 4096 * 4096; }

class ScanReflinkOn : public ::testing::TestWithParam<const char *>
{
};

} // namespace

// --- Sharing a group's storage

TEST_P(ScanReflinkOn, AGroupSharesTheKeptFilesStorageAndEveryFileKeepsItsOwnMetadata)
{
    TestFileSystem fs{QString::fromLatin1(GetParam())};
    SKIP_WITHOUT(fs);
    // a/f is kept (--keep-first a b); b/f (with a second name, b/f-link) and b/g are its copies,
    // each with an owner, mode, times and attributes of its own. Not a multiple of the block
    // size, and shared in ranges of 64 KiB: five ranges, the last one ending at the end.
    const qint64 size = 4 * 65536 + 1000;
    const QByteArray contents = FixtureTree::pattern(size, 3);
    for (const char *f : {"a/f", "b/f", "b/g"})
        writeFile(fs.path(QLatin1String(f)), contents);
    ASSERT_EQ(::link(bytes(fs.path(QStringLiteral("b/f"))).constData(), bytes(fs.path(QStringLiteral("b/f-link"))).constData()), 0);
    ASSERT_EQ(::chown(bytes(fs.path(QStringLiteral("b/f"))).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("b/f"))).constData(), 0600), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("b/g"))).constData(), 04750), 0);
    ASSERT_EQ(::lsetxattr(bytes(fs.path(QStringLiteral("b/f"))).constData(), "user.note", "mine", 4, 0), 0);
    ASSERT_EQ(::lsetxattr(bytes(fs.path(QStringLiteral("b/g"))).constData(), "user.other", "x", 1, 0), 0);
    ASSERT_EQ(::lsetxattr(bytes(fs.path(QStringLiteral("a/f"))).constData(), "user.kept", "yes", 3, 0), 0);
    setTimes(fs.path(QStringLiteral("a/f")), 1700000100, 1700000000);
    setTimes(fs.path(QStringLiteral("b/f")), 1600000100, 1600000000);
    setTimes(fs.path(QStringLiteral("b/g")), 1500000100, 1500000000);
    const QStringList names{QStringLiteral("a/f"), QStringLiteral("b/f"), QStringLiteral("b/f-link"), QStringLiteral("b/g")};
    ASSERT_NE(extentsOf(fs.path(QStringLiteral("b/f"))), extentsOf(fs.path(QStringLiteral("a/f"))));
    const qint64 freeBefore = fs.freeBytes();

    // Every file's metadata as the actions find it (the search reads the files).
    QMap<QString, Metadata> before;
    Hooks hooks;
    hooks.afterSearch = [&] {
        for (const QString &n : names)
            before.insert(n, metadataOf(fs.path(n)));
    };
    const ScanRun r = scan({QStringLiteral("--reflink"), QStringLiteral("--keep-first"), fs.path(QStringLiteral("a")),
                            fs.path(QStringLiteral("b"))},
                           hooks, 65536);
    EXPECT_EQ(r.status, 0) << r.out.constData() << r.err.constData();
    const QByteArray kept = " -> " + bytes(fs.path(QStringLiteral("a/f")));
    const QList<QByteArray> lines = sortedLines(r.out);
    ASSERT_EQ(lines.size(), 2) << r.out.constData();
    // One line for the file of two names, under one of them.
    EXPECT_TRUE(lines[0] == "share " + bytes(fs.path(QStringLiteral("b/f"))) + kept
                || lines[0] == "share " + bytes(fs.path(QStringLiteral("b/f-link"))) + kept)
        << lines[0].constData();
    EXPECT_EQ(lines[1], "share " + bytes(fs.path(QStringLiteral("b/g"))) + kept);
    EXPECT_EQ(r.err, countLine("shared", 2, 2 * size, 0, 0, 0, 0));

    for (const QString &n : names) {
        EXPECT_EQ(metadataOf(fs.path(n)), before.value(n)) << qPrintable(n);
        EXPECT_EQ(contentsOf(fs.path(n)), contents) << qPrintable(n);
    }
    const Extents keptExtents = extentsOf(fs.path(QStringLiteral("a/f")));
    EXPECT_FALSE(keptExtents.empty());
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("b/f"))), keptExtents);
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("b/g"))), keptExtents);
    // The two copies' blocks are free again (give or take a few blocks of the file system's
    // own records of what is shared).
    const qint64 grown = fs.freeBytes() - freeBefore;
    std::printf("note: %s: the free space grew by %lld bytes; the copies took %lld\n", GetParam(), qlonglong(grown),
                qlonglong(2 * inBlocks(size)));
    EXPECT_GE(grown, 2 * inBlocks(size) - 16384) << grown;
    EXPECT_LE(grown, 2 * inBlocks(size) + 16384) << grown;
}

TEST_P(ScanReflinkOn, AFileChangedBeforeTheKernelComparesIsLeftUnshared)
{
    // a/f is kept, b/f the copy. One of them is rewritten with other bytes of the same size and
    // its times put back: after the search (the checks see it), or right after the last check,
    // before the kernel's request (the kernel's own comparison sees it).
    const struct { bool kept; bool lastMoment; const char *reason; } cases[] = {
        {false, false, "it changed since it was compared"},
        {true, false, "the kept file: it changed since it was compared"},
        {false, true, "its bytes are no longer the kept file's (the file system compared them): it changed since it was compared"},
        {true, true, "its bytes are no longer the kept file's (the file system compared them): it changed since it was compared"},
    };
    for (const auto &c : cases) {
        const std::string name = std::string(c.kept ? "kept file" : "copy") + (c.lastMoment ? " before the request" : " after the search");
        TestFileSystem fs{QString::fromLatin1(GetParam())};
        SKIP_WITHOUT(fs);
        const QByteArray old = FixtureTree::pattern(200000, 1);
        QByteArray changed = old;
        changed[150000] = char(changed[150000] ^ 0x55);
        writeFile(fs.path(QStringLiteral("a/f")), old);
        writeFile(fs.path(QStringLiteral("b/f")), old);
        const QString rewritten = fs.path(QLatin1String(c.kept ? "a/f" : "b/f"));
        const QString other = fs.path(QLatin1String(c.kept ? "b/f" : "a/f"));
        Hooks hooks;
        int requests = 0;
        if (c.lastMoment)
            hooks.beforeDedupe = [&](const QByteArray &) {
                ++requests;
                rewriteKeepingTimes(rewritten, changed);
            };
        else
            hooks.afterSearch = [&] { rewriteKeepingTimes(rewritten, changed); };
        const ScanRun r = scan({QStringLiteral("--reflink"), QStringLiteral("--keep-first"), fs.path(QStringLiteral("a")),
                                fs.path(QStringLiteral("b"))},
                               hooks);
        EXPECT_EQ(r.status, 4) << name << r.err.constData();
        EXPECT_EQ(r.out, "skip " + bytes(fs.path(QStringLiteral("b/f"))) + ": " + c.reason + "\n") << name;
        EXPECT_EQ(requests, c.lastMoment ? 1 : 0) << name;
        EXPECT_EQ(contentsOf(rewritten), changed) << name;
        EXPECT_EQ(contentsOf(other), old) << name;
        EXPECT_NE(extentsOf(fs.path(QStringLiteral("a/f"))), extentsOf(fs.path(QStringLiteral("b/f")))) << name;
    }
}

TEST_P(ScanReflinkOn, ADryRunChangesNothingAndASecondRunDoesNothing)
{
    TestFileSystem fs{QString::fromLatin1(GetParam())};
    SKIP_WITHOUT(fs);
    const bool btrfs = QByteArray(GetParam()) == "btrfs";
    // d/new is kept (the newest), d/old1 and d/old2 are its copies; t/s1 and t/s2 are two small
    // files, which btrfs keeps inside its metadata (nothing to share there) and XFS in a block.
    const qint64 size = 100000;
    for (const char *f : {"d/new", "d/old1", "d/old2"})
        writeFile(fs.path(QLatin1String(f)), FixtureTree::pattern(size, 5));
    writeFile(fs.path(QStringLiteral("t/s1")), "small and equal");
    writeFile(fs.path(QStringLiteral("t/s2")), "small and equal");
    setTimes(fs.path(QStringLiteral("d/new")), 1700000000, 1700000000);
    setTimes(fs.path(QStringLiteral("d/old1")), 1600000000, 1600000000);
    setTimes(fs.path(QStringLiteral("d/old2")), 1600000000, 1600000000);
    setTimes(fs.path(QStringLiteral("t/s1")), 1700000000, 1700000000);
    setTimes(fs.path(QStringLiteral("t/s2")), 1600000000, 1600000000);
    const QByteArray newer = " -> " + bytes(fs.path(QStringLiteral("d/new")));
    const QByteArray s1 = " -> " + bytes(fs.path(QStringLiteral("t/s1")));
    const QByteArray old1 = bytes(fs.path(QStringLiteral("d/old1"))), old2 = bytes(fs.path(QStringLiteral("d/old2")));
    const QByteArray s2 = bytes(fs.path(QStringLiteral("t/s2")));
    const QByteArray smallSize = QByteArray::number(15);
    int requests = 0;
    Hooks counting;
    counting.beforeDedupe = [&](const QByteArray &) { ++requests; };

    // A dry run: every check but the kernel's, and nothing changed.
    qint64 freeBefore = fs.freeBytes();
    const ScanRun dry = scan({QStringLiteral("--reflink"), QStringLiteral("--dry-run"), fs.root()}, counting);
    EXPECT_EQ(dry.status, 0) << dry.err.constData();
    QList<QByteArray> expected{"would share " + old1 + newer, "would share " + old2 + newer,
                               btrfs ? "inline " + s2 : "would share " + s2 + s1};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(dry.out), expected) << dry.out.constData();
    EXPECT_EQ(dry.err, btrfs ? countLine("would share", 2, 2 * size, 0, 0, 1, 0) : countLine("would share", 3, 2 * size + 15, 0, 0, 0, 0));
    EXPECT_EQ(requests, 0);
    EXPECT_NE(extentsOf(fs.path(QStringLiteral("d/old1"))), extentsOf(fs.path(QStringLiteral("d/new"))));
    EXPECT_EQ(fs.freeBytes(), freeBefore);

    const ScanRun first = scan({QStringLiteral("--reflink"), fs.root()}, counting);
    EXPECT_EQ(first.status, 0) << first.err.constData();
    expected = {"share " + old1 + newer, "share " + old2 + newer, btrfs ? "inline " + s2 : "share " + s2 + s1};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(first.out), expected) << first.out.constData();
    EXPECT_EQ(requests, btrfs ? 2 : 3);

    // The second run finds every copy sharing all of its storage already, asks the kernel
    // nothing and frees nothing.
    requests = 0;
    freeBefore = fs.freeBytes();
    const ScanRun second = scan({QStringLiteral("--reflink"), fs.root()}, counting);
    EXPECT_EQ(second.status, 0) << second.err.constData();
    expected = {"already shared " + old1 + newer, "already shared " + old2 + newer,
                btrfs ? "inline " + s2 : "already shared " + s2 + s1};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(second.out), expected) << second.out.constData();
    EXPECT_EQ(second.err, btrfs ? countLine("shared", 0, 0, 2, 2 * size, 1, 0) : countLine("shared", 0, 0, 3, 2 * size + 15, 0, 0));
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(fs.freeBytes(), freeBefore);
}

TEST_P(ScanReflinkOn, ACopyThisUserMayNotWriteIsSkippedWithTheReason)
{
    TestFileSystem fs{QString::fromLatin1(GetParam())};
    SKIP_WITHOUT(fs);
    // The program runs as the user nobody (65534). d/kept (root's, 0644, the newest) is kept;
    // nobody may share d/own (its own, read-only) and d/open (root's, writable by all), not
    // d/theirs (root's, 0644): the kernel refuses it open for reading, and nobody may not open
    // it for writing.
    const QByteArray contents = FixtureTree::pattern(50000, 9);
    for (const char *f : {"d/kept", "d/own", "d/open", "d/theirs"})
        writeFile(fs.path(QLatin1String(f)), contents);
    ASSERT_EQ(::chown(bytes(fs.path(QStringLiteral("d/own"))).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/own"))).constData(), 0444), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/open"))).constData(), 0666), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/theirs"))).constData(), 0644), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/kept"))).constData(), 0644), 0);
    setTimes(fs.path(QStringLiteral("d/kept")), 1700000000, 1700000000);
    for (const char *f : {"d/own", "d/open", "d/theirs"})
        setTimes(fs.path(QLatin1String(f)), 1600000000, 1600000000);
    QTemporaryDir home;
    ASSERT_EQ(::chown(bytes(home.path()).constData(), 65534, 65534), 0);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] {
        const gid_t group = 65534;
        if (::setgroups(1, &group) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
    });
    p.start(QStringLiteral(TWINFOLD_SCAN), {QStringLiteral("-q"), QStringLiteral("--no-cache"), QStringLiteral("--reflink"), fs.root()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
    ASSERT_NE(p.exitCode(), 99) << "cannot run as nobody";
    EXPECT_EQ(p.exitCode(), 4) << err.constData();
    const QByteArray kept = " -> " + bytes(fs.path(QStringLiteral("d/kept")));
    QList<QByteArray> expected{
        "share " + bytes(fs.path(QStringLiteral("d/own"))) + kept,
        "share " + bytes(fs.path(QStringLiteral("d/open"))) + kept,
        "skip " + bytes(fs.path(QStringLiteral("d/theirs")))
            + ": this user may not share its storage (neither its owner nor allowed to write to it): Permission denied",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedLines(out), expected) << out.constData() << err.constData();
    const Extents keptExtents = extentsOf(fs.path(QStringLiteral("d/kept")));
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("d/own"))), keptExtents);
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("d/open"))), keptExtents);
    EXPECT_NE(extentsOf(fs.path(QStringLiteral("d/theirs"))), keptExtents);
}

TEST_P(ScanReflinkOn, AnInterruptComesOnlyBetweenTwoFiles)
{
    // Three pairs; d2's copies are to share d1's storage. The signal comes right before the
    // kernel's first request: that file is still shared and its line written, and nothing
    // after it (a second Ctrl-C ends the program once it is).
    const struct { const char *signal; int count; } cases[] = {{"INT", 1}, {"INT", 2}, {"TERM", 1}, {"HUP", 1}};
    for (const auto &c : cases) {
        const std::string name = std::string("SIG") + c.signal + " x" + std::to_string(c.count);
        TestFileSystem fs{QString::fromLatin1(GetParam())};
        SKIP_WITHOUT(fs);
        for (int i = 1; i <= 3; ++i) {
            const QByteArray contents = FixtureTree::pattern(20000, i);
            writeFile(fs.path(QStringLiteral("d1/f%1").arg(i)), contents);
            writeFile(fs.path(QStringLiteral("d2/f%1").arg(i)), contents);
        }
        QProcess p;
        p.start(QStringLiteral(TWINFOLD_SCAN_SEAMS),
                {QStringLiteral("reflink"), QString::fromLatin1(c.signal), QString::number(c.count), QStringLiteral("-q"),
                 QStringLiteral("--no-cache"), QStringLiteral("--reflink"), QStringLiteral("--keep-first"),
                 fs.path(QStringLiteral("d1")), fs.path(QStringLiteral("d2"))});
        ASSERT_TRUE(p.waitForFinished(120000)) << name;
        const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
        if (QByteArray(c.signal) == "INT") {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << name;
            EXPECT_TRUE(p.exitCode() == 1 || (c.count == 2 && p.exitCode() == 130)) << name << " " << p.exitCode() << err.constData();
        } else {
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << name << " " << p.exitCode() << err.constData();
        }
        const QList<QByteArray> lines = sortedLines(out);
        ASSERT_EQ(lines.size(), 1) << name << out.constData();
        EXPECT_TRUE(lines[0].startsWith("share " + bytes(fs.path(QStringLiteral("d2/f"))))) << name << lines[0].constData();
        int shared = 0;
        for (int i = 1; i <= 3; ++i)
            shared += extentsOf(fs.path(QStringLiteral("d2/f%1").arg(i))) == extentsOf(fs.path(QStringLiteral("d1/f%1").arg(i)));
        EXPECT_EQ(shared, 1) << name;
        // Nothing else is in the file system: no name was made.
        QStringList all;
        QDirIterator it(fs.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            all.append(it.next().mid(fs.root().size() + 1));
        all.sort();
        const QStringList made = QStringLiteral("d1 d1/f1 d1/f2 d1/f3 d2 d2/f1 d2/f2 d2/f3").split(QLatin1Char(' '));
        EXPECT_EQ(all, made) << name;
    }
}

TEST_P(ScanReflinkOn, AFolderSwappedForALinkIsNeverActedThrough)
{
    TestFileSystem fs{QString::fromLatin1(GetParam())};
    SKIP_WITHOUT(fs);
    // t/dl/sub holds copies of t/keep's files; outside/ (no target) holds copies of its own, and
    // t/dl/alias is a link to it. After the search t/dl/sub and the link change places: nothing
    // may be shared through the link.
    const int files = 5;
    for (int i = 0; i < files; ++i) {
        const QByteArray contents = FixtureTree::pattern(30000, 20 + i);
        writeFile(fs.path(QStringLiteral("t/keep/k%1").arg(i)), contents);
        writeFile(fs.path(QStringLiteral("t/dl/sub/c%1").arg(i)), contents);
        writeFile(fs.path(QStringLiteral("outside/c%1").arg(i)), contents);
    }
    ASSERT_EQ(::symlink("../../outside", bytes(fs.path(QStringLiteral("t/dl/alias"))).constData()), 0);
    const QByteArray sub = bytes(fs.path(QStringLiteral("t/dl/sub"))), alias = bytes(fs.path(QStringLiteral("t/dl/alias")));
    Hooks hooks;
    hooks.afterSearch = [&] {
        ASSERT_EQ(::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, alias.constData(), RENAME_EXCHANGE), 0);
    };
    const ScanRun r = scan({QStringLiteral("--reflink"), QStringLiteral("--keep"), fs.path(QStringLiteral("t/keep")),
                            fs.path(QStringLiteral("t/dl"))},
                           hooks);
    EXPECT_EQ(r.status, 4) << r.err.constData();
    QList<QByteArray> expected;
    for (int i = 0; i < files; ++i)
        expected.append("skip " + sub + "/c" + QByteArray::number(i) + ": its folder was replaced since it was compared");
    EXPECT_EQ(sortedLines(r.out), expected) << r.out.constData();
    for (int i = 0; i < files; ++i) {
        const Extents kept = extentsOf(fs.path(QStringLiteral("t/keep/k%1").arg(i)));
        EXPECT_NE(extentsOf(fs.path(QStringLiteral("outside/c%1").arg(i))), kept) << i;
        EXPECT_NE(extentsOf(fs.path(QStringLiteral("t/dl/alias/c%1").arg(i))), kept) << i; // the real folder, moved
    }
}

INSTANTIATE_TEST_SUITE_P(CopyOnWrite, ScanReflinkOn, ::testing::Values("btrfs", "xfs"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// --- File systems that cannot share storage

class ScanReflinkRefusedOn : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ScanReflinkRefusedOn, AFileSystemThatCannotShareIsNamedOnceAndItsFilesSkipped)
{
    TestFileSystem fs{QString::fromLatin1(GetParam())};
    SKIP_WITHOUT(fs);
    const QString type = QLatin1String(GetParam());
    for (int i = 1; i <= 2; ++i) {
        writeFile(fs.path(QStringLiteral("a/f%1").arg(i)), FixtureTree::pattern(30000, i));
        writeFile(fs.path(QStringLiteral("b/f%1").arg(i)), FixtureTree::pattern(30000, i));
    }
    const quint64 inode = quint64(metadataOf(fs.path(QStringLiteral("b/f1"))).st.st_ino);
    for (const bool dry : {true, false}) {
        QStringList args{QStringLiteral("--reflink"), QStringLiteral("--keep-first"), fs.path(QStringLiteral("a")), fs.path(QStringLiteral("b"))};
        if (dry)
            args.prepend(QStringLiteral("--dry-run"));
        const ScanRun r = scan(args);
        const std::string name = type.toStdString() + (dry ? " dry run" : "");
        EXPECT_EQ(r.status, 4) << name << r.err.constData();
        const QByteArray says = "twinfold-scan: the " + type.toLatin1() + " file system at " + bytes(fs.root())
                                + " cannot share storage between files: its files are skipped\n";
        EXPECT_EQ(r.err, says + countLine(dry ? "would share" : "shared", 0, 0, 0, 0, 0, 2)) << name;
        const QByteArray why = ": its file system (" + type.toLatin1() + ") cannot share storage between files";
        EXPECT_EQ(sortedLines(r.out), QList<QByteArray>({"skip " + bytes(fs.path(QStringLiteral("b/f1"))) + why,
                                                         "skip " + bytes(fs.path(QStringLiteral("b/f2"))) + why}))
            << name;
        EXPECT_EQ(quint64(metadataOf(fs.path(QStringLiteral("b/f1"))).st.st_ino), inode) << name;
        EXPECT_EQ(contentsOf(fs.path(QStringLiteral("b/f1"))), FixtureTree::pattern(30000, 1)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(NoCopyOnWrite, ScanReflinkRefusedOn, ::testing::Values("ext4", "tmpfs"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

} // namespace tf::test

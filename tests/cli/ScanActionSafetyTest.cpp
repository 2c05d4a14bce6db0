// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan's --trash and --link under what can happen between the comparison and the act:
// a file rewritten to the same size with its time put back, another acting run, a folder on the
// way swapped for a link, a pair whose owner, permissions or attributes differ, files with
// several names (hard links), and signals in the middle of a step. Runs the command in this
// process, the real program (TWINFOLD_SCAN) and the program with a signal at its worst moment
// (TWINFOLD_SCAN_SEAMS).
#include "cli/ScanActions.h"
#include "cli/ScanCommand.h"
#include "platform/Trash.h"
#include "support/CapturedStream.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"
#include "support/TrashHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {
namespace {

std::function<void(const QByteArray &)> g_beforeMove;

void resetRun()
{
    ResetRun();
    TrashFaults::clear();
    g_beforeMove = {};
    cli::SetAfterSearchHook({});
    cli::SetAfterLinkHook({});
}

struct ScanRun
{
    int status = -1;
    QByteArray out, err;
};

// The command in this process (-q and --no-cache added), with hooks: after the search, right
// before the trash moves a file (its record written), right after --link made its link.
struct Hooks
{
    std::function<void()> afterSearch;
    std::function<void(const QByteArray &)> beforeMove;
    std::function<void(const QByteArray &)> afterLink;
};

ScanRun scan(QStringList args, const Hooks &hooks = {})
{
    resetRun();
    args = QStringList{QStringLiteral("-q"), QStringLiteral("--no-cache")} + args;
    if (hooks.afterSearch)
        cli::SetAfterSearchHook(hooks.afterSearch);
    if (hooks.beforeMove) {
        g_beforeMove = hooks.beforeMove;
        TrashFaults::beforeMove([](const QByteArray &path) { g_beforeMove(path); });
    }
    if (hooks.afterLink)
        cli::SetAfterLinkHook(hooks.afterLink);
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

QByteArray bytes(const QString &path) { return QFile::encodeName(path); }

struct stat statOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(bytes(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

quint64 inodeOf(const QString &path) { return quint64(statOf(path).st_ino); }

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Rewrites a file in place with other bytes of the same size and puts its access and
// modification times back (as `touch -r` would): only its status change time tells. Waits
// for the clock to move on, so that the status change time does differ.
void rewriteKeepingTimes(const QString &path, const QByteArray &contents)
{
    const struct stat before = statOf(path);
    ASSERT_NE(before.st_ino, 0u) << qPrintable(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(contents), before.st_size);
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat now;
    do {
        ASSERT_EQ(::utimensat(AT_FDCWD, bytes(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        now = statOf(path);
    } while (now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec);
    ASSERT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Every name under `root` (folders, links and hidden names too), with its inode.
QMap<QString, quint64> names(const QString &root)
{
    QMap<QString, quint64> all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all.insert(path.mid(root.size()), inodeOf(path));
    }
    return all;
}

// The names a --link left under its temporary form.
QStringList temporaryLinks(const QString &root)
{
    QStringList left;
    for (const QString &name : names(root).keys())
        if (name.section(QLatin1Char('/'), -1).startsWith(QLatin1String(".twinfold-link-")))
            left.append(name);
    return left;
}

QList<QByteArray> sortedLines(const QByteArray &out)
{
    QList<QByteArray> lines = out.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A child process that starts with no signal blocked, whatever the test holds when it starts
// it (a hook runs in the middle of a step, where the actions hold SIGINT, SIGTERM and SIGHUP).
void unblockedChild(QProcess &p)
{
    p.setChildProcessModifier([] {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
    });
}

} // namespace

// --- A file rewritten to the same size with its time put back

TEST(ScanActionChecks, ASameSizeRewriteWithItsTimePutBackIsNeverActedOn)
{
    // a/f is kept (--keep-first a b), b/f is the copy. One of them is rewritten with other bytes
    // of the same size and its times put back, after the search or in the middle of the step
    // (the trash's record written; --link's temporary link made).
    const struct { const char *action; bool rewriteKept; bool midStep; } cases[] = {
        {"--trash", false, false}, {"--trash", true, false}, {"--trash", false, true}, {"--trash", true, true},
        {"--link", false, false},  {"--link", true, false},  {"--link", false, true},  {"--link", true, true},
    };
    for (const auto &c : cases) {
        const std::string name = std::string(c.action) + (c.rewriteKept ? " kept file" : " copy")
                                 + (c.midStep ? " in the step" : " after the search");
        FixtureTree tree(QStringLiteral("a/f=old contents\nb/f=old contents\n"));
        tree.setTime(QStringLiteral("a/f"), 1700000000);
        tree.setTime(QStringLiteral("b/f"), 1700000000);
        TrashHome home;
        const QString rewritten = tree.path(QLatin1String(c.rewriteKept ? "a/f" : "b/f"));
        const QString other = tree.path(QLatin1String(c.rewriteKept ? "b/f" : "a/f"));
        const auto rewrite = [&] { rewriteKeepingTimes(rewritten, "OLD CONTENTS"); };
        Hooks hooks;
        if (!c.midStep)
            hooks.afterSearch = rewrite;
        else if (QByteArray(c.action) == "--trash")
            hooks.beforeMove = [&](const QByteArray &) { rewrite(); };
        else
            hooks.afterLink = [&](const QByteArray &) { rewrite(); };
        const quint64 copyInode = inodeOf(tree.path(QStringLiteral("b/f")));
        const ScanRun r = scan({QString::fromLatin1(c.action), QStringLiteral("--keep-first"),
                                tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b"))},
                               hooks);
        EXPECT_EQ(r.status, 4) << name << r.err.constData();
        EXPECT_EQ(r.out, "skip " + bytes(tree.path(QStringLiteral("b/f"))) + ": "
                             + (c.rewriteKept ? "the kept file: " : "") + "it changed since it was compared\n")
            << name;
        // Both contents are there, each in its own file; nothing went to the trash, no
        // temporary link is left.
        EXPECT_EQ(contentsOf(rewritten), "OLD CONTENTS") << name;
        EXPECT_EQ(contentsOf(other), "old contents") << name;
        EXPECT_EQ(inodeOf(tree.path(QStringLiteral("b/f"))), copyInode) << name;
        EXPECT_TRUE(home.trashed().isEmpty()) << name;
        EXPECT_TRUE(home.infos().isEmpty()) << name;
        EXPECT_TRUE(temporaryLinks(tree.root()).isEmpty()) << name;
    }
}

TEST(ScanActionChecks, TheActionsOwnChangesToTheKeptFileDoNotCountAsChanges)
{
    // Each new link to x changes x's status change time; y and z still go.
    FixtureTree tree(QStringLiteral("d/x=three\nd/y=three\nd/z=three\n"));
    for (const char *f : {"d/x", "d/y", "d/z"})
        tree.setTime(QLatin1String(f), 1700000000);
    const ScanRun r = scan({QStringLiteral("--link"), tree.path(QStringLiteral("d"))});
    EXPECT_EQ(r.status, 0) << r.out.constData() << r.err.constData();
    const QByteArray x = bytes(tree.path(QStringLiteral("d/x")));
    EXPECT_EQ(sortedLines(r.out), QList<QByteArray>({"link " + bytes(tree.path(QStringLiteral("d/y"))) + " -> " + x,
                                                     "link " + bytes(tree.path(QStringLiteral("d/z"))) + " -> " + x}));
    EXPECT_EQ(statOf(tree.path(QStringLiteral("d/x"))).st_nlink, 3u);
}

// --- Two acting runs at once

namespace {

// a/f is the older copy, b/f the newer one: a run that keeps the oldest trashes b/f, a run that
// keeps the newest (the default) trashes a/f.
void olderAndNewer(FixtureTree &tree)
{
    tree.add(QStringLiteral("a/f=same\nb/f=same\n"));
    tree.setTime(QStringLiteral("a/f"), 1600000000);
    tree.setTime(QStringLiteral("b/f"), 1700000000);
}

// Reads the child's standard error until it holds `text` or the child ends (two minutes at
// most); gives all it read.
QByteArray waitForError(QProcess &p, const QByteArray &text)
{
    QByteArray err;
    for (int i = 0; i < 120 && !err.contains(text) && p.state() != QProcess::NotRunning; ++i) {
        p.waitForReadyRead(1000);
        err += p.readAllStandardError();
    }
    return err + p.readAllStandardError();
}

} // namespace

TEST(ScanActionChecks, ASecondActingRunWaitsForTheFirstAndNeverRemovesTheCopyItKept)
{
    // Run A (this process, --keep-oldest) is in the middle of moving b/f when run B (the
    // program, keeping the newest) begins to act: B waits, says so, then finds the file it
    // would keep gone and leaves a/f. With --no-wait B acts on nothing, with status 6; a Ctrl-C
    // while it waits ends it with status 1, nothing done.
    enum class B { Waits, Refuses, Interrupted };
    const struct { const char *name; B b; } cases[] = {
        {"waits", B::Waits}, {"--no-wait refuses", B::Refuses}, {"Ctrl-C while waiting", B::Interrupted}};
    for (const auto &c : cases) {
        FixtureTree tree;
        olderAndNewer(tree);
        TrashHome home;
        QProcess b;
        unblockedChild(b);
        QByteArray bErr;
        bool started = false;
        Hooks hooks;
        hooks.beforeMove = [&](const QByteArray &) {
            if (started)
                return;
            started = true;
            QStringList args{QStringLiteral("-q"), QStringLiteral("--no-cache"), QStringLiteral("--trash"), tree.root()};
            if (c.b == B::Refuses)
                args.prepend(QStringLiteral("--no-wait"));
            b.start(QStringLiteral(TWINFOLD_SCAN), args);
            ASSERT_TRUE(b.waitForStarted());
            if (c.b == B::Refuses) {
                ASSERT_TRUE(b.waitForFinished(120000));
                bErr = b.readAllStandardError();
                return;
            }
            bErr = waitForError(b, "waiting for it to end");
            if (c.b == B::Interrupted) {
                ASSERT_EQ(b.state(), QProcess::Running) << bErr.constData();
                ASSERT_GT(b.processId(), 0);
                ::kill(pid_t(b.processId()), SIGINT);
                ASSERT_TRUE(b.waitForFinished(120000));
                bErr += b.readAllStandardError();
            }
        };
        const ScanRun a = scan({QStringLiteral("--trash"), QStringLiteral("--keep-oldest"), tree.root()}, hooks);
        ASSERT_TRUE(started) << c.name;
        ASSERT_TRUE(b.state() == QProcess::NotRunning || b.waitForFinished(120000)) << c.name;
        bErr += b.readAllStandardError();
        const QByteArray bOut = b.readAllStandardOutput();

        EXPECT_EQ(a.status, 0) << c.name << a.err.constData();
        EXPECT_EQ(a.out, "trash " + bytes(tree.path(QStringLiteral("b/f"))) + "\n") << c.name;
        EXPECT_EQ(b.exitStatus(), QProcess::NormalExit) << c.name;
        switch (c.b) {
        case B::Waits:
            EXPECT_TRUE(bErr.contains("twinfold-scan: another run is acting on files: waiting for it to end"))
                << c.name << bErr.constData();
            EXPECT_EQ(b.exitCode(), 4) << c.name << bErr.constData();
            EXPECT_EQ(bOut, "skip " + bytes(tree.path(QStringLiteral("a/f"))) + ": the kept file: it is gone\n")
                << c.name;
            break;
        case B::Refuses:
            EXPECT_EQ(b.exitCode(), 6) << c.name << bErr.constData();
            EXPECT_TRUE(bErr.contains("twinfold-scan: another run is acting on files: nothing was done"))
                << c.name << bErr.constData();
            EXPECT_TRUE(bOut.isEmpty()) << c.name;
            break;
        case B::Interrupted:
            EXPECT_EQ(b.exitCode(), 1) << c.name << bErr.constData();
            EXPECT_TRUE(bOut.isEmpty()) << c.name;
            break;
        }
        // One copy is left, whatever B did.
        EXPECT_EQ(contentsOf(tree.path(QStringLiteral("a/f"))), "same") << c.name;
        EXPECT_EQ(home.trashed(), QStringList{QStringLiteral("f")}) << c.name;
    }
}

TEST(ScanActionChecks, ARunHeldBetweenItsComparisonAndItsActionsSkipsWhatAnotherRunRemoved)
{
    // Run A (the program, --keep-oldest) writes its list into a FIFO that is read only once run
    // B (this process, keeping the newest) has trashed every older copy: A compared them all
    // before, and finds each file it would keep gone.
    FixtureTree tree;
    const QString longName = QString(120, QLatin1Char('n'));
    const int pairs = 40;
    for (int i = 0; i < pairs; ++i) {
        const QString f = longName + QString::number(i);
        tree.write(QStringLiteral("a/") + f, "pair " + QByteArray::number(i));
        tree.write(QStringLiteral("b/") + f, "pair " + QByteArray::number(i));
        tree.setTime(QStringLiteral("a/") + f, 1600000000);
        tree.setTime(QStringLiteral("b/") + f, 1700000000);
    }
    TrashHome home;
    QTemporaryDir out;
    const QByteArray fifo = bytes(out.path() + QStringLiteral("/duplicates.txt"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The smallest pipe: the list (well over it) fills it and holds A in its write.
    ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);

    QProcess a;
    a.start(QStringLiteral(TWINFOLD_SCAN), {QStringLiteral("-q"), QStringLiteral("--no-cache"), QStringLiteral("--trash"),
                                            QStringLiteral("--keep-oldest"), QStringLiteral("-o"), out.path(), tree.root()});
    ASSERT_TRUE(a.waitForStarted());
    // Until the pipe is full: A is then in the middle of its list, after its comparison.
    int held = 0;
    while (held < capacity && a.state() == QProcess::Running) {
        QTest::qWait(1);
        ASSERT_EQ(::ioctl(reader, FIONREAD, &held), 0);
    }
    ASSERT_EQ(held, capacity) << a.readAllStandardError().constData();

    const ScanRun b = scan({QStringLiteral("--trash"), tree.root()});
    EXPECT_EQ(b.status, 0) << b.err.constData();
    EXPECT_EQ(b.out.count("trash "), pairs);

    // The rest of the list, then A's actions.
    QByteArray list;
    for (;;) {
        char buffer[65536];
        const ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) {
            list.append(buffer, n);
        } else if (n == 0 && a.state() != QProcess::Running) {
            break;
        } else {
            a.waitForFinished(10);
        }
    }
    ::close(reader);
    ASSERT_TRUE(a.state() == QProcess::NotRunning || a.waitForFinished(120000));
    EXPECT_TRUE(list.endsWith("Twinfold - End Of List\r\n"));
    EXPECT_EQ(a.exitCode(), 4) << a.readAllStandardError().constData();
    const QByteArray aOut = a.readAllStandardOutput();
    EXPECT_EQ(aOut.count("skip "), pairs) << aOut.constData();
    EXPECT_EQ(aOut.count(": the kept file: it is gone\n"), pairs) << aOut.constData();
    for (int i = 0; i < pairs; ++i)
        EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("b/") + longName + QString::number(i)))) << i;
    EXPECT_EQ(home.trashed().size(), pairs);
}

// --- A folder on the way swapped for a link

namespace {

// Exchanges two names of one folder at once (RENAME_EXCHANGE).
bool exchange(const QByteArray &a, const QByteArray &b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
}

} // namespace

TEST(ScanActionChecks, AFolderSwappedForALinkIsNeverActedThrough)
{
    // dl/sub holds copies of keep/'s files; outside/ (no target) holds other names of the very
    // same copies, and dl/alias is a link to it. After the search dl/sub is swapped with the
    // link once, or again and again for the whole act. Nothing of outside/ may change.
    const int files = 30;
    const struct { const char *action; bool loop; } cases[] = {
        {"--trash", false}, {"--trash", true}, {"--link", false}, {"--link", true}};
    for (const auto &c : cases) {
        const std::string name = std::string(c.action) + (c.loop ? " swap loop" : " swapped once");
        FixtureTree tree;
        for (int i = 0; i < files; ++i) {
            const QByteArray contents = "file " + QByteArray::number(i);
            tree.write(QStringLiteral("t/keep/k%1").arg(i), contents);
            tree.write(QStringLiteral("t/dl/sub/c%1").arg(i), contents);
        }
        QDir().mkpath(tree.path(QStringLiteral("outside")));
        for (int i = 0; i < files; ++i)
            ASSERT_EQ(::link(bytes(tree.path(QStringLiteral("t/dl/sub/c%1").arg(i))).constData(),
                             bytes(tree.path(QStringLiteral("outside/c%1").arg(i))).constData()), 0);
        ASSERT_EQ(::symlink("../../outside", bytes(tree.path(QStringLiteral("t/dl/alias"))).constData()), 0);
        const QByteArray sub = bytes(tree.path(QStringLiteral("t/dl/sub")));
        const QByteArray alias = bytes(tree.path(QStringLiteral("t/dl/alias")));
        const auto outsideBefore = names(tree.path(QStringLiteral("outside")));
        TrashHome home;

        std::atomic<bool> stop = false;
        std::atomic<long> swaps = 0;
        std::thread loop;
        Hooks hooks;
        hooks.afterSearch = [&] {
            if (!c.loop) {
                ASSERT_TRUE(exchange(sub, alias));
                return;
            }
            loop = std::thread([&] {
                while (!stop)
                    if (exchange(sub, alias))
                        ++swaps;
            });
            // The loop is going before the first step.
            while (swaps < 2)
                std::this_thread::yield();
        };
        const ScanRun r = scan({QString::fromLatin1(c.action), QStringLiteral("--keep"), tree.path(QStringLiteral("t/keep")),
                                tree.path(QStringLiteral("t/dl"))},
                               hooks);
        const long swapsInAct = swaps; // the loop still goes
        stop = true;
        if (loop.joinable())
            loop.join();
        // The real folder back in its place.
        if (S_ISLNK(statOf(tree.path(QStringLiteral("t/dl/sub"))).st_mode))
            ASSERT_TRUE(exchange(sub, alias));

        EXPECT_EQ(names(tree.path(QStringLiteral("outside"))), outsideBefore) << name;
        EXPECT_TRUE(temporaryLinks(tree.root()).isEmpty()) << name;
        const QList<QByteArray> lines = sortedLines(r.out);
        EXPECT_EQ(lines.size(), files) << name << r.out.constData();
        int acted = 0;
        const QByteArray skipped = ": its folder was replaced since it was compared";
        for (const QByteArray &line : lines) {
            const bool skip = line.startsWith("skip " + sub + "/c") && line.endsWith(skipped);
            const bool done = line.startsWith((QByteArray(c.action) == "--trash" ? "trash " : "link ") + sub + "/c");
            EXPECT_TRUE(skip || done) << name << " " << line.constData();
            acted += done;
        }
        if (!c.loop) {
            EXPECT_EQ(acted, 0) << name;
            EXPECT_EQ(r.status, 4) << name;
        } else {
            EXPECT_GT(swaps.load(), swapsInAct) << name;
        }
        // What was acted on was acted on in dl/sub: each trashed file came from there, each
        // linked name there is its kept file.
        if (QByteArray(c.action) == "--trash") {
            EXPECT_EQ(home.trashed().size(), acted) << name;
            for (const QString &f : home.trashed())
                EXPECT_TRUE(home.trashedFrom(f).startsWith(tree.path(QStringLiteral("t/dl/sub/c")))) << name;
        } else {
            int linked = 0;
            for (int i = 0; i < files; ++i)
                linked += inodeOf(tree.path(QStringLiteral("t/dl/sub/c%1").arg(i)))
                          == inodeOf(tree.path(QStringLiteral("t/keep/k%1").arg(i)));
            EXPECT_EQ(linked, acted) << name;
        }
    }
}

// --- Links that keep what the user had

namespace {

// A POSIX access list in the form of the system.posix_acl_access attribute: the owner rw, the
// user 65534 r, the group r, the mask r, the others r (the mode stays 0644).
QByteArray accessList()
{
    QByteArray acl;
    const auto le16 = [&](quint16 v) { acl.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            acl.append(char((v >> (8 * i)) & 0xff));
    };
    le32(2); // the version
    const struct { quint16 tag, perm; quint32 id; } entries[] = {
        {0x01, 6, 0xffffffff}, {0x02, 4, 65534}, {0x04, 4, 0xffffffff}, {0x10, 4, 0xffffffff}, {0x20, 4, 0xffffffff}};
    for (const auto &e : entries) {
        le16(e.tag);
        le16(e.perm);
        le32(e.id);
    }
    return acl;
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::lsetxattr(bytes(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

} // namespace

TEST(ScanActionChecks, LinkSkipsAPairWhoseOwnerPermissionsAccessListOrAttributesDiffer)
{
    // a/f is kept (--keep-first a b), b/f would become a link to it.
    struct Case
    {
        const char *name;
        std::function<bool(FixtureTree &)> setUp; // false: the case cannot be made here
        const char *reason;                       // null: the pair is alike and linked
    };
    const auto chmod = [](FixtureTree &t, const char *f, mode_t mode) {
        return ::chmod(bytes(t.path(QLatin1String(f))).constData(), mode) == 0;
    };
    const Case cases[] = {
        {"permissions", [&](FixtureTree &t) { return chmod(t, "a/f", 0644) && chmod(t, "b/f", 0600); },
         "it has other permissions than the kept file (0600, the kept file 0644)"},
        {"owner", [](FixtureTree &t) {
             return ::geteuid() == 0 && ::lchown(bytes(t.path(QStringLiteral("b/f"))).constData(), 65534, uid_t(-1)) == 0;
         }, "it has another owner than the kept file"},
        {"group", [](FixtureTree &t) {
             return ::geteuid() == 0 && ::lchown(bytes(t.path(QStringLiteral("b/f"))).constData(), uid_t(-1), 65534) == 0;
         }, "it has another group than the kept file"},
        {"access list", [&](FixtureTree &t) {
             return chmod(t, "a/f", 0644) && chmod(t, "b/f", 0644)
                    && setAttribute(t.path(QStringLiteral("b/f")), "system.posix_acl_access", accessList());
         }, "it has another access list (ACL) than the kept file"},
        {"extended attribute of the copy", [](FixtureTree &t) {
             return setAttribute(t.path(QStringLiteral("b/f")), "user.note", "mine");
         }, "it has other extended attributes than the kept file"},
        {"extended attribute of the kept file", [](FixtureTree &t) {
             return setAttribute(t.path(QStringLiteral("a/f")), "user.note", "theirs");
         }, "it has other extended attributes than the kept file"},
        {"alike", [&](FixtureTree &t) {
             return chmod(t, "a/f", 0600) && chmod(t, "b/f", 0600) && setAttribute(t.path(QStringLiteral("a/f")), "user.note", "same")
                    && setAttribute(t.path(QStringLiteral("b/f")), "user.note", "same");
         }, nullptr},
    };
    for (const Case &c : cases) {
        for (const bool anyway : {false, true}) {
            const std::string name = std::string(c.name) + (anyway ? " --link-any-attributes" : "");
            FixtureTree tree(QStringLiteral("a/f=same\nb/f=same\n"));
            if (!c.setUp(tree)) {
                std::printf("note: case '%s' cannot be made here (%s)\n", c.name, std::strerror(errno));
                continue;
            }
            QStringList args{QStringLiteral("--link"), QStringLiteral("--keep-first"), tree.path(QStringLiteral("a")),
                             tree.path(QStringLiteral("b"))};
            if (anyway)
                args.prepend(QStringLiteral("--link-any-attributes"));
            const quint64 kept = inodeOf(tree.path(QStringLiteral("a/f")));
            const quint64 copy = inodeOf(tree.path(QStringLiteral("b/f")));
            const QByteArray b = bytes(tree.path(QStringLiteral("b/f")));
            // A dry run says the same.
            for (const bool dry : {true, false}) {
                const ScanRun r = scan(dry ? QStringList{QStringLiteral("--dry-run")} + args : args);
                const bool linked = anyway || !c.reason;
                EXPECT_EQ(r.status, linked ? 0 : 4) << name << r.err.constData();
                if (linked)
                    EXPECT_EQ(r.out, (dry ? "would link " : "link ") + b + " -> " + bytes(tree.path(QStringLiteral("a/f"))) + "\n")
                        << name;
                else
                    EXPECT_EQ(r.out, "skip " + b + ": " + c.reason + "\n") << name;
                EXPECT_EQ(inodeOf(tree.path(QStringLiteral("b/f"))), linked && !dry ? kept : copy) << name << dry;
            }
            EXPECT_TRUE(temporaryLinks(tree.root()).isEmpty()) << name;
        }
    }
}

TEST(ScanActionChecks, OptionsOfTheActionsNeedTheirAction)
{
    FixtureTree tree(QStringLiteral("a/f=x\n"));
    const struct { QStringList args; const char *says; } cases[] = {
        {{QStringLiteral("--no-wait"), tree.root()}, "option --no-wait needs --trash, --link or --reflink"},
        {{QStringLiteral("--link-any-attributes"), tree.root()}, "option --link-any-attributes needs --link"},
        {{QStringLiteral("--trash"), QStringLiteral("--link-any-attributes"), tree.root()},
         "option --link-any-attributes needs --link"},
    };
    for (const auto &c : cases) {
        const ScanRun r = scan(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
    }
}

// --- Keep rules see every name of a file

namespace {

// a/one.txt has a second name, c/hardlink.txt; b/one-copy.txt and b/sub/with space.txt are
// copies of it; a/two and c/two are another pair. All have the same time. (In the table's
// order the file comes first under c/hardlink.txt, so that is the name the list shows.)
void namesTree(FixtureTree &tree)
{
    tree.add(QStringLiteral("a/one.txt=one\nb/one-copy.txt=one\nb/sub/with space.txt=one\na/two=tw\nc/two=tw\n"));
    for (const char *f : {"a/one.txt", "b/one-copy.txt", "b/sub/with space.txt", "a/two", "c/two"})
        tree.setTime(QLatin1String(f), 1700000000);
    ASSERT_EQ(::link(bytes(tree.path(QStringLiteral("a/one.txt"))).constData(),
                     bytes(tree.path(QStringLiteral("c/hardlink.txt"))).constData()), 0);
}

} // namespace

TEST(ScanActionChecks, KeepRulesDecideBetweenFilesSeeingEveryNameOfEach)
{
    const struct { const char *name; QStringList options; QStringList targets; QStringList gone; } cases[] = {
        // a/one.txt's file is of target a, the first: it stays under both its names.
        {"--keep-first a b c", {QStringLiteral("--keep-first")}, {"a", "b", "c"},
         {"b/one-copy.txt", "b/sub/with space.txt", "c/two"}},
        // b comes first: b/one-copy.txt stays, and the file named a/one.txt and c/hardlink.txt
        // goes under both names.
        {"--keep-first b a c", {QStringLiteral("--keep-first")}, {"b", "a", "c"},
         {"a/one.txt", "c/hardlink.txt", "b/sub/with space.txt", "c/two"}},
        // One of its names lies under the keep folder c: the file is kept, its copies go.
        {"--keep c", {QStringLiteral("--keep"), QStringLiteral("c")}, {"a", "b"},
         {"b/one-copy.txt", "b/sub/with space.txt", "a/two"}},
    };
    for (const auto &c : cases) {
        FixtureTree tree;
        namesTree(tree);
        TrashHome home;
        QStringList args{QStringLiteral("--trash")};
        for (const QString &o : c.options)
            args.append(o == QLatin1String("c") ? tree.path(o) : o);
        for (const QString &t : c.targets)
            args.append(tree.path(t));
        const ScanRun r = scan(args);
        EXPECT_EQ(r.status, 0) << c.name << r.out.constData() << r.err.constData();
        QList<QByteArray> expected;
        for (const QString &g : c.gone)
            expected.append("trash " + bytes(tree.path(g)));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedLines(r.out), expected) << c.name << r.out.constData();
        for (const char *f : {"a/one.txt", "c/hardlink.txt", "b/one-copy.txt", "b/sub/with space.txt", "a/two", "c/two"})
            EXPECT_EQ(QFile::exists(tree.path(QLatin1String(f))), !c.gone.contains(QLatin1String(f))) << c.name << f;
        EXPECT_EQ(home.trashed().size(), c.gone.size()) << c.name;
        EXPECT_EQ(home.infos().size(), c.gone.size()) << c.name;
    }
}

TEST(ScanActionChecks, LinkReplacesEveryNameOfAFileSoThatNoDuplicateIsLeft)
{
    FixtureTree tree;
    namesTree(tree);
    const QStringList targets{tree.path(QStringLiteral("b")), tree.path(QStringLiteral("a")), tree.path(QStringLiteral("c"))};
    const ScanRun r = scan(QStringList{QStringLiteral("--link"), QStringLiteral("--keep-first")} + targets);
    EXPECT_EQ(r.status, 0) << r.out.constData() << r.err.constData();
    const QByteArray kept = bytes(tree.path(QStringLiteral("b/one-copy.txt")));
    EXPECT_EQ(sortedLines(r.out), QList<QByteArray>({
                                      "link " + bytes(tree.path(QStringLiteral("a/one.txt"))) + " -> " + kept,
                                      "link " + bytes(tree.path(QStringLiteral("b/sub/with space.txt"))) + " -> " + kept,
                                      "link " + bytes(tree.path(QStringLiteral("c/hardlink.txt"))) + " -> " + kept,
                                      "link " + bytes(tree.path(QStringLiteral("c/two"))) + " -> " + bytes(tree.path(QStringLiteral("a/two"))),
                                  }));
    for (const char *f : {"a/one.txt", "c/hardlink.txt", "b/sub/with space.txt"})
        EXPECT_EQ(inodeOf(tree.path(QLatin1String(f))), inodeOf(tree.path(QStringLiteral("b/one-copy.txt")))) << f;
    // A second run finds no duplicate left.
    const ScanRun again = scan(QStringList{QStringLiteral("--link")} + targets);
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.isEmpty()) << again.out.constData();
}

TEST(ScanActionChecks, TheListShowsAFileOnceAndTheJsonGivesItsOtherNames)
{
    FixtureTree tree;
    namesTree(tree);
    QTemporaryDir lists, json;
    const QStringList targets{tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b")), tree.path(QStringLiteral("c"))};
    ASSERT_EQ(scan(QStringList{QStringLiteral("-d"), QStringLiteral("-o"), lists.path()} + targets).status, 0);
    ASSERT_EQ(scan(QStringList{QStringLiteral("-d"), QStringLiteral("--json"), QStringLiteral("--keep-first"),
                               QStringLiteral("-o"), json.path()} + targets).status, 0);
    // The list: one name of the file, as before.
    const QByteArray list = contentsOf(lists.path() + QStringLiteral("/duplicates.txt"));
    EXPECT_EQ(list.count(bytes(tree.path(QStringLiteral("a/one.txt")))) + list.count(bytes(tree.path(QStringLiteral("c/hardlink.txt")))), 1)
        << list.constData();
    EXPECT_TRUE(list.contains("3 duplicates")) << list.constData();

    const QJsonObject doc = QJsonDocument::fromJson(contentsOf(json.path() + QStringLiteral("/twinfold.json"))).object();
    const QJsonArray groups = doc.value(QStringLiteral("duplicates")).toArray();
    int withOthers = 0;
    for (const QJsonValue &g : groups) {
        for (const QJsonValue &v : g.toObject().value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = v.toObject();
            if (!f.contains(QStringLiteral("otherPaths")))
                continue;
            ++withOthers;
            QStringList all{f.value(QStringLiteral("path")).toString()};
            for (const QJsonValue &p : f.value(QStringLiteral("otherPaths")).toArray())
                all.append(p.toString());
            all.sort();
            EXPECT_EQ(all, QStringList({tree.path(QStringLiteral("a/one.txt")), tree.path(QStringLiteral("c/hardlink.txt"))}));
            EXPECT_TRUE(f.value(QStringLiteral("kept")).toBool()); // of the first target, under a/one.txt
        }
    }
    EXPECT_EQ(withOthers, 1);
}

// --- Signals in the middle of a step

TEST(ScanActionChecks, CtrlCStopsAfterTheFileInHandAndNoSignalLeavesAStepHalfMade)
{
    // Three pairs; d2's copies go. The signal comes at the worst moment of the first step: the
    // trash's record written and the file not yet moved; the temporary link made and not yet
    // renamed over the copy.
    const struct { const char *seam; const char *signal; int count; } cases[] = {
        {"trash", "INT", 1}, {"trash", "INT", 2}, {"trash", "TERM", 1}, {"trash", "HUP", 1},
        {"link", "INT", 1},  {"link", "INT", 2},  {"link", "TERM", 1},  {"link", "HUP", 1},
    };
    for (const auto &c : cases) {
        const std::string name = std::string(c.seam) + " SIG" + c.signal + " x" + std::to_string(c.count);
        FixtureTree tree(QStringLiteral("d1/f1=one\nd1/f2=two\nd1/f3=three\nd2/f1=one\nd2/f2=two\nd2/f3=three\n"));
        TrashHome home;
        QProcess p;
        p.start(QStringLiteral(TWINFOLD_SCAN_SEAMS),
                {QString::fromLatin1(c.seam), QString::fromLatin1(c.signal), QString::number(c.count), QStringLiteral("-q"),
                 QStringLiteral("--no-cache"), QLatin1String(c.seam) == QLatin1String("trash") ? QStringLiteral("--trash") : QStringLiteral("--link"),
                 QStringLiteral("--keep-first"), tree.path(QStringLiteral("d1")), tree.path(QStringLiteral("d2"))});
        ASSERT_TRUE(p.waitForFinished(120000)) << name;
        const QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        if (QByteArray(c.signal) == "INT") {
            // The first Ctrl-C stops after the file in hand (a second one with it ends the
            // program once that step is made).
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << name;
            EXPECT_TRUE(p.exitCode() == 1 || (c.count == 2 && p.exitCode() == 130)) << name << " " << p.exitCode() << err.constData();
        } else {
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << name << " " << p.exitCode() << err.constData();
        }
        // The one step was made whole, and its line written; nothing after it.
        const QList<QByteArray> lines = sortedLines(out);
        EXPECT_EQ(lines.size(), 1) << name << out.constData();
        const QByteArray verb = QByteArray(c.seam) == "trash" ? "trash " : "link ";
        for (const QByteArray &line : lines)
            EXPECT_TRUE(line.startsWith(verb + bytes(tree.path(QStringLiteral("d2/f"))))) << name << line.constData();
        int acted = 0;
        for (const char *f : {"f1", "f2", "f3"}) {
            const QString copy = tree.path(QStringLiteral("d2/") + QLatin1String(f));
            acted += QByteArray(c.seam) == "trash" ? !QFile::exists(copy)
                                                    : inodeOf(copy) == inodeOf(tree.path(QStringLiteral("d1/") + QLatin1String(f)));
        }
        EXPECT_EQ(acted, 1) << name;
        EXPECT_TRUE(temporaryLinks(tree.root()).isEmpty()) << name;
        EXPECT_EQ(home.trashed().size(), QByteArray(c.seam) == "trash" ? 1 : 0) << name;
        EXPECT_EQ(home.infos().size(), home.trashed().size()) << name; // every record has its file
    }
}

} // namespace tf::test

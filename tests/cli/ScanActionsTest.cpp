// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan acting on what it found and writing for scripts, run in this process on fixture
// trees: --trash and --link with keep folders and the keep rules, files changed after the
// comparison, --dry-run, the trash failing, -0 and --lf read back by bash, and the JSON
// checked against the lists.
#include "cli/ScanCommand.h"
#include "platform/FileAccess.h"
#include "platform/ListFileWriter.h"
#include "platform/Trash.h"
#include "run/FileTable.h"
#include "run/RunState.h"
#include "support/CapturedStream.h"
#include "support/RunReset.h"
#include "support/FixtureTree.h"
#include "support/TrashHome.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the global
// namespace beside QString. Without it a failed comparison would fall back on the generic
// container printout, not readable text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {
namespace {


// The command runs inside the test process, so what one run leaves behind would reach the next.
// This also drops injected trash faults and the after-search hook, so a test that needs either
// must set it after calling this, not before.
void resetRun()
{
    ResetRun();
    TrashFaults::clear();
    cli::SetAfterSearchHook({});
}

// The status starts at -1, so a run that never got as far as the command cannot pass for a
// success.
struct ScanRun
{
    int status = -1;
    QByteArray out, err;
};

// Runs the command once with -q in front of the arguments and hands back its status and both
// streams. It resets before and after the run, so a hook or trash fault set by the caller would be
// lost here; tests that need one repeat these steps by hand.
ScanRun scan(QStringList args)
{
    resetRun();
    args.prepend(QStringLiteral("-q"));
    ScanRun r;
    {
        // Both captures live only in this block, so their texts are taken before it ends, and the
        // reset and the caller's own output come after it.
        Captured out(STDOUT_FILENO);
        Captured err(STDERR_FILENO);
        r.status = cli::RunScanCommand(args);
        r.err = err.text();
        r.out = out.text();
    }
    resetRun();
    return r;
}

// Gives the path in the file system's encoding, the form that lstat takes and that the expected
// output lines are built from.
QByteArray bytes(const QString &path) { return QFile::encodeName(path); }

// Every file under `root` (hidden ones too): its contents' hash and its inode.
QMap<QString, QPair<QByteArray, quint64>> snapshot(const QString &root)
{
    // A map ordered by path makes the keys of two snapshots directly comparable, whatever order
    // the directory walk gave them in.
    QMap<QString, QPair<QByteArray, quint64>> files;
    // Hidden and system entries are included so that a leftover with a dot name would show up as
    // an extra key.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        struct stat st;
        ::lstat(bytes(path).constData(), &st);
        // The inode stands beside the hash because linking replaces a file without altering its
        // contents. Comparing whole entries notices that, comparing only the first half does not.
        files.insert(path, {QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), quint64(st.st_ino)});
    }
    return files;
}

// Gives 0 when the path cannot be examined. In a set of inodes a missing file therefore adds a
// second value beside its group's real one, and a check for a single inode fails.
quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(bytes(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Photos kept in keep/, copies of them (same times, as cp -a makes them) in dl/, and groups
// that lie in dl/ alone.
const char *const Tree = R"(
    keep/p1.jpg=first photo
    keep/album/p2.jpg=second photo
    dl/p1.jpg=first photo
    dl/sub/p2 copy.jpg=second photo
    dl/x=triple
    dl/y=triple
    dl/z=triple
    dl/ca=changed later
    dl/cb=changed later
)";

// Gives all nine files one time, so the default rule of keeping the newest cannot decide. What is
// left to choose by is the keep folder, the target order and the path.
void sameTimes(FixtureTree &tree)
{
    for (const char *f : {"keep/p1.jpg", "keep/album/p2.jpg", "dl/p1.jpg", "dl/sub/p2 copy.jpg", "dl/x",
                          "dl/y", "dl/z", "dl/ca", "dl/cb"})
        tree.setTime(QString::fromLatin1(f), 1700000000);
}

// The hook's lambda captures nothing and reaches the current tree through this pointer. It points
// at a local of the test, so it must be set anew for each tree and the hook cleared before that
// tree goes.
FixtureTree *hookTree = nullptr;

} // namespace

// Both cases must give the same result, with seven files in dl/ accounted for: two trashed, three
// skipped with a reason, and dl/x and dl/ca kept, which get no line. The run is written out here
// since scan() would clear the hook.
TEST(ScanActions, TrashLeavesTheKeepFolderWholeAndOneFileOfEachGroup)
{
    // The keep folder as no target (searched as one of its own), and as a target listed after
    // the other one, so that with equal times the target order alone would keep the copy in dl/.
    const struct { const char *name; bool keepIsTarget; } cases[] = {{"keep folder added", false},
                                                                     {"keep folder a later target", true}};
    // Trashing alters the tree, so each case builds its own tree and trash.
    for (const auto &c : cases) {
        FixtureTree tree(QString::fromLatin1(Tree));
        sameTimes(tree);
        TrashHome home;
        QStringList args{QStringLiteral("--trash"), QStringLiteral("--keep"), tree.path(QStringLiteral("keep")),
                         tree.path(QStringLiteral("dl"))};
        if (c.keepIsTarget)
            args.append(tree.path(QStringLiteral("keep")));
        // Taken before the run, so that a file missing from the keep folder afterwards shows as a
        // missing key.
        const auto keepBefore = snapshot(tree.path(QStringLiteral("keep")));

        // After the comparison, dl/cb (to be trashed: dl/ca comes first by path) and dl/x (the
        // file kept of its group) change their times.
        hookTree = &tree;
        // Has to come before the hook is installed, since it clears it.
        resetRun();
        const ScanRun r = [&] {
            ScanRun run;
            Captured out(STDOUT_FILENO);
            Captured err(STDERR_FILENO);
            // Called between the comparison and the actions, which is the only moment when a
            // change makes the results stale without altering what was found.
            cli::SetAfterSearchHook([] {
                // A changed file that was about to be trashed is skipped alone, which gives one
                // line.
                hookTree->setTime(QStringLiteral("dl/cb"), 1700000100);
                // A changed kept file holds back its whole group: dl/y and dl/z are untouched
                // themselves, yet neither may go once the copy that stays is no longer known to
                // match.
                hookTree->setTime(QStringLiteral("dl/x"), 1700000100);
            });
            run.status = cli::RunScanCommand(QStringList{QStringLiteral("-q")} + args);
            run.err = err.text();
            run.out = out.text();
            return run;
        }();
        resetRun();

        // Any skipped file gives 4, even though two others were trashed in the same run.
        EXPECT_EQ(r.status, 4) << c.name << r.err.constData();
        QList<QByteArray> lines = r.out.split('\n');
        // The output ends with a newline, so the split leaves one empty piece at the end. Taking
        // it off also checks that the last line was finished.
        ASSERT_EQ(lines.takeLast(), QByteArray());
        // Sorted because the order of the actions is not what is tested here.
        std::sort(lines.begin(), lines.end());
        const QByteArray dl = bytes(tree.path(QStringLiteral("dl")));
        EXPECT_EQ(lines, QList<QByteArray>({
                             "skip " + dl + "/cb: it changed since it was compared",
                             "skip " + dl + "/y: the kept file: it changed since it was compared",
                             "skip " + dl + "/z: the kept file: it changed since it was compared",
                             "trash " + dl + "/p1.jpg",
                             "trash " + dl + "/sub/p2 copy.jpg",
                         }))
            << c.name << r.out.constData();

        // The keep folder is whole; every group keeps a file; the skipped ones are in place.
        EXPECT_EQ(snapshot(tree.path(QStringLiteral("keep"))).keys(), keepBefore.keys()) << c.name;
        for (const char *f : {"dl/x", "dl/y", "dl/z", "dl/ca", "dl/cb"})
            EXPECT_TRUE(QFile::exists(tree.path(QString::fromLatin1(f)))) << c.name << f;
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("dl/p1.jpg"))));
        EXPECT_FALSE(QFile::exists(tree.path(QStringLiteral("dl/sub/p2 copy.jpg"))));
        QStringList trashed = home.trashed();
        trashed.sort();
        EXPECT_EQ(trashed, QStringList({QStringLiteral("p1.jpg"), QStringLiteral("p2 copy.jpg")})) << c.name;
        // Both folders hold a p1.jpg, so the name in the trash does not tell which one went; the
        // recorded origin does.
        EXPECT_EQ(home.trashedFrom(QStringLiteral("p1.jpg")), tree.path(QStringLiteral("dl/p1.jpg")));
    }
}

// Each case leaves exactly one of two equal files, and the table names the one expected to stay.
TEST(ScanActions, KeepRulesChooseTheFileLeft)
{
    // Equal contents in a/ and b/, b's copy the newer one.
    const struct { const char *option; const char *left; } cases[] = {
        {nullptr, "b/f"},          // --keep-newest is the default
        {"--keep-newest", "b/f"},
        {"--keep-oldest", "a/f"},
        {"--keep-first", "b/f"},   // b is listed first below
    };
    for (const auto &c : cases) {
        FixtureTree tree(QStringLiteral("a/f=same\nb/f=same\n"));
        tree.setTime(QStringLiteral("a/f"), 1600000000);
        tree.setTime(QStringLiteral("b/f"), 1700000000);
        TrashHome home;
        // The target order runs against the alphabet, so keeping the first target gives b/f where
        // the order of the paths would give a/f.
        QStringList args{QStringLiteral("--trash"), tree.path(QStringLiteral("b")), tree.path(QStringLiteral("a"))};
        if (c.option)
            args.prepend(QString::fromLatin1(c.option));
        // With the times set above, b/f would win by age as well as by position. Making a/f the
        // newest separates the two rules: only the target order still leaves b/f.
        if (QByteArray(c.option ? c.option : "") == "--keep-first")
            tree.setTime(QStringLiteral("a/f"), 1800000000); // the newest, yet not in the first target
        const ScanRun r = scan(args);
        EXPECT_EQ(r.status, 0) << (c.option ? c.option : "default") << r.err.constData();
        EXPECT_TRUE(QFile::exists(tree.path(QString::fromLatin1(c.left)))) << (c.option ? c.option : "default");
        // One file in the trash, together with the expected one still in place, means the other of
        // the pair went.
        EXPECT_EQ(home.trashed().size(), 1) << (c.option ? c.option : "default");
    }
}

TEST(ScanActions, LinkLeavesOneInodePerGroupWithEveryPathInPlace)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    sameTimes(tree);
    // Covers the whole tree, so that stray names anywhere in it and changed contents can both be
    // noticed.
    const auto before = snapshot(tree.root());
    const ScanRun r = scan({QStringLiteral("--link"), QStringLiteral("--keep"), tree.path(QStringLiteral("keep")),
                        tree.path(QStringLiteral("dl"))});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    const QByteArray root = bytes(tree.root());
    EXPECT_TRUE(r.out.contains("link " + root + "/dl/p1.jpg -> " + root + "/keep/p1.jpg\n")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("link " + root + "/dl/y -> " + root + "/dl/x\n")) << r.out.constData();
    // One line for each file replaced: one for each photo copy, two for dl/y and dl/z, one for
    // dl/cb.
    EXPECT_EQ(r.out.count('\n'), 5) << r.out.constData();

    // Every path is there with its contents, and nothing else is (no temporary name is left).
    const auto after = snapshot(tree.root());
    // Equal key lists rule out both a lost path and an extra one, and they let the loop below look
    // up every path in the earlier snapshot.
    ASSERT_EQ(after.keys(), before.keys());
    // Only the hashes are compared, because the inodes of the replaced files are meant to differ
    // now.
    for (auto it = after.begin(); it != after.end(); ++it)
        EXPECT_EQ(it.value().first, before.value(it.key()).first) << qPrintable(it.key());
    const QStringList groups[] = {
        {QStringLiteral("keep/p1.jpg"), QStringLiteral("dl/p1.jpg")},
        {QStringLiteral("keep/album/p2.jpg"), QStringLiteral("dl/sub/p2 copy.jpg")},
        {QStringLiteral("dl/x"), QStringLiteral("dl/y"), QStringLiteral("dl/z")},
        {QStringLiteral("dl/ca"), QStringLiteral("dl/cb")},
    };
    for (const QStringList &g : groups) {
        // Names of one file share an inode, so a linked group shrinks to a single entry whatever
        // its size.
        QSet<quint64> inodes;
        for (const QString &f : g)
            inodes.insert(inodeOf(tree.path(f)));
        EXPECT_EQ(inodes.size(), 1) << qPrintable(g.join(QLatin1Char(' ')));
    }
    // The keep folder's files are the very files they were.
    EXPECT_EQ(inodeOf(tree.path(QStringLiteral("keep/p1.jpg"))), before.value(tree.path(QStringLiteral("keep/p1.jpg"))).second);

    // A second run finds nothing to do.
    const ScanRun again = scan({QStringLiteral("--link"), tree.path(QStringLiteral("dl")), tree.path(QStringLiteral("keep"))});
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(again.out.isEmpty()) << again.out.constData();
}

TEST(ScanActions, DryRunChangesNothing)
{
    const struct { const char *action; const char *line; } cases[] = {
        {"--trash", "would trash "},
        {"--link", "would link "},
    };
    for (const auto &c : cases) {
        // The times are left as the fixture makes them, since only the number and form of the
        // lines matter, not which file of a group would stay.
        FixtureTree tree(QString::fromLatin1(Tree));
        TrashHome home;
        const auto before = snapshot(tree.root());
        const ScanRun r = scan({QString::fromLatin1(c.action), QStringLiteral("--dry-run"), QStringLiteral("--keep"),
                            tree.path(QStringLiteral("keep")), tree.path(QStringLiteral("dl"))});
        EXPECT_EQ(r.status, 0) << c.action << r.err.constData();
        // The same five files that a real run would act on: all nine less one for each of the four
        // groups.
        EXPECT_EQ(r.out.count('\n'), 5) << r.out.constData();
        for (const QByteArray &line : r.out.split('\n'))
            if (!line.isEmpty())
                EXPECT_TRUE(line.startsWith(c.line)) << line.constData();
        const auto after = snapshot(tree.root());
        // Hashes and inodes are both compared, so a file replaced by a link would be noticed
        // although its contents are the same.
        EXPECT_EQ(after, before) << c.action;
        EXPECT_TRUE(home.trashed().isEmpty()) << c.action;
    }
}

// The trash is made to refuse the move, and the file must stay where it was with the reason
// printed.
TEST(ScanActions, AFailedActionIsSkippedAndGivesStatusFour)
{
    FixtureTree tree(QStringLiteral("a/f=same\nb/f=same\nc/lone=alone\n"));
    // The older time makes a/f the one to be trashed under the default rule, so the skip line can
    // be foretold.
    tree.setTime(QStringLiteral("a/f"), 1600000000);
    tree.setTime(QStringLiteral("b/f"), 1700000000);
    TrashHome home;
    resetRun();
    // Set after the reset, which would clear it; for the same reason this run does not go through
    // scan().
    TrashFaults::failMove(bytes(home.trash()), EACCES);
    ScanRun r;
    {
        Captured out(STDOUT_FILENO);
        Captured err(STDERR_FILENO);
        r.status = cli::RunScanCommand({QStringLiteral("-q"), QStringLiteral("--trash"), tree.root()});
        r.err = err.text();
        r.out = out.text();
    }
    resetRun();
    EXPECT_EQ(r.status, 4) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("skip " + bytes(tree.path(QStringLiteral("a/f"))) + ": It cannot be moved into"))
        << r.out.constData();
    EXPECT_EQ(r.out.count('\n'), 1);
    EXPECT_TRUE(QFile::exists(tree.path(QStringLiteral("a/f"))));
    EXPECT_TRUE(home.infos().isEmpty()); // its record went again

    // Nothing to do is no failure; a lone file is never touched.
    const ScanRun nothing = scan({QStringLiteral("--trash"), tree.path(QStringLiteral("c"))});
    EXPECT_EQ(nothing.status, 0);
    EXPECT_TRUE(nothing.out.isEmpty());
}

// Each combination must be refused with status 2, its message on the error stream and nothing on
// standard output, so a script never takes a refusal for a result.
TEST(ScanActions, OptionsThatCannotGoTogetherAreBadUsage)
{
    FixtureTree tree(QStringLiteral("a/f=x\n"));
    const QString t = tree.root();
    // The texts are matched as parts of the message. Most cases give a real target, so that a lack
    // of one cannot be the reason for refusal. The bare --keep stands last without one, because a
    // path after it would be taken as its folder; with -o the first path is its folder and the
    // second the target.
    const struct { QStringList args; const char *says; } cases[] = {
        {{QStringLiteral("--trash"), QStringLiteral("--link"), t}, "options --trash and --link cannot be used together"},
        {{QStringLiteral("--dry-run"), t}, "option --dry-run needs --trash, --link or --reflink"},
        {{QStringLiteral("--trash"), QStringLiteral("--reflink"), t}, "options --trash and --reflink cannot be used together"},
        {{QStringLiteral("--reflink"), QStringLiteral("--link"), t}, "options --link and --reflink cannot be used together"},
        {{QStringLiteral("--reflink"), QStringLiteral("--link-any-attributes"), t}, "option --link-any-attributes needs --link"},
        {{QStringLiteral("--reflink"), QStringLiteral("-0"), t}, "options --null and --reflink cannot be used together"},
        {{QStringLiteral("--reflink"), QStringLiteral("--json"), t}, "options --reflink and --json without --output cannot be used together"},
        {{QStringLiteral("--lf"), QStringLiteral("-0"), t}, "options --lf and --null cannot be used together"},
        {{QStringLiteral("-0"), QStringLiteral("--json"), t}, "options --null and --json cannot be used together"},
        {{QStringLiteral("--lf"), QStringLiteral("-o"), t, t}, "options --lf and --output cannot be used together"},
        {{QStringLiteral("--trash"), QStringLiteral("--json"), t}, "cannot be used together"},
        {{QStringLiteral("--keep-oldest"), QStringLiteral("--keep-first"), t}, "only one of --keep-newest"},
        {{QStringLiteral("--keep")}, "option --keep needs a folder"},
        {{QStringLiteral("--keep=")}, "option --keep needs a folder"},
        {{QStringLiteral("--keep"), tree.path(QStringLiteral("nope")), t}, "no such folder"},
    };
    for (const auto &c : cases) {
        const ScanRun r = scan(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

namespace {

// Runs a bash script with the file `input` as its standard input; gives its standard output.
QByteArray bash(const QString &script, const QString &input)
{
    QProcess p;
    p.setStandardInputFile(input);
    // The script goes as one argument of its own, so no further shell quoting is applied to it on
    // the way.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    // Waits for at most a minute. If bash cannot start or does not end in time, what was read so
    // far is returned, possibly nothing, and a comparison with expected text fails.
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// The file object closes on return, which flushes the text before bash opens the path. The file
// lasts as long as `dir`, which the caller must keep.
QString saved(const QByteArray &text, QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// Names a shell loop has to carry whole: blanks, a newline, a tab, a leading dash.
const char *const ScriptTree = R"(
    a/with space.txt=same
    a/-dash=same
    b/plain=same
    b/e1
    b/e2
    c/two.bin#300
    d/two.bin#300
)";

} // namespace

TEST(ScanOutput, NullAndLfListsReadBackByAShellLoop)
{
    FixtureTree tree(QString::fromLatin1(ScriptTree));
    // Written by a separate call because the tree text gives one file per line and cannot hold a
    // name with a newline in it.
    tree.writeBytes("a/new\nline", "same");
    tree.writeBytes("b/tab\there", "same");
    QTemporaryDir dir;

    // -0: each group's paths, then an empty record. The loop checks each path names a file and
    // prints the groups as it read them.
    const ScanRun dups = scan({QStringLiteral("-0"), QStringLiteral("-d"), tree.root()});
    ASSERT_EQ(dups.status, 0) << dups.err.constData();
    // An empty IFS and -r keep blanks and backslashes, and the empty delimiter makes read stop at
    // NUL. Five paths and an empty record count n up to 5, print "group of 5" and start again from
    // 0. A missing file or a group without its end adds a line, which fails the comparison below.
    const QByteArray groups = bash(QStringLiteral(R"(
        n=0
        while IFS= read -r -d '' p; do
          if [ -z "$p" ]; then echo "group of $n"; n=0; continue; fi
          [ -f "$p" ] || echo "missing: $p"
          n=$((n + 1))
        done
        [ "$n" = 0 ] || echo "unended group of $n")"), saved(dups.out, dir, QStringLiteral("d0")));
    QList<QByteArray> lines = groups.split('\n');
    lines.removeAll(QByteArray());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, QList<QByteArray>({"group of 2", "group of 5"})) << groups.constData();

    // The zero-length list: one path per NUL, no group end.
    const ScanRun zero = scan({QStringLiteral("--null"), QStringLiteral("-z"), tree.root()});
    // Compared byte for byte and unsorted, so the order and the final NUL are checked too.
    EXPECT_EQ(zero.out, bytes(tree.path(QStringLiteral("b/e1"))) + '\0' + bytes(tree.path(QStringLiteral("b/e2"))) + '\0');

    // --lf: the lists with LF line ends, read line by line; every listed path is a file (a path
    // with a control character is written quoted, and reads back with its quoting taken away).
    const ScanRun lf = scan({QStringLiteral("--lf"), tree.root()});
    ASSERT_EQ(lf.status, 0) << lf.err.constData();
    EXPECT_FALSE(lf.out.contains('\r'));
    const ScanRun crlf = scan({QStringLiteral("--crlf"), tree.root()});
    // Replacing works in place, so it is done on a copy; the original is still needed for the last
    // check. Equality shows that the two forms differ in their line ends alone.
    EXPECT_EQ(QByteArray(crlf.out).replace("\r\n", "\n"), lf.out);
    // The case picks out lines that begin with a tab, a slash or $', and passes over the rest as
    // headings. One leading tab is stripped; if $' comes next, eval lets bash undo the quoting, so
    // the escaped newline becomes a real one before the file test.
    const QString loop = QStringLiteral(R"(
        while IFS= read -r line; do
          # A path: after a tab in the groups, alone on its line in the zero-length list.
          case $line in
            $'\t'*|/*|"\$'"*) p=${line#$'\t'}
                    case $p in "\$'"*) eval "p=$p";; esac
                    if [ -f "$p" ]; then echo found; else echo "missing: $p"; fi;;
          esac
        done)");
    const QByteArray read = bash(loop, saved(lf.out, dir, QStringLiteral("lf")));
    // Seven duplicates are the five files holding "same" and the two two.bin; then come the two
    // empty files, and the two two.bin again for their shared name.
    EXPECT_EQ(read, QByteArray("found\n").repeated(7 + 2 + 2)) << read.constData(); // dups, zero, same
    // The CR LF form is not what a shell loop reads.
    EXPECT_FALSE(bash(loop, saved(crlf.out, dir, QStringLiteral("crlf"))).contains("found"));
}

// Scans one tree twice, once to list files and once to JSON, then compares the groups with the
// lists and the file details with what lstat says. Neither run acts on the files, so both describe
// the same state.
TEST(ScanOutput, JsonAgreesWithTheLists)
{
    FixtureTree tree(QString::fromLatin1(ScriptTree));
    // A lone 0xE9 byte is no valid UTF-8, so a JSON string cannot carry this name exactly.
    tree.writeBytes("a/caf\xe9", "same");       // not UTF-8
    tree.writeBytes("b/new\nline", "same");     // quoted in the lists
    tree.writeBytes("c/plain", "same");
    tree.setTime(QStringLiteral("a/with space.txt"), 1700000000);
    QTemporaryDir out;
    const QString lists = out.path() + QStringLiteral("/lists"), json = out.path() + QStringLiteral("/json");
    const QStringList targets{tree.path(QStringLiteral("a")), tree.path(QStringLiteral("b")),
                              tree.path(QStringLiteral("c")), tree.path(QStringLiteral("d"))};
    ASSERT_EQ(scan(QStringList{QStringLiteral("-o"), lists} + targets).status, 0);
    const QStringList jsonArgs = QStringList{QStringLiteral("--json"), QStringLiteral("-o"), json,
                                             QStringLiteral("--keep"), tree.path(QStringLiteral("b"))} + targets;
    ASSERT_EQ(scan(jsonArgs).status, 0);

    QFile f(json + QStringLiteral("/twinfold.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.value(QStringLiteral("tool")).toString(), QStringLiteral("twinfold-scan"));
    EXPECT_FALSE(doc.value(QStringLiteral("version")).toString().isEmpty());
    QStringList command;
    for (const QJsonValue &v : doc.value(QStringLiteral("command")).toArray())
        command.append(v.toString());
    // The recorded command includes the program's name and the -q that scan() puts in front.
    EXPECT_EQ(command, (QStringList{QStringLiteral("twinfold-scan"), QStringLiteral("-q")} + jsonArgs));
    EXPECT_FALSE(doc.value(QStringLiteral("stopped")).toBool());
    EXPECT_TRUE(doc.value(QStringLiteral("errors")).toArray().isEmpty());

    // The groups of a list file: each group's exact paths, in order.
    const auto listGroups = [](const QString &file) {
        QFile l(file);
        l.open(QIODevice::ReadOnly);
        QList<QList<QByteArray>> groups;
        bool inGroup = false;
        for (const QByteArray &line : l.readAll().split('\n')) {
            // Removes the CR of a CR LF line end, which would otherwise count as part of the path.
            const QByteArray t = line.endsWith('\r') ? line.chopped(1) : line;
            if (t.startsWith('\t')) {
                if (!inGroup)
                    groups.append(QList<QByteArray>());
                inGroup = true;
                bool ok = false;
                groups.last().append(UnquoteListPath(t.mid(1), &ok));
                EXPECT_TRUE(ok) << t.constData();
            } else {
                inGroup = false;
            }
        }
        return groups;
    };
    // Where pathBytes is present it holds the raw name in base64 and takes precedence; otherwise
    // the text path is encoded as the file system has it. Either way the result can be compared
    // with a list entry or given to lstat.
    const auto exact = [](const QJsonObject &file) {
        return file.contains(QStringLiteral("pathBytes"))
                   ? QByteArray::fromBase64(file.value(QStringLiteral("pathBytes")).toString().toLatin1())
                   : QFile::encodeName(file.value(QStringLiteral("path")).toString());
    };
    const auto jsonGroups = [&](const QString &key) {
        QList<QList<QByteArray>> groups;
        for (const QJsonValue &g : doc.value(key).toArray()) {
            groups.append(QList<QByteArray>());
            for (const QJsonValue &file : g.toObject().value(QStringLiteral("files")).toArray())
                groups.last().append(exact(file.toObject()));
        }
        return groups;
    };
    // Nested lists compare in order, so the sequence of the groups and of the paths within each
    // must agree as well.
    EXPECT_EQ(jsonGroups(QStringLiteral("duplicates")), listGroups(lists + QStringLiteral("/duplicates.txt")));
    EXPECT_EQ(jsonGroups(QStringLiteral("sameName")), listGroups(lists + QStringLiteral("/same-name.txt")));
    QList<QByteArray> zero;
    for (const QJsonValue &z : doc.value(QStringLiteral("zeroLength")).toArray())
        zero.append(exact(z.toObject()));
    QFile zl(lists + QStringLiteral("/zero-length.txt"));
    zl.open(QIODevice::ReadOnly);
    const QList<QByteArray> zeroLines = zl.readAll().split('\n');
    // A sorted copy is enough to check which files are there; the order in the JSON is left open.
    QList<QByteArray> zeroSorted = zero;
    std::sort(zeroSorted.begin(), zeroSorted.end());
    EXPECT_EQ(zeroSorted, QList<QByteArray>({bytes(tree.path(QStringLiteral("b/e1"))), bytes(tree.path(QStringLiteral("b/e2")))}));
    // The list was split at LF only, so each of its lines still ends in CR, and the path needs one
    // added to match.
    for (const QByteArray &p : zero)
        EXPECT_TRUE(zeroLines.contains(p + '\r'));

    // Each file: its identity and time as the system gives them, and the keep marks.
    qint64 reclaimable = 0, files = 0;
    for (const QJsonValue &g : doc.value(QStringLiteral("duplicates")).toArray()) {
        const QJsonObject group = g.toObject();
        const QJsonArray members = group.value(QStringLiteral("files")).toArray();
        EXPECT_TRUE(group.value(QStringLiteral("complete")).toBool());
        // All but one copy of a group could be freed: six files of 4 bytes give 20, two of 300
        // give 300.
        reclaimable += qint64(group.value(QStringLiteral("size")).toDouble()) * (members.size() - 1);
        files += members.size();
        int kept = 0;
        for (const QJsonValue &m : members) {
            const QJsonObject file = m.toObject();
            const QByteArray path = exact(file);
            struct stat st;
            ASSERT_EQ(::lstat(path.constData(), &st), 0) << path.constData();
            // The JSON number is read as a signed 64-bit value, so both sides are cast to the same
            // unsigned type before comparing.
            EXPECT_EQ(quint64(file.value(QStringLiteral("inode")).toInteger()), quint64(st.st_ino));
            EXPECT_EQ(quint64(file.value(QStringLiteral("device")).toInteger()), quint64(st.st_dev));
            EXPECT_EQ(file.value(QStringLiteral("mtime")).toString(),
                      QDateTime::fromSecsSinceEpoch(st.st_mtime, Qt::UTC).toString(Qt::ISODate));
            // The slash at the end limits the match to what lies inside b.
            const bool underB = path.startsWith(bytes(tree.path(QStringLiteral("b/"))));
            // "keep" marks a file that lies in a keep folder, while "kept" marks one that would
            // stay in its group. Every file under b must be both.
            EXPECT_EQ(file.value(QStringLiteral("keep")).toBool(), underB) << path.constData();
            kept += file.value(QStringLiteral("kept")).toBool();
            if (underB)
                EXPECT_TRUE(file.value(QStringLiteral("kept")).toBool());
        }
        // At least one, not exactly one: the group of six has two files under b, and both stay.
        // The two.bin pair has none there, so one of them must be kept by the ordinary rules.
        EXPECT_GE(kept, 1);
    }
    EXPECT_EQ(doc.value(QStringLiteral("duplicates")).toArray().at(0).toObject().value(QStringLiteral("files"))
                  .toArray().size(), 6);
    const QJsonObject totals = doc.value(QStringLiteral("totals")).toObject();
    EXPECT_EQ(totals.value(QStringLiteral("duplicateGroups")).toInteger(), 2);
    EXPECT_EQ(totals.value(QStringLiteral("duplicateFiles")).toInteger(), files);
    EXPECT_EQ(totals.value(QStringLiteral("reclaimableBytes")).toInteger(), reclaimable);
    // Checks the sum against fixed numbers, since both it and the reported total come from the
    // same document and could be wrong together.
    EXPECT_EQ(reclaimable, 5 * 4 + 300);
    EXPECT_EQ(totals.value(QStringLiteral("zeroLengthFiles")).toInteger(), 2);
    EXPECT_EQ(totals.value(QStringLiteral("errors")).toInteger(), 0);
    // A path that is not UTF-8 is there with its exact bytes.
    EXPECT_TRUE(jsonGroups(QStringLiteral("duplicates")).at(0).contains(tree.pathBytes("a/caf\xe9")));
}

} // namespace tf::test

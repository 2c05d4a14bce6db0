// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan run as a program on fixture trees: its usage errors, its lists (byte for byte
// what the windows save for the same tree), its JSON, and a Ctrl-C during a run.
#include "windows/main/MainFrm.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "windows/dups/DupFrm.h"
#include "windows/dups/DupWindows.h"
#include "platform/Drives.h"
#include "windows/samename/SameFrm.h"
#include "windows/samename/SameWindows.h"
#include "cache/FingerprintCache.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {
namespace {

struct Result
{
    int exitCode = -1;
    QByteArray out, err;
};

Result scan(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TWINFOLD_SCAN), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// twinfold-scan with its cache under `cacheHome` (XDG_CACHE_HOME).
// Runs twinfold-scan with its cache in `cacheHome`, TWINFOLD_NO_CACHE set to `noCache` (unset
// when null).
Result scanWithCacheIn(const QString &cacheHome, const QStringList &args, const char *noCache = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    if (noCache)
        env.insert(QStringLiteral("TWINFOLD_NO_CACHE"), QString::fromLatin1(noCache));
    else
        env.remove(QStringLiteral("TWINFOLD_NO_CACHE"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TWINFOLD_SCAN), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// twinfold-scan run with arguments given as bytes, from the folder `cwd` when one is given:
// QProcess passes its arguments as text, which a byte that is not UTF-8 cannot pass through.
Result scanBytes(const QList<QByteArray> &args, const QByteArray &cwd = QByteArray())
{
    QTemporaryDir dir;
    const QByteArray out = QFile::encodeName(dir.path()) + "/out";
    const QByteArray err = QFile::encodeName(dir.path()) + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.constData());
    QByteArray program(TWINFOLD_SCAN);
    std::vector<char *> argv{program.data()};
    QList<QByteArray> copies = args;
    for (QByteArray &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid)
        return r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile o(QFile::decodeName(out)), e(QFile::decodeName(err));
    if (o.open(QIODevice::ReadOnly))
        r.out = o.readAll();
    if (e.open(QIODevice::ReadOnly))
        r.err = e.readAll();
    return r;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Duplicates in three folders, zero-length files, a name in two folders, a file hidden.
const char *const Tree = R"(
    a/one.txt=same contents
    a/two.bin#700
    a/empty
    a/.hidden=same contents
    b/one.txt=other
    b/copy.bin#700
    b/sub/empty2
    c/three.txt=same contents
)";

// Files long enough for the fingerprint cache to keep (it leaves out shorter ones).
const char *const CacheTree = R"(
    a/one.txt=same contents
    a/two.bin#6000
    a/three.bin#6000:3
    b/copy.bin#6000
    b/other.bin#6000:4
    c/three.txt=same contents
)";

} // namespace

TEST(ScanCommand, BadUsageIsNamedInOneLineWithStatusTwo)
{
    FixtureTree tree(QStringLiteral("file=x\nd/"));
    const struct { QStringList args; const char *says; } cases[] = {
        {{QStringLiteral("--bogus"), tree.root()}, "unknown option '--bogus'"},
        {{QStringLiteral("-x"), tree.root()}, "unknown option '-x'"},
        {{QStringLiteral("-d")}, "no target given"},
        {{tree.path(QStringLiteral("nofolder/"))}, "no such file or folder"},
        {{tree.path(QStringLiteral("d/;"))}, "empty spec list"},
        {{tree.path(QStringLiteral("d/ ; "))}, "empty spec list"},
        {{tree.root(), QStringLiteral("-o")}, "option -o needs a folder"},
    };
    for (const auto &c : cases) {
        const Result r = scan(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_TRUE(r.err.startsWith("twinfold-scan: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(ScanCommand, HelpAndVersion)
{
    const Result help = scan({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: twinfold-scan [OPTIONS] TARGET..."));
    // The README shows the help as it is.
    EXPECT_TRUE(readFile(QStringLiteral(TWINFOLD_README)).contains("```\n" + help.out + "```\n"));
    const Result version = scan({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("twinfold-scan "));
}

// The lists of a run of the main window over the tree as its only drive, saved from its three
// results windows.
struct WindowLists
{
    QByteArray dups, zero, same;
};

WindowLists saveFromWindows(const FixtureTree &tree, const QString &outDir, bool zero = true,
                            bool dup = true, bool same = true)
{
    ResetRunState();
    Drives::setOverride({tree.root()});
    ScriptedDialogs dialogs;
    WindowLists lists;
    {
        MainFrm frm;
        frm.endProgramHook = [] {};
        frm.startUp();
        // Tick the chosen boxes first, so that the rule that keeps one ticked never steps in.
        Control<QCheckBox>(frm, "zeroLengthCheckBox")->setChecked(true);
        Control<QCheckBox>(frm, "duplicatesCheckBox")->setChecked(true);
        Control<QCheckBox>(frm, "sameNameCheckBox")->setChecked(true);
        Control<QCheckBox>(frm, "zeroLengthCheckBox")->setChecked(zero);
        Control<QCheckBox>(frm, "duplicatesCheckBox")->setChecked(dup);
        Control<QCheckBox>(frm, "sameNameCheckBox")->setChecked(same);
        QTest::mouseClick(Button(frm, "startButton"), Qt::LeftButton);
        const QString d = outDir + QStringLiteral("/w-dups.txt"), z = outDir + QStringLiteral("/w-zero.txt"),
                      s = outDir + QStringLiteral("/w-same.txt");
        QFile::remove(d);
        QFile::remove(z);
        QFile::remove(s);
        if (dup) {
            dialogs.saveAs(d);
            Button(*dups::Window(), "saveListButton")->click();
        }
        if (zero) {
            dialogs.saveAs(z);
            Button(*zerolen::Window(), "saveListButton")->click();
        }
        if (same) {
            dialogs.saveAs(s);
            Button(*samename::Window(), "saveListButton")->click();
        }
        lists = {dup ? readFile(d) : QByteArray(), zero ? readFile(z) : QByteArray(),
                 same ? readFile(s) : QByteArray()};
    }
    Drives::clearOverride();
    ResetRunState();
    return lists;
}

TEST(ScanCommand, WritesTheListsTheWindowsSave)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    QTemporaryDir out;
    const WindowLists w = saveFromWindows(tree, out.path());
    ASSERT_TRUE(w.dups.startsWith("Twinfold - List Of Duplicate Files (5 duplicates)\r\n")) << w.dups.constData();
    ASSERT_TRUE(w.zero.startsWith("Twinfold - List Of Zero Length Files (2 files)\r\n")) << w.zero.constData();
    ASSERT_TRUE(w.same.startsWith("Twinfold - List Of Same Name Files (2 of same name)\r\n")) << w.same.constData();

    // To standard output, one after another: with --crlf the very bytes, by default with LF
    // line ends.
    const Result all = scan({QStringLiteral("-q"), QStringLiteral("--crlf"), tree.root()});
    EXPECT_EQ(all.exitCode, 0) << all.err.constData();
    EXPECT_EQ(all.out, w.dups + w.zero + w.same);
    const Result lf = scan({QStringLiteral("-q"), tree.root()});
    EXPECT_EQ(lf.exitCode, 0) << lf.err.constData();
    EXPECT_EQ(lf.out, QByteArray(w.dups + w.zero + w.same).replace("\r\n", "\n"));

    // Into a folder, each list in its own file.
    const QString dir = out.path() + QStringLiteral("/lists");
    const Result files = scan({QStringLiteral("-o"), dir, tree.root()});
    EXPECT_EQ(files.exitCode, 0) << files.err.constData();
    EXPECT_TRUE(files.out.isEmpty());
    EXPECT_EQ(readFile(dir + QStringLiteral("/duplicates.txt")), w.dups);
    EXPECT_EQ(readFile(dir + QStringLiteral("/zero-length.txt")), w.zero);
    EXPECT_EQ(readFile(dir + QStringLiteral("/same-name.txt")), w.same);

    // One analysis alone: as the main window with only that box ticked (the table then holds
    // other records, and the order of equal sizes follows from the whole table).
    EXPECT_EQ(scan({QStringLiteral("-d"), QStringLiteral("--crlf"), tree.root()}).out,
              saveFromWindows(tree, out.path(), false, true, false).dups);
    EXPECT_EQ(scan({QStringLiteral("--same-name"), QStringLiteral("--crlf"), tree.root()}).out,
              saveFromWindows(tree, out.path(), false, false, true).same);
    const WindowLists zeroAndDup = saveFromWindows(tree, out.path(), true, true, false);
    EXPECT_EQ(scan({QStringLiteral("-dz"), QStringLiteral("--crlf"), tree.root()}).out, zeroAndDup.dups + zeroAndDup.zero);
}

TEST(ScanCommand, ZeroLengthAloneWalksOnceAndListsEveryEmptyFile)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    const Result r = scan({QStringLiteral("-z"), QStringLiteral("--crlf"), tree.root()});
    EXPECT_EQ(r.exitCode, 0);
    const QByteArray expected = "Twinfold - List Of Zero Length Files (2 files)\r\n\r\n"
                                + QFile::encodeName(tree.path(QStringLiteral("a/empty"))) + "\r\n"
                                + QFile::encodeName(tree.path(QStringLiteral("b/sub/empty2"))) + "\r\n"
                                + "\r\nTwinfold - End Of List\r\n";
    EXPECT_EQ(r.out, expected);

    // Without sub-folders, b/sub is not searched.
    const Result top = scan({QStringLiteral("-z"), QStringLiteral("-n"), tree.path(QStringLiteral("b"))});
    EXPECT_TRUE(top.out.startsWith("Twinfold - List Of Zero Length Files (0 file)\n")) << top.out.constData();
}

TEST(ScanCommand, TargetsKeepTheirOrderAndSpecs)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    const Result r = scan({QStringLiteral("-d"), QStringLiteral("--crlf"), tree.path(QStringLiteral("c/*.TXT")),
                           tree.path(QStringLiteral("a/*.txt"))});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // c/three.txt comes first in the table (its target is first) and so heads the group.
    EXPECT_TRUE(r.out.contains("\t" + QFile::encodeName(tree.path(QStringLiteral("c/three.txt"))) + "\r\n\t"
                               + QFile::encodeName(tree.path(QStringLiteral("a/one.txt"))) + "\r\n"))
        << r.out.constData();
    EXPECT_FALSE(r.out.contains("two.bin")); // *.txt only
}

TEST(ScanCommand, TargetThatIsNoFileOrFolderIsAnErrorWithStatusTwo)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/nonexistent")));
    const QString a = tree.path(QStringLiteral("a"));
    const struct { QString target; int status; } cases[] = {
        {a, 0},                                         // a folder
        {a + QStringLiteral("/"), 0},                   // a folder with its '/'
        {a + QStringLiteral("/*.txt"), 0},              // a wildcard
        {a + QStringLiteral("/one.txt;two.bin"), 0},    // a list of names
        {a + QStringLiteral("/?ne.txt"), 0},            // the other wildcard
        {tree.path(QStringLiteral("photoss")), 2},      // its parent exists
        {tree.path(QStringLiteral("missing/*.*")), 2},  // specs, but no folder
        {tree.path(QStringLiteral("a/one.txt")), 0},    // a file: that file alone
        {tree.path(QStringLiteral("a/one.txt/*.*")), 2}, // specs under a file
        {QStringLiteral("/nonexistent"), 2},
        {QStringLiteral("photoss"), 2},                 // no '/' at all
    };
    for (const auto &c : cases) {
        const Result r = scan({QStringLiteral("-q"), QStringLiteral("-s"), c.target});
        EXPECT_EQ(r.exitCode, c.status) << qPrintable(c.target) << "\n" << r.err.constData();
        if (c.status == 0) {
            EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
            EXPECT_TRUE(r.out.startsWith("Twinfold - List Of Same Name Files")) << r.out.constData();
        } else {
            EXPECT_EQ(r.err, "twinfold-scan: no such file or folder: '" + QFile::encodeName(c.target) + "'\n");
            EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        }
    }
    // What each good target searched: only the files its specs name.
    const Result specs = scan({QStringLiteral("-q"), QStringLiteral("-d"), tree.root() + QStringLiteral("/*.txt")});
    EXPECT_TRUE(specs.out.contains("three.txt")) << specs.out.constData();
    EXPECT_FALSE(specs.out.contains("two.bin")) << specs.out.constData();

    // Every target that is no folder is named, and nothing is searched.
    const Result two = scan({QStringLiteral("-q"), a, QStringLiteral("/nonexistent"), tree.path(QStringLiteral("photoss"))});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_EQ(two.err, "twinfold-scan: no such file or folder: '/nonexistent'\ntwinfold-scan: no such file or folder: '"
                           + QFile::encodeName(tree.path(QStringLiteral("photoss"))) + "'\n");
    EXPECT_TRUE(two.out.isEmpty());
}

// Folder names that are not UTF-8 (Latin-1 "dép", "kéep", "oéut"), given as a target (also
// relative to a current folder of such a name, and with a spec list), as a keep folder and as
// the output folder: each is found by its exact bytes.
TEST(ScanCommand, FoldersWhoseNamesAreNotUtf8AreTakenByTheirBytes)
{
    FixtureTree tree;
    tree.writeBytes("nu/d\xe9p/one.txt", "same");
    tree.writeBytes("nu/d\xe9p/two.txt", "same");
    tree.writeBytes("k\xe9ep/kept.txt", "twins");
    tree.writeBytes("w/copy.txt", "twins");
    const QByteArray odd = tree.pathBytes("nu/d\xe9p");
    const QByteArray one = tree.pathBytes("nu/d\xe9p/one.txt"), two = tree.pathBytes("nu/d\xe9p/two.txt");
    const QByteArray pairList = "Twinfold - List Of Duplicate Files (2 duplicates)\r\n\r\n\r\n4 bytes - 2 duplicates\r\n\t"
                                + one + "\r\n\t" + two + "\r\n\r\nTwinfold - End Of List\r\n";

    const struct { const char *what; QList<QByteArray> args; QByteArray cwd; } targets[] = {
        {"a folder", {"-q", "-d", "--crlf", odd}, {}},
        {"a folder with a spec list", {"-q", "-d", "--crlf", odd + "/*.txt"}, {}},
        {"the current folder", {"-q", "-d", "--crlf", "."}, odd},
        {"a folder relative to the current one", {"-q", "-d", "--crlf", "d\xe9p"}, tree.pathBytes("nu")},
        {"the two files", {"-q", "-d", "--crlf", one, two}, {}},
    };
    for (const auto &c : targets) {
        SCOPED_TRACE(c.what);
        const Result r = scanBytes(c.args, c.cwd);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.out, pairList);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }

    // A keep folder: its file is kept, the copy outside it is the one to go.
    const QByteArray keep = tree.pathBytes("k\xe9ep");
    for (const QList<QByteArray> &args : {QList<QByteArray>{"-q", "--trash", "--dry-run", "--keep", keep, tree.pathBytes("w")},
                                          QList<QByteArray>{"-q", "--trash", "--dry-run", "--keep=" + keep, tree.pathBytes("w")}}) {
        SCOPED_TRACE(args[3].constData());
        const Result r = scanBytes(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.out, "would trash " + tree.pathBytes("w/copy.txt") + "\n");
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }
    EXPECT_EQ(tree.readBytes("k\xe9ep/kept.txt"), "twins");
    EXPECT_EQ(tree.readBytes("w/copy.txt"), "twins");

    // The output folder, made by its bytes.
    for (const QByteArray &option : {QByteArray("-o"), QByteArray("--output=")}) {
        SCOPED_TRACE(option.constData());
        const QByteArray out = tree.pathBytes("o\xe9ut" + option);
        const QList<QByteArray> args = option == "-o" ? QList<QByteArray>{"-q", "-d", "-o", out, odd}
                                                      : QList<QByteArray>{"-q", "-d", option + out, odd};
        const Result r = scanBytes(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        EXPECT_EQ(tree.readBytes("o\xe9ut" + option + "/duplicates.txt"), pairList);
        EXPECT_FALSE(tree.existsBytes("o\xef\xbf\xbdut" + option)); // not under its shown name
    }

    // A folder of such a name that does not exist is named as it is shown.
    const Result missing = scanBytes({"-q", "-d", tree.pathBytes("nu/g\xe9ne")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "twinfold-scan: no such file or folder: '" + tree.pathBytes("nu/g\xef\xbf\xbdne") + "'\n");
}

TEST(ScanCommand, OutputThatCannotBeWrittenIsStatusThreeAndNamedOnce)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    // A folder under a regular file cannot be made, whoever runs the test.
    const Result folder = scan({QStringLiteral("-q"), QStringLiteral("-o"),
                                tree.path(QStringLiteral("a/one.txt/out")), tree.root()});
    EXPECT_EQ(folder.exitCode, 3);
    EXPECT_EQ(folder.err, "twinfold-scan: cannot write to the output folder '"
                              + QFile::encodeName(tree.path(QStringLiteral("a/one.txt/out"))) + "'\n");

    // Standard output on a full device: three lists, or one JSON document, and one message.
    for (const QStringList &args : {QStringList{QStringLiteral("-q"), tree.root()},
                                    QStringList{QStringLiteral("-q"), QStringLiteral("--json"), tree.root()}}) {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(TWINFOLD_SCAN), args);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 3) << err.constData();
        EXPECT_EQ(err.count("twinfold-scan: cannot write to standard output"), 1) << err.constData();
        EXPECT_TRUE(err.startsWith("twinfold-scan: cannot write to standard output: ")) << err.constData();
    }
}

TEST(ScanCommand, JsonHoldsTheGroupsAndFiles)
{
    FixtureTree tree(QString::fromLatin1(Tree));
    const Result r = scan({QStringLiteral("--json"), tree.root()});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(r.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_FALSE(doc.value(QStringLiteral("stopped")).toBool());

    const QJsonArray dups = doc.value(QStringLiteral("duplicates")).toArray();
    ASSERT_EQ(dups.size(), 2);
    QMap<qint64, QStringList> bySize;
    for (const QJsonValue &g : dups) {
        QStringList paths;
        for (const QJsonValue &p : g.toObject().value(QStringLiteral("paths")).toArray())
            paths.append(p.toString().mid(tree.root().size() + 1));
        bySize.insert(qint64(g.toObject().value(QStringLiteral("size")).toDouble()), paths);
    }
    QStringList pair = bySize.value(700);
    pair.sort();
    EXPECT_EQ(pair, QStringList({"a/two.bin", "b/copy.bin"}));
    EXPECT_EQ(bySize.value(13).size(), 3);

    const QJsonArray zero = doc.value(QStringLiteral("zeroLength")).toArray();
    ASSERT_EQ(zero.size(), 2);
    QStringList zeroPaths = {zero[0].toObject().value(QStringLiteral("path")).toString(),
                             zero[1].toObject().value(QStringLiteral("path")).toString()};
    zeroPaths.sort();
    EXPECT_EQ(zeroPaths, QStringList({tree.path(QStringLiteral("a/empty")), tree.path(QStringLiteral("b/sub/empty2"))}));
    EXPECT_FALSE(zero[0].toObject().value(QStringLiteral("type")).toString().isEmpty());
    EXPECT_TRUE(zero[0].toObject().value(QStringLiteral("time")).toString().endsWith(QLatin1Char('Z')));

    const QJsonArray same = doc.value(QStringLiteral("sameName")).toArray();
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ONE.TXT"));
    EXPECT_EQ(same[0].toObject().value(QStringLiteral("paths")).toArray().size(), 2);
}

TEST(ScanCommand, CtrlCStopsTheRunWithStatusOne)
{
    // Enough folders that the walks are still going when the signal comes.
    FixtureTree tree;
    for (int d = 0; d < 400; ++d)
        for (int f = 0; f < 40; ++f)
            tree.write(QStringLiteral("d%1/f%2").arg(d).arg(f), QByteArray::number(f));
    QProcess p;
    p.start(QStringLiteral(TWINFOLD_SCAN), {QStringLiteral("-q"), QStringLiteral("--json"), tree.root()});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until its handler is set (the signal is caught: /proc's SigCgt has SIGINT's bit).
    // The walks of these folders can start and end between two looks at the process's open
    // files, so the signal is sent at once: it comes while the run is starting or walking, and
    // one that comes before the run begins stops the run at its first look, with the same status.
    const QString status = QStringLiteral("/proc/%1/status").arg(p.processId());
    const auto handlerSet = [&] {
        QFile f(status);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
        return false;
    };
    bool caught = false;
    for (int i = 0; i < 20000 && !caught && p.state() == QProcess::Running; ++i) {
        caught = handlerSet();
        if (!caught)
            QTest::qWait(1);
    }
    ASSERT_TRUE(caught);
    // Held while the signal is sent, so that the run cannot finish in between.
    ::kill(pid_t(p.processId()), SIGSTOP);
    ::kill(pid_t(p.processId()), SIGINT);
    ::kill(pid_t(p.processId()), SIGCONT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1) << p.readAllStandardError().constData();
    // The JSON of a stopped run still has every list (empty), and says why they are short.
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_TRUE(doc.value(QStringLiteral("stopped")).toBool());
    for (const char *list : {"duplicates", "zeroLength", "sameName", "errors"})
        EXPECT_TRUE(doc.value(QLatin1String(list)).isArray()) << list;
    // (The stop may come in any phase: the totals count what the lists hold.)
    EXPECT_EQ(doc.value(QStringLiteral("totals")).toObject().value(QStringLiteral("duplicateGroups")).toInteger(),
              doc.value(QStringLiteral("duplicates")).toArray().size());
}


TEST(ScanCommand, FingerprintCacheIsUsedUnlessTurnedOffAndClearedOnRequest)
{
    FixtureTree tree(QString::fromLatin1(CacheTree));
    QTemporaryDir home;
    const QString cacheFile = home.path() + QStringLiteral("/twinfold/fingerprints.sqlite");
    const QStringList dups{QStringLiteral("-q"), QStringLiteral("-d"), tree.root()};
    const QStringList uncached = QStringList{QStringLiteral("--no-cache")} + dups;

    // --no-cache makes no cache at all, and neither does TWINFOLD_NO_CACHE=1.
    const Result plain = scanWithCacheIn(home.path(), uncached);
    EXPECT_EQ(plain.exitCode, 0) << plain.err.constData();
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    const Result turnedOff = scanWithCacheIn(home.path(), dups, "1");
    EXPECT_EQ(turnedOff.out, plain.out);
    EXPECT_FALSE(QFileInfo::exists(cacheFile));
    // Without either the cache is made (it is on by default), and two runs list what a run
    // without it lists.
    for (int run = 0; run < 2; ++run) {
        const Result cached = scanWithCacheIn(home.path(), dups);
        EXPECT_EQ(cached.exitCode, 0) << cached.err.constData();
        EXPECT_EQ(cached.out, plain.out);
        EXPECT_TRUE(cached.err.isEmpty()) << cached.err.constData();
    }
    EXPECT_TRUE(QFileInfo::exists(cacheFile));

    // --clear-cache alone empties it and does nothing else.
    {
        FingerprintCache::Options ahead;
        ahead.now = QDateTime::currentSecsSinceEpoch() + 60;
        FingerprintCache cache(cacheFile, {}, ahead);
        FileKey key;
        ASSERT_TRUE(FileKeyOfPath(QFile::encodeName(tree.path(QStringLiteral("a/two.bin"))), key));
        cache.store(key, {Fingerprint{Stage::Head, 0, 700, "xxh3-128", QByteArray(16, 'v')}});
        cache.commit();
        ASSERT_EQ(cache.rowCount(), 1);
    }
    const Result cleared = scanWithCacheIn(home.path(), {QStringLiteral("--clear-cache")});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.err.constData();
    EXPECT_TRUE(cleared.out.isEmpty());
    EXPECT_EQ(FingerprintCache(cacheFile).rowCount(), 0);
    // With a target it goes on with the run.
    const Result clearedAndRun = scanWithCacheIn(home.path(), QStringList{QStringLiteral("--clear-cache")} + dups);
    EXPECT_EQ(clearedAndRun.exitCode, 0) << clearedAndRun.err.constData();
    EXPECT_EQ(clearedAndRun.out, plain.out);

    // A damaged cache is named once on standard error; the lists are the same.
    QFile::remove(cacheFile + QStringLiteral("-wal"));
    QFile::remove(cacheFile + QStringLiteral("-shm"));
    {
        QFile f(cacheFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    const Result damaged = scanWithCacheIn(home.path(), dups);
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err.constData();
    EXPECT_EQ(damaged.out, plain.out);
    EXPECT_LE(damaged.err.count('\n'), 1) << damaged.err.constData();
}

TEST(ScanCommand, TwoRunsAtOnceWithOneCacheListWhatARunWithoutItLists)
{
    FixtureTree tree(QString::fromLatin1(CacheTree));
    QTemporaryDir home;
    const QStringList dups{QStringLiteral("-q"), QStringLiteral("-d"), tree.root()};
    const Result plain = scanWithCacheIn(home.path(), QStringList{QStringLiteral("--no-cache")} + dups);
    ASSERT_EQ(plain.exitCode, 0) << plain.err.constData();
    for (int round = 0; round < 2; ++round) {
        QProcess runs[2];
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
        env.remove(QStringLiteral("TWINFOLD_NO_CACHE"));
        for (QProcess &p : runs) {
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(TWINFOLD_SCAN), dups);
        }
        for (QProcess &p : runs) {
            ASSERT_TRUE(p.waitForFinished(120000));
            EXPECT_EQ(p.exitCode(), 0);
            EXPECT_EQ(p.readAllStandardOutput(), plain.out);
            EXPECT_TRUE(p.readAllStandardError().isEmpty());
        }
    }
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/twinfold/fingerprints.sqlite")));
}

} // namespace tf::test

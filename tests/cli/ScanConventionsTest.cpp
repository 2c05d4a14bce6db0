// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan used as such tools are used, run in this process on fixture trees: its options
// parsed as getopt_long parses them, files and standard input as targets, the filters in every
// list and count, the CSV, the summary, a JSON whose members are always there, and JSON lines
// written as each group is found.
#include "cli/ScanCommand.h"
#include "cli/ScanCsv.h"
#include "cli/ScanOptions.h"
#include "dups/ReadAhead.h"
#include "platform/FileAccess.h"
#include "platform/LosslessText.h"
#include "support/CapturedStream.h"
#include "support/FixtureTree.h"
#include "support/RunReset.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Runs the scan command, or one of its parsers, on small built inputs and compares exit status,
// standard output and standard error with literal expectations. Most tests go through scan(),
// which redirects the process's descriptors, calls cli::RunScanCommand and puts the descriptors
// back; json(), groupsOf() and zeroOf() then turn the output into sorted paths relative to the
// tree, so the order of a list does not matter. Descriptors and run state belong to the whole
// process, so runs must follow one another and each is bracketed by ResetRun(). This printer sits
// in the global namespace, beside QString, because GoogleTest finds it by argument-dependent
// lookup.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {
namespace {

// What one run left behind: its exit status and the complete bytes of both output streams, kept as
// bytes because paths need not be UTF-8.
struct ScanRun
{
    // Starts at a value no test expects, so a status that was never assigned cannot pass for
    // success.
    int status = -1;
    QByteArray out, err;
};

// A run of twinfold-scan in this process; `input` (when not null) is its standard input.
ScanRun scan(const QStringList &args, const QByteArray *input = nullptr)
{
    // Run state is shared by the process, so it is cleared before the run as well as after it: a
    // test that drives the command by itself may have come before.
    ResetRun();
    ScanRun r;
    // Declared outside the block that uses it, because the file is removed when this object is
    // destroyed and must last until the run has ended.
    QTemporaryFile in;
    int savedIn = -1;
    if (input) {
        in.open();
        in.write(*input);
        // The run reads through another descriptor, which sees only what has reached the file, so
        // Qt's write buffer must be emptied first.
        in.flush();
        savedIn = ::dup(STDIN_FILENO);
        // A second open has its own offset at 0, while the handle of `in` stands at the end of
        // what it wrote; a duplicate of that one would read nothing.
        const int fd = ::open(QFile::encodeName(in.fileName()).constData(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        // The end-of-file mark of the C stream outlives a change of descriptor. Left from an
        // earlier run, it could make this input look empty.
        std::clearerr(stdin);
    }
    {
        // The captures live only in this block, so both streams are the test runner's again before
        // anything is reported.
        Captured out(STDOUT_FILENO);
        Captured err(STDERR_FILENO);
        r.status = cli::RunScanCommand(args);
        // Both texts are taken while the captures still exist; r is declared outside and carries
        // them out of the block.
        r.err = err.text();
        r.out = out.text();
    }
    // savedIn stays -1 when no input was given, and then standard input was never touched and
    // needs no restoring.
    if (savedIn >= 0) {
        ::dup2(savedIn, STDIN_FILENO);
        ::close(savedIn);
        std::clearerr(stdin);
    }
    ResetRun();
    return r;
}

QJsonObject json(const QByteArray &text)
{
    // A parse error is recorded without ending the test, and the empty object returned makes later
    // lookups yield empty values. Qt also reports text after the object as an error, so a stray
    // line in the output fails here.
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.constData();
    return o;
}

// The paths of each group of a JSON list, relative to `root`, each group's sorted, the groups
// sorted.
QList<QStringList> groupsOf(const QJsonArray &groups, const QString &root)
{
    // Cutting root.size() + 1 characters drops the root and the slash after it: with root
    // "/tmp/t", "/tmp/t/a/x" becomes "a/x". The root must therefore have no slash at its end.
    QList<QStringList> out;
    for (const QJsonValue &g : groups) {
        QStringList paths;
        for (const QJsonValue &p : g.toObject().value(QStringLiteral("paths")).toArray())
            paths.append(p.toString().mid(root.size() + 1));
        paths.sort();
        out.append(paths);
    }
    // Lists compare in order, first path first, so expected groups must be sorted in the same way,
    // inside and out.
    std::sort(out.begin(), out.end());
    return out;
}

// The same cut as in groupsOf(), for a flat list. A missing member gives an empty list here, just
// as no files would, so the presence of members needs a test of its own.
QStringList zeroOf(const QJsonObject &doc, const QString &root)
{
    QStringList paths;
    for (const QJsonValue &z : doc.value(QStringLiteral("zeroLength")).toArray())
        paths.append(z.toObject().value(QStringLiteral("path")).toString().mid(root.size() + 1));
    paths.sort();
    return paths;
}

} // namespace

// Calls the parser alone, with no tree and no run, so targets such as "t" need not exist. Each row
// is one command line with either the start of its error or a check of the options it must give.
TEST(ScanConventions, OptionsAreParsedAsGetoptLongParsesThem)
{
    using Check = std::function<bool(const cli::ScanOptions &)>;
    // Builds a check of the whole target list, order included. The list is captured by value
    // because the returned check is used long after this call has ended.
    const auto targets = [](QStringList expected) {
        return [expected](const cli::ScanOptions &o) { return o.targetArgs == expected; };
    };
    // A lone byte E9 is not valid UTF-8. The row that uses this text shows that such a name comes
    // through the parser unchanged, both as a target and as an option's value.
    const QString notUtf8 = LosslessText(QByteArrayView("caf\xe9"));
    const struct
    {
        QStringList args;
        // Compared as a beginning, so a row may give only the part that matters, as "option
        // '--kee' is ambiguous" does without its choices.
        const char *error; // null: parsed
        // Left empty in rows that expect an error. A row that parses must have one, since calling
        // an empty std::function throws.
        Check check;
    } cases[] = {
        // Long options by a unique beginning; an ambiguous one is named with its choices.
        {{"--dup", "t"}, nullptr, [](const auto &o) { return o.analyses.duplicates && !o.analyses.zeroLength && !o.analyses.sameName; }},
        {{"--dupl", "--zero", "--same", "t"}, nullptr, [](const auto &o) { return o.analyses.duplicates && o.analyses.zeroLength && o.analyses.sameName; }},
        {{"--no", "t"}, "option '--no' is ambiguous: it begins --no-subfolders, --no-wait, --no-hidden, --no-cache", {}},
        {{"--kee=d", "t"}, "option '--kee' is ambiguous", {}},
        {{"--keep=d", "t"}, nullptr, [](const auto &o) { return o.keepDirs == QStringList{"d"}; }},
        {{"--bogus", "t"}, "unknown option '--bogus'", {}},
        {{"-x", "t"}, "unknown option '-x'", {}},
        {{"--json=yes", "t"}, "option --json takes no value", {}},
        // Values: --opt=VALUE, --opt VALUE, -oVALUE, -o VALUE; missing or empty values.
        {{"--output=out", "t"}, nullptr, [](const auto &o) { return o.outputDir == "out"; }},
        {{"--out", "out", "t"}, nullptr, [](const auto &o) { return o.outputDir == "out"; }},
        {{"-oout", "t"}, nullptr, [](const auto &o) { return o.outputDir == "out"; }},
        {{"-qdo", "out", "t"}, nullptr, [](const auto &o) { return o.outputDir == "out" && o.quiet && o.analyses.duplicates; }},
        {{"t", "-o"}, "option -o needs a folder", {}},
        {{"t", "--output"}, "option --output needs a folder", {}},
        {{"--keep="}, "option --keep needs a folder", {}},
        {{"--exclude=", "t"}, "option --exclude needs a glob", {}},
        {{"t", "--min-size"}, "option --min-size needs a size", {}},
        // Joined short options, options after targets, "--", "-" and bytes that are not UTF-8.
        {{"-dzq", "t"}, nullptr, [](const auto &o) { return o.quiet && o.analyses.duplicates && o.analyses.zeroLength && !o.analyses.sameName; }},
        {{"t1", "-d", "t2"}, nullptr, targets({"t1", "t2"})},
        {{"-d", "--", "-q", "--json"}, nullptr, [](const auto &o) { return !o.quiet && !o.json && o.targetArgs == QStringList{"-q", "--json"}; }},
        {{notUtf8, "--keep", notUtf8}, nullptr, [notUtf8](const auto &o) { return o.targetArgs == QStringList{notUtf8} && o.keepDirs == QStringList{notUtf8}; }},
        {{"-d"}, "no target given", {}},
        // Standard input: at the place of '-', or after the targets.
        {{"-"}, nullptr, [](const auto &o) { return o.stdinPaths == cli::StdinPaths::Lines && o.targetArgs == QStringList{"-"}; }},
        {{"a", "-", "b"}, nullptr, targets({"a", "-", "b"})},
        {{"--stdin", "a"}, nullptr, [](const auto &o) { return o.stdinPaths == cli::StdinPaths::Lines && o.targetArgs == QStringList{"a", "-"}; }},
        {{"--stdin0"}, nullptr, [](const auto &o) { return o.stdinPaths == cli::StdinPaths::Null && o.targetArgs == QStringList{"-"}; }},
        {{"--stdin", "--stdin0"}, "options --stdin and --stdin0 cannot be used together", {}},
        // Filters.
        {{"--min-size", "10K", "--max-size=1G", "t"}, nullptr, [](const auto &o) { return o.filter.minSize == 10240 && o.filter.maxSize == qint64(1) << 30; }},
        {{"--min-size=2x", "t"}, "option --min-size needs a size (bytes, or with K, M, G or T): '2x'", {}},
        {{"--min-size=2M", "--max-size=1M", "t"}, "option --min-size is larger than --max-size", {}},
        {{"--exclude", "*.tmp", "--exclude=*/cache", "t"}, nullptr, [](const auto &o) { return o.filter.excludes == QList<QByteArray>{"*.tmp", "*/cache"}; }},
        {{"--no-hidden", "--cross", "t"}, nullptr, [](const auto &o) { return o.filter.noHidden && o.filter.crossMounts; }},
        {{"t"}, nullptr, [](const auto &o) { return !o.filter.noHidden && !o.filter.crossMounts && o.filter.minSize < 0 && o.filter.excludes.isEmpty(); }},
        // Line ends and the forms for programs.
        {{"t"}, nullptr, [](const auto &o) { return o.form == cli::StdoutForm::Lf && o.output == cli::OutputKind::Lists; }},
        {{"--crlf", "t"}, nullptr, [](const auto &o) { return o.form == cli::StdoutForm::Lists; }},
        {{"--lf", "--crlf", "t"}, "options --lf and --crlf cannot be used together", {}},
        {{"--crlf", "-o", "d", "t"}, "options --crlf and --output cannot be used together", {}},
        {{"-0", "t"}, "option --null writes one list: give one of -d, -z and -s", {}},
        {{"-0", "-ds", "t"}, "option --null writes one list", {}},
        {{"-0", "-z", "t"}, nullptr, [](const auto &o) { return o.form == cli::StdoutForm::Null; }},
        {{"--json-lines", "t"}, nullptr, [](const auto &o) { return o.output == cli::OutputKind::JsonLines && o.json; }},
        {{"--csv", "--crlf", "t"}, nullptr, [](const auto &o) { return o.output == cli::OutputKind::Csv && o.form == cli::StdoutForm::Lists; }},
        {{"--csv", "--json", "t"}, "options --json and --csv cannot be used together", {}},
        {{"--json-lines", "--crlf", "t"}, "options --crlf and --json-lines cannot be used together", {}},
        {{"--trash", "--csv", "t"}, "options --trash and --csv without --output cannot be used together", {}},
        {{"--link", "--json-lines", "-o", "d", "t"}, nullptr, [](const auto &o) { return o.action == cli::ScanAction::Link; }},
        // The summary, and -q over it.
        {{"-v", "t"}, nullptr, [](const auto &o) { return o.summary; }},
        {{"--summary", "-q", "t"}, nullptr, [](const auto &o) { return !o.summary && o.quiet; }},
        {{"--help", "--bogus-later"}, "unknown option '--bogus-later'", {}},
        {{"--hel"}, nullptr, [](const auto &o) { return o.help; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // Fresh for each row, so a check of a default, such as minSize below 0 when no size is
        // given, cannot see what an earlier row set.
        cli::ScanOptions o;
        QString error;
        const bool parsed = cli::ParseScanArguments(c.args, o, error);
        if (c.error) {
            EXPECT_FALSE(parsed);
            EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << qPrintable(error);
        } else {
            // Stops the test at a row that was wrongly refused, since a check of half-filled
            // options would say nothing.
            ASSERT_TRUE(parsed) << qPrintable(error);
            EXPECT_TRUE(c.check(o));
        }
    }
}

TEST(ScanConventions, SizesTakeTheirSuffixesIn1024s)
{
    // A suffix multiplies by a power of 1024: 3m is 3 << 20 = 3145728. The larger values are
    // shifted as qint64 because 2 << 30 is 2147483648, one more than a 32-bit int holds.
    const struct { const char *text; qint64 bytes; } good[] = {
        {"0", 0}, {"17", 17}, {"17B", 17}, {"1k", 1024}, {"1K", 1024}, {"1KB", 1024}, {"1KiB", 1024},
        {"3m", 3 << 20}, {"2G", qint64(2) << 30}, {"1T", qint64(1) << 40}, {"9223372036854775807", INT64_MAX},
    };
    for (const auto &c : good) {
        // Starts at -1 so that the row for "0" proves the value was written and not merely left
        // alone.
        qint64 bytes = -1;
        EXPECT_TRUE(cli::ParseSize(QString::fromLatin1(c.text), bytes)) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    // Two of these overflow by exactly one: 9223372036854775808 is 2^63, and 8388608T is 2^23 *
    // 2^40, again 2^63, while the largest qint64 is 2^63 - 1. The others have a sign, a fraction,
    // a space, no digits, or a suffix that is unknown or doubled.
    for (const char *bad : {"", "-1", "1.5M", "M", "1X", "1 K", "9223372036854775808", "8388608T", "1KK"}) {
        qint64 bytes = -1;
        EXPECT_FALSE(cli::ParseSize(QString::fromLatin1(bad), bytes)) << bad;
    }
}

// Duplicates of three sizes, hidden ones, a cache folder, zero-length files and a name shared.
const char *const FilterTree = R"(
    a/small1=abc
    a/small2=abc
    a/mid1#3000
    a/mid2#3000
    a/big1#20000
    b/big2#20000
    b/.hid=abc
    b/.hidden/mid3#3000
    b/cache/mid4#3000
    b/cache/small3=abc
    a/empty.tmp
    b/empty
    a/name.txt=one
    b/name.txt=two
)";

// Runs each set of filters three times: with -q for the lists, without it for the count on
// standard error, and with -z alone. The two name.txt files hold three bytes, as the "abc" files
// do, but different ones, so they share a size and a name without being duplicates.
TEST(ScanConventions, FiltersLeaveFilesOutOfEveryListAndEveryCount)
{
    FixtureTree tree(QString::fromLatin1(FilterTree));
    const QString root = tree.root();
    const QString dupA = QStringLiteral("a/small1"), dupB = QStringLiteral("a/small2");
    const struct
    {
        const char *what;
        QStringList options;
        // Only the outer list is sorted before comparing, so the paths inside each group must be
        // written here in sorted order, and so must those of `zero`.
        QList<QStringList> dups;
        QStringList zero;
        int sameGroups;
        // Counts every file kept, listed or not. The tree holds 14; --no-hidden drops b/.hid and
        // b/.hidden/mid3, leaving 12; --max-size=2K drops the four of 3000 bytes and the two of
        // 20000, leaving 8.
        int searched; // files the walks took, for the full run and for -z alone
        // Equal to `searched` in each row, because -z alone also counts the files it passes over,
        // not just the empty ones it lists.
        int searchedZeroWalk;
    } cases[] = {
        {"nothing left out", {},
         {{"a/big1", "b/big2"}, {"a/mid1", "a/mid2", "b/.hidden/mid3", "b/cache/mid4"}, {"a/small1", "a/small2", "b/.hid", "b/cache/small3"}},
         {"a/empty.tmp", "b/empty"}, 1, 14, 14},
        {"--min-size", {"--min-size", "3000"},
         {{"a/big1", "b/big2"}, {"a/mid1", "a/mid2", "b/.hidden/mid3", "b/cache/mid4"}}, {}, 0, 6, 6},
        {"--max-size", {"--max-size=2K"},
         {{"a/small1", "a/small2", "b/.hid", "b/cache/small3"}}, {"a/empty.tmp", "b/empty"}, 1, 8, 8},
        {"--no-hidden", {"--no-hidden"},
         {{"a/big1", "b/big2"}, {"a/mid1", "a/mid2", "b/cache/mid4"}, {"a/small1", "a/small2", "b/cache/small3"}},
         {"a/empty.tmp", "b/empty"}, 1, 12, 12},
        {"--exclude by name", {"--exclude", "cache", "--exclude", "*.tmp"},
         {{"a/big1", "b/big2"}, {"a/mid1", "a/mid2", "b/.hidden/mid3"}, {"a/small1", "a/small2", "b/.hid"}},
         {"b/empty"}, 1, 11, 11},
        {"--exclude by path", {"--exclude=*/b/*"},
         {{"a/mid1", "a/mid2"}, {"a/small1", "a/small2"}}, {"a/empty.tmp"}, 0, 7, 7},
        {"all at once", {"--no-hidden", "--exclude=*/cache", "--min-size=1", "--max-size=3K"},
         {{"a/mid1", "a/mid2"}, {"a/small1", "a/small2"}}, {}, 1, 6, 6},
    };
    (void)dupA;
    (void)dupB;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // None of -d, -z and -s is given, so one document carries all three lists.
        const ScanRun r = scan(QStringList{"-q", "--json", "-v"} + c.options + QStringList{root});
        ASSERT_EQ(r.status, 0) << r.err.constData();
        const QJsonObject doc = json(r.out);
        QList<QStringList> dups = c.dups;
        std::sort(dups.begin(), dups.end());
        EXPECT_EQ(groupsOf(doc.value(QStringLiteral("duplicates")).toArray(), root), dups);
        EXPECT_EQ(zeroOf(doc, root), c.zero);
        EXPECT_EQ(doc.value(QStringLiteral("sameName")).toArray().size(), c.sameGroups);
        // The summary counts only the files the filters kept (-q keeps it quiet, so it is
        // asked without -q here).
        const ScanRun counted = scan(QStringList{"--json", "-v"} + c.options + QStringList{root});
        // Only the beginning is compared, since the time that follows differs from run to run.
        EXPECT_TRUE(counted.err.startsWith("twinfold-scan: " + QByteArray::number(c.searched) + " files searched in "))
            << counted.err.constData();
        // The zero-length walk alone applies the same filters.
        const ScanRun zero = scan(QStringList{"-z", "--json", "-v"} + c.options + QStringList{root});
        EXPECT_EQ(zeroOf(json(zero.out), root), c.zero);
        EXPECT_TRUE(zero.err.startsWith("twinfold-scan: " + QByteArray::number(c.searchedZeroWalk) + " files searched in "))
            << zero.err.constData();
    }
}

// Naming a file in several ways, or both by itself and through its folder, must still give it one
// place in a group. Otherwise a file could be listed as a copy of itself.
TEST(ScanConventions, AFileTargetIsThatFileAloneAndNeverItsOwnDuplicate)
{
    // Three files hold "same", one of them in a subfolder, and d/three differs. The link l leads
    // to d/one, so naming both names one file.
    FixtureTree tree(QStringLiteral("d/one=same\nd/two=same\nd/three=other\nd/sub/four=same\nl -> d/one\n"));
    const QString one = tree.path(QStringLiteral("d/one")), two = tree.path(QStringLiteral("d/two"));
    const QString four = tree.path(QStringLiteral("d/sub/four"));
    const struct { const char *what; QStringList targets; QList<QStringList> groups; } cases[] = {
        {"two files", {one, two}, {{"d/one", "d/two"}}},
        {"a file twice", {one, one}, {}},
        {"a file and a link to it", {one, tree.path(QStringLiteral("l"))}, {}},
        {"a file, then its folder", {one, tree.path(QStringLiteral("d"))}, {{"d/one", "d/sub/four", "d/two"}}},
        {"a folder, then a file in it", {tree.path(QStringLiteral("d")), four, one}, {{"d/one", "d/sub/four", "d/two"}}},
        {"a relative and an absolute name", {QStringLiteral("./") + QDir(QDir::currentPath()).relativeFilePath(one), one, two}, {{"d/one", "d/two"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ScanRun r = scan(QStringList{"-q", "-d", "--json"} + c.targets);
        ASSERT_EQ(r.status, 0) << r.err.constData();
        EXPECT_EQ(groupsOf(json(r.out).value(QStringLiteral("duplicates")).toArray(), tree.root()), c.groups);
    }
    // Each file of a folder given one by one keeps its own place among the targets: the first
    // named is the one --keep-first keeps.
    for (const QStringList &order : {QStringList{two, four, one}, QStringList{one, two, four}, QStringList{four, one, two}}) {
        // Each of the three files comes first in one of the orders, so neither a choice by name
        // nor one by depth could pass all three.
        const ScanRun r = scan(QStringList{"-q", "--trash", "--dry-run", "--keep-first"} + order);
        ASSERT_EQ(r.status, 0) << r.err.constData();
        // The newline in the pattern ends the path, so a longer path that begins alike would not
        // match.
        EXPECT_FALSE(r.out.contains(QFile::encodeName(order.first()) + "\n")) << r.out.constData();
        EXPECT_EQ(r.out.count("would trash "), 2) << r.out.constData();
    }
    // -n has no bearing on a file target; a FIFO is no target.
    EXPECT_EQ(scan({"-q", "-n", "-d", one, two}).out.count('\t'), 2);
    const QByteArray fifo = QFile::encodeName(tree.path(QStringLiteral("fifo")));
    // Opening a FIFO to read waits for a writer, and there is none here, so a command that simply
    // opened its target would hang instead of reporting it.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const ScanRun bad = scan({"-q", "-d", QFile::decodeName(fifo)});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "twinfold-scan: not a regular file or folder: '" + fifo + "'\n");
}

// A bad path in the input is reported and skipped, and the run still ends with status 0, unlike
// the FIFO given as an argument above, which ends it with 2.
TEST(ScanConventions, PathsOfStandardInputAreTargetsAndBadOnesAreNamed)
{
    FixtureTree tree(QStringLiteral("d/one=same\nd/two=same\ne/three=same\n"));
    const QByteArray one = QFile::encodeName(tree.path(QStringLiteral("d/one")));
    const QByteArray two = QFile::encodeName(tree.path(QStringLiteral("d/two")));
    const QByteArray e = QFile::encodeName(tree.path(QStringLiteral("e")));
    const QByteArray missing = QFile::encodeName(tree.path(QStringLiteral("nope")));
    const QByteArray lines = one + "\n\n" + missing + "\n" + e + "\n" + two; // no end after the last
    const ScanRun r = scan({"-q", "-d", "--json", "--stdin"}, &lines);
    ASSERT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.err, "twinfold-scan: standard input, line 3: no such file or folder: '" + missing + "'\n");
    const QJsonObject doc = json(r.out);
    EXPECT_EQ(groupsOf(doc.value(QStringLiteral("duplicates")).toArray(), tree.root()),
              QList<QStringList>({{"d/one", "d/two", "e/three"}}));
    const QJsonArray errors = doc.value(QStringLiteral("errors")).toArray();
    // Must hold before errors[0] is read below, so a wrong count ends the test here.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].toObject().value(QStringLiteral("reason")).toString(), QStringLiteral("no such file or folder"));

    // NUL-ended paths keep a newline in a name; '-' takes the paths at its place among the
    // targets, as a file target that --keep-first keeps first.
    tree.writeBytes("d/new\nline", "same");
    const QByteArray odd = tree.pathBytes("d/new\nline");
    // Appending the character '\0' adds a real NUL byte to a QByteArray, and here it ends both
    // paths, the last one included.
    const QByteArray nul = odd + '\0' + two + '\0';
    // Without '-', the paths read come after the named targets, so e/three is first and is kept,
    // and the two from standard input are the ones to trash.
    const ScanRun zero = scan({"-q", "--trash", "--dry-run", "--keep-first", "--stdin0", tree.path(QStringLiteral("e/three"))}, &nul);
    ASSERT_EQ(zero.status, 0) << zero.err.constData();
    // The name is printed in the shell's $'...' form, its newline as a backslash and an n, so each
    // file still takes one line of output.
    EXPECT_TRUE(zero.out.contains("would trash $'" + tree.pathBytes("d/new\\nline") + "'\n")) << zero.out.constData();
    EXPECT_TRUE(zero.out.contains("would trash " + two + "\n")) << zero.out.constData();
    // Here '-' stands before e/three, so d/two from standard input is first and kept, and e/three
    // becomes the one to trash.
    const ScanRun dash = scan({"-q", "--trash", "--dry-run", "--keep-first", "-", tree.path(QStringLiteral("e/three"))}, &two);
    EXPECT_TRUE(dash.out.contains("would trash " + e + "/three\n")) << dash.out.constData();
    // Standard input without a path searches nothing.
    const QByteArray none;
    // An empty array is not a null pointer: scan() still puts an empty file in place of standard
    // input, where nullptr would leave the test runner's own.
    const ScanRun empty = scan({"-q", "-d", "--stdin0"}, &none);
    EXPECT_EQ(empty.status, 0) << empty.err.constData();
    EXPECT_TRUE(empty.out.startsWith("Twinfold - List Of Duplicate Files (0 duplicate")) << empty.out.constData();
}

TEST(ScanConventions, TheJsonHasEveryMemberAndItsFormat)
{
    // a/e is empty on purpose. Only -d is asked for, so it must show up neither in zeroLength nor
    // in its total, though both members must be present.
    FixtureTree tree(QStringLiteral("a/x=same\na/y=same\na/e\n"));
    const ScanRun r = scan({"-q", "-d", "--json", tree.root()});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    const QJsonObject doc = json(r.out);
    EXPECT_EQ(doc.value(QStringLiteral("format")).toInt(), 2);
    // Names the analyses that ran, which lets a reader tell a list that found nothing from one
    // that was not asked for.
    EXPECT_EQ(doc.value(QStringLiteral("analyses")).toArray(), QJsonArray({QStringLiteral("duplicates")}));
    // A missing member reads as undefined, for which isArray() is false, so this fails for an
    // absent list as well as for one of another type.
    for (const char *list : {"duplicates", "zeroLength", "sameName", "errors", "unreadable"})
        EXPECT_TRUE(doc.value(QLatin1String(list)).isArray()) << list;
    EXPECT_EQ(doc.value(QStringLiteral("duplicates")).toArray().size(), 1);
    EXPECT_TRUE(doc.value(QStringLiteral("zeroLength")).toArray().isEmpty());
    const QJsonObject totals = doc.value(QStringLiteral("totals")).toObject();
    // Qt answers isDouble() for whole JSON numbers too, so this asks only that each total is
    // present and a number.
    for (const char *count : {"duplicateGroups", "duplicateFiles", "duplicateBytes", "reclaimableBytes",
                              "zeroLengthFiles", "sameNameGroups", "sameNameFiles", "errors"})
        EXPECT_TRUE(totals.value(QLatin1String(count)).isDouble()) << count;
    EXPECT_EQ(totals.value(QStringLiteral("zeroLengthFiles")).toInteger(), 0);

}

// The names are made from raw bytes because they hold what CSV finds hard: a comma, quotes, a
// newline and a byte that is not UTF-8. All four files in question have the same content, so they
// make one group.
TEST(ScanConventions, CsvHasOneRowPerFileQuotedAsRfc4180Says)
{
    FixtureTree tree;
    tree.writeBytes("a/plain", "same");
    tree.writeBytes("a/comma, \"quoted\"", "same");
    tree.writeBytes("a/new\nline", "same");
    tree.writeBytes("a/caf\xe9", "same");
    tree.writeBytes("b/plain", "other");
    tree.writeBytes("b/empty", "");
    // A fixed time makes the last column predictable: 1700000000 seconds after the epoch is
    // 2023-11-14T22:13:20Z.
    tree.setTimeBytes("a/plain", 1700000000);
    const ScanRun r = scan({"-q", "--csv", tree.root()});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    EXPECT_FALSE(r.out.contains('\r'));
    const QByteArray root = tree.rootBytes();
    struct stat st;
    // Device and inode numbers differ from machine to machine, so the expected ones are read from
    // the file itself.
    ASSERT_EQ(::lstat(tree.pathBytes("a/plain").constData(), &st), 0);
    // Begins with a comma of its own. Placed after the comma that ends the path, it leaves
    // path_bytes empty, as it is for a name that is valid UTF-8.
    const QByteArray identity = "," + QByteArray::number(quint64(st.st_dev)) + "," + QByteArray::number(quint64(st.st_ino));
    EXPECT_TRUE(r.out.startsWith("list,group,size,path,path_bytes,device,inode,mtime\n")) << r.out.constData();
    // The leading newline ties the match to the start of a row, and the closing one to its end, so
    // this checks all eight columns.
    EXPECT_TRUE(r.out.contains("\nduplicates,1,4," + root + "/a/plain," + identity + ",2023-11-14T22:13:20Z\n")) << r.out.constData();
    // A field with a comma or a quote is put in quotes and its own quotes are doubled. The two
    // commas after it enclose the empty path_bytes.
    EXPECT_TRUE(r.out.contains("\nduplicates,1,4,\"" + root + "/a/comma, \"\"quoted\"\"\",,")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("\nduplicates,1,4,\"" + root + "/a/new\nline\",,")) << r.out.constData();
    // The byte E9 cannot be shown as text, so the path has U+FFFD (EF BF BD) in its place, and
    // path_bytes carries the exact path in Base64 so that the file can still be found.
    EXPECT_TRUE(r.out.contains("\nduplicates,1,4," + root + "/a/caf\xef\xbf\xbd," + tree.pathBytes("a/caf\xe9").toBase64() + ","))
        << r.out.constData();
    // Zero-length files form no groups, so the group column is empty.
    EXPECT_TRUE(r.out.contains("\nzero-length,,0," + root + "/b/empty,,")) << r.out.constData();
    // The two files named plain share a name but not a size, 4 bytes against 5, so size belongs to
    // the row and not to the group.
    EXPECT_TRUE(r.out.contains("\nsame-name,1,4," + root + "/a/plain,")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("\nsame-name,1,5," + root + "/b/plain,")) << r.out.constData();
    // With --crlf, and in the file of -o, each row ends with CR LF.
    const ScanRun crlf = scan({"-q", "--csv", "--crlf", tree.root()});
    // Turning each CR LF back into LF must give the first output exactly, which shows that the
    // line ends are the only difference.
    EXPECT_EQ(QByteArray(crlf.out).replace("\r\n", "\n"), r.out);
    EXPECT_EQ(crlf.out.count("\r\n"), r.out.count('\n') - 1); // each row's end, not the LF in a name
    QTemporaryDir out;
    ASSERT_EQ(scan({"-q", "--csv", "-o", out.path(), tree.root()}).status, 0);
    QFile f(out.path() + QStringLiteral("/twinfold.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved file is compared with the --crlf output, not the default one: -o writes CR LF
    // without being asked.
    EXPECT_EQ(f.readAll(), crlf.out);
    EXPECT_EQ(cli::CsvField("a\"b"), QByteArray("\"a\"\"b\""));
}

TEST(ScanConventions, TheSummaryCountsWhatTheListsHold)
{
    // Three equal files of 2000 bytes, one of 2 bytes and an empty one make the 5 files searched.
    // The name x is shared, but without -s the summary has no line for it.
    FixtureTree tree(QStringLiteral("a/x#2000\na/y#2000\nb/x#2000\nb/z=zz\nb/e\n"));
    const ScanRun r = scan({"--summary", "-d", "-z", tree.root()});
    ASSERT_EQ(r.status, 0) << r.err.constData();
    const QList<QByteArray> lines = r.err.split('\n');
    // Three lines, each ended by a newline, split into four parts, the last of them empty.
    ASSERT_EQ(lines.size(), 4) << r.err.constData();
    EXPECT_TRUE(lines[0].startsWith("twinfold-scan: 5 files searched in ")) << lines[0].constData();
    EXPECT_TRUE(lines[0].endsWith(" s")) << lines[0].constData();
    // One of the three copies is needed, so (3 - 1) * 2000 = 4000 bytes could be freed, and 4000 /
    // 1024 = 3.906 is shown as 3.9 KiB.
    EXPECT_EQ(lines[1], "twinfold-scan: 1 duplicate group of 3 files; the copies beyond one of each take 4000 bytes (3.9 KiB)");
    EXPECT_EQ(lines[2], "twinfold-scan: 1 zero-length file");
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_TRUE(scan({"-v", "-q", tree.root()}).err.isEmpty());
    EXPECT_TRUE(scan({tree.root()}).err.isEmpty()); // only when asked
}

// The duplicate groups of --json-lines reach standard output while the pass is still going:
// when the pass opens the first file of the larger size, the line of the smaller group is
// out (the pass reads alone here, so it opens files in its own order).
TEST(ScanConventions, JsonLinesWriteEachGroupAsItIsFound)
{
    // The pairs of 2000 and 9000 bytes are the two duplicate groups. b/s1 has 10 bytes, a size no
    // other file has, so it only shares its name with a/s1, and b/e gives the zero-length line.
    FixtureTree tree(QStringLiteral("a/s1#2000:1\na/s2#2000:1\na/b1#9000:2\nb/b2#9000:2\nb/e\nb/s1#10\n"));
    // This test does the work of scan() by hand, because it needs the name of the capture file
    // while the command is still running.
    ResetRun();
    SetReadAheadThreads(0);
    int status = -1;
    // The leading '<' also means "not taken yet", which the hook tests below. A JSON line begins
    // with '{', so real output cannot be mistaken for it.
    QByteArray seen = "<no file of the larger group opened>";
    QByteArray out, err;
    {
        Captured o(STDOUT_FILENO);
        Captured e(STDERR_FILENO);
        const QString file = o.fileName();
        // Called during the run at each open. It keeps what standard output holds at the first
        // open of b1 or b2 and ignores the later ones, by which time more lines may be out.
        FileFaults::onOpen([&](const QByteArray &path) {
            if (path.contains("/b1") || path.contains("/b2")) {
                if (seen.startsWith('<')) {
                    // Reads the capture file by name through a handle of its own, so the offset at
                    // which the command is writing does not move.
                    QFile f(file);
                    seen = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
                }
            }
        });
        // The hook sees only files that are really opened, hence --no-cache.
        status = cli::RunScanCommand({"-q", "--no-cache", "--json-lines", tree.root()});
        // The hook refers to local variables, so it is taken away before they go out of scope.
        FileFaults::onOpen({});
        out = o.text();
        err = e.text();
    }
    // Put back before the first ASSERT, which would return from the test and leave the setting to
    // those that follow.
    SetReadAheadThreads(-1);
    ResetRun();
    ASSERT_EQ(status, 0) << err.constData();
    QList<QByteArray> lines = seen.split('\n');
    // The empty third part shows that the group's line was out whole, with its newline, and not
    // just begun.
    ASSERT_EQ(lines.size(), 3) << seen.constData(); // the header, the first group, and the end
    EXPECT_TRUE(lines[0].contains("\"type\":\"header\"")) << seen.constData();
    EXPECT_TRUE(lines[1].contains("\"type\":\"duplicateGroup\"") && lines[1].contains("\"size\":2000")) << seen.constData();
    EXPECT_TRUE(lines[2].isEmpty());

    // The whole stream: every line one object, in order, the summary last.
    QStringList types;
    for (const QByteArray &line : out.split('\n')) {
        // The newline after the last object leaves one empty part, which is not JSON.
        if (line.isEmpty())
            continue;
        const QJsonObject o = json(line);
        types.append(o.value(QStringLiteral("type")).toString());
        if (types.last() == QLatin1String("summary")) {
            EXPECT_EQ(o.value(QStringLiteral("format")).toInt(), 2);
            EXPECT_EQ(o.value(QStringLiteral("totals")).toObject().value(QStringLiteral("duplicateGroups")).toInteger(), 2);
            EXPECT_FALSE(o.value(QStringLiteral("stopped")).toBool());
        }
    }
    // Duplicate groups come first, then the zero-length file, then the same-name group; a summary
    // anywhere but at the end would fail here.
    EXPECT_EQ(types, QStringList({"header", "duplicateGroup", "duplicateGroup", "zeroLengthFile", "sameNameGroup", "summary"}));

    // Into a folder: the same lines.
    QTemporaryDir dir;
    ASSERT_EQ(scan({"-q", "--no-cache", "--json-lines", "-o", dir.path(), tree.root()}).status, 0);
    QFile f(dir.path() + QStringLiteral("/twinfold.jsonl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray saved = f.readAll();
    // Only the number of line ends is compared, and putting DIR for the folder's path does not
    // change it.
    EXPECT_EQ(saved.replace(QFile::encodeName(dir.path()), "DIR").count('\n'), out.count('\n'));
}

} // namespace tf::test

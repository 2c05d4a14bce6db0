// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan's front end run in this process: the paths it could not read, the duplicate
// list without a limit and with one, and paths in the JSON that are not valid UTF-8.
#include "run/RunState.h"
#include "cli/ScanCommand.h"
#include "cli/ScanJson.h"
#include "results/RunResults.h"
#include "cli/ScanReport.h"
#include "run/FileTable.h"
#include "platform/FileAccess.h"
#include "support/CapturedStream.h"
#include "support/RunReset.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace tf::test {
namespace {

void resetRun()
{
    ResetRun();
}

// One run of the front end in this process, its JSON read back strictly.
struct InProcessRun
{
    int status = -1;
    QByteArray err;
    QJsonObject json;
    QByteArray jsonBytes;
};

InProcessRun runInProcess(QStringList args, qint64 groupLimit = cli::NoGroupLimit)
{
    QTemporaryDir out;
    args.prepend(out.path());
    args.prepend(QStringLiteral("-o"));
    args.prepend(QStringLiteral("--json"));
    args.prepend(QStringLiteral("-q"));
    InProcessRun r;
    {
        Captured err(STDERR_FILENO);
        r.status = cli::RunScanCommand(args, groupLimit);
        r.err = err.text();
    }
    resetRun();
    QFile f(out.path() + QStringLiteral("/twinfold.json"));
    if (f.open(QIODevice::ReadOnly)) {
        r.jsonBytes = f.readAll();
        QJsonParseError error;
        r.json = QJsonDocument::fromJson(r.jsonBytes, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    }
    return r;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)QString(decoder(bytes));
    return !decoder.hasError();
}

// The exact bytes of the path at `index` of a "paths" array.
QByteArray exactPath(const QJsonObject &group, int index)
{
    const QJsonValue bytes = group.value(QStringLiteral("pathsBytes")).toArray().at(index);
    if (bytes.isString())
        return QByteArray::fromBase64(bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return QFile::encodeName(group.value(QStringLiteral("paths")).toArray().at(index).toString());
}

const QByteArray NotUtf8 = QByteArrayLiteral("/data/caf\xe9.txt");

} // namespace

TEST(ScanJson, PathTextAndItsExactBytes)
{
    const struct { QByteArray path; bool exact; } cases[] = {
        {"/data/plain.txt", true},
        {"/data/caf\xc3\xa9.txt", true},       // valid UTF-8
        {"/data/\xef\xbf\xbd.txt", true},      // a real U+FFFD in the name
        {NotUtf8, false},                      // Latin-1
        {"/data/\x80x", false},                // a lone continuation byte
        {"/data/\xc0\xaf", false},             // an overlong '/'
        {"/data/\xed\xa0\x80", false},         // an encoded surrogate
        {"/data/end\xc3", false},              // cut in the middle of a character
    };
    for (const auto &c : cases) {
        QJsonObject o;
        cli::InsertPath(o, QStringLiteral("path"), c.path);
        EXPECT_EQ(o.value(QStringLiteral("path")).toString(), QFile::decodeName(c.path)) << c.path.toHex().constData();
        EXPECT_EQ(o.contains(QStringLiteral("pathBytes")), !c.exact) << c.path.toHex().constData();
        const QByteArray doc = QJsonDocument(o).toJson();
        EXPECT_TRUE(isValidUtf8(doc)) << c.path.toHex().constData();
        QJsonParseError error;
        const QJsonObject back = QJsonDocument::fromJson(doc, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        const QByteArray exact = c.exact ? QFile::encodeName(back.value(QStringLiteral("path")).toString())
                                         : QByteArray::fromBase64(back.value(QStringLiteral("pathBytes")).toString().toLatin1());
        EXPECT_EQ(exact, c.path) << c.path.toHex().constData();
    }
}

TEST(ScanJson, DocumentWrittenAsItGoesIsQJsonDocumentsTextByteForByte)
{
    // Keys given out of order, strings with control characters, quotes, backslashes,
    // non-ASCII and a non-BMP character, empty and nested arrays and objects, numbers of
    // every kind.
    const QString tricky = QString::fromUtf8("tab\tnl\ncr\r\x01\x1f\x7f \"q\" \\ / caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");
    QJsonObject inner{{QStringLiteral("z"), tricky},
                      {QStringLiteral("a"), QJsonArray{}},
                      {QStringLiteral("m"), QJsonObject{}},
                      {QStringLiteral("n"), QJsonArray{1, 2.5, -3, 1e300, 4294967296.0, qint64(1) << 53}}};
    const QList<QJsonValue> elements = {inner, tricky, QJsonValue::Null, true, 7, QJsonArray{inner, QJsonArray{}}};

    QJsonObject whole;
    cli::JsonObjectWriter streamed;
    const auto both = [&](const QString &key, const QJsonValue &v) {
        whole.insert(key, v);
        streamed.add(key, v);
    };
    both(QStringLiteral("zeta"), tricky);
    both(QStringLiteral("Upper"), false);
    both(QStringLiteral("count"), double(12));
    both(QStringLiteral("nested"), inner);
    both(QStringLiteral("emptyList"), QJsonArray{});
    both(tricky, QJsonValue::Null);
    // Long enough to be written in several pieces.
    constexpr int Rounds = 500;
    QJsonArray list;
    for (int i = 0; i < Rounds; ++i)
        for (const QJsonValue &e : elements)
            list.append(e);
    whole.insert(QStringLiteral("list"), list);
    streamed.addArray(QStringLiteral("list"), [&](const auto &element) {
        for (int i = 0; i < Rounds; ++i)
            for (const QJsonValue &e : elements)
                element(e);
    });
    whole.insert(QStringLiteral("noElements"), QJsonArray{});
    streamed.addArray(QStringLiteral("noElements"), [](const auto &) {});

    QByteArray text;
    ASSERT_TRUE(streamed.write([&](const QByteArray &piece) {
        text += piece;
        return true;
    }));
    EXPECT_EQ(text, QJsonDocument(whole).toJson(QJsonDocument::Indented));

    // A refused piece ends the writing.
    EXPECT_FALSE(streamed.write([](const QByteArray &) { return false; }));
}

TEST(ScanJson, GroupsKeepEveryMembersExactBytes)
{
    // The JSON is made from the result data: sizes, completeness and names as found, never read
    // back out of a display text.
    const auto ref = [](const QByteArray &path) {
        FileRef f;
        f.path = path;
        return f;
    };
    RunResults results;
    const int g = results.addDupGroup(7);
    results.addDupMember(g, ref(NotUtf8));
    results.addDupMember(g, ref("/data/plain.txt"));
    results.addDupMember(g, ref("/data/text only.txt"));
    results.completeDupGroup(g);
    // A group the pass was stopped in is not complete.
    const int h = results.addDupGroup(9);
    results.addDupMember(h, ref("/data/x"));
    results.addDupMember(h, ref("/data/y"));
    // A group whose files have all gone is not listed.
    const int gone = results.addDupGroup(11);
    results.addDupMember(gone, ref("/data/gone"));
    results.completeDupGroup(gone);
    results.removeFile("/data/gone");

    SameGroup same;
    same.shownName = QStringLiteral("A - B.TXT");
    const QByteArray other = QByteArrayLiteral("/old/\xff\xfe/a - b.txt");
    same.members = {ref(other), ref("/new/a - b.txt")};
    same.inDuplicates = {false, false};
    results.addSameGroup(same);

    QJsonObject doc;
    doc.insert(QStringLiteral("duplicates"), cli::DuplicateGroupsJson(results));
    doc.insert(QStringLiteral("sameName"), cli::SameNameGroupsJson(results));
    const QByteArray bytes = QJsonDocument(doc).toJson();
    ASSERT_TRUE(isValidUtf8(bytes));
    QJsonParseError error;
    const QJsonObject back = QJsonDocument::fromJson(bytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);

    const QJsonArray groups = back.value(QStringLiteral("duplicates")).toArray();
    ASSERT_EQ(groups.size(), 2);
    const QJsonObject first = groups[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("size")).toDouble(), 7);
    EXPECT_TRUE(first.value(QStringLiteral("complete")).toBool());
    ASSERT_EQ(first.value(QStringLiteral("paths")).toArray().size(), 3);
    const QJsonArray firstBytes = first.value(QStringLiteral("pathsBytes")).toArray();
    ASSERT_EQ(firstBytes.size(), 3);
    EXPECT_TRUE(firstBytes[1].isNull());
    EXPECT_TRUE(firstBytes[2].isNull());
    EXPECT_EQ(exactPath(first, 0), NotUtf8);
    EXPECT_EQ(exactPath(first, 1), "/data/plain.txt");
    EXPECT_EQ(exactPath(first, 2), "/data/text only.txt");
    // A group whose paths are all exact has no exact forms.
    const QJsonObject second = groups[1].toObject();
    EXPECT_FALSE(second.contains(QStringLiteral("pathsBytes")));
    EXPECT_FALSE(second.value(QStringLiteral("complete")).toBool());
    EXPECT_EQ(second.value(QStringLiteral("size")).toDouble(), 9);

    const QJsonObject name = back.value(QStringLiteral("sameName")).toArray().at(0).toObject();
    EXPECT_EQ(name.value(QStringLiteral("name")).toString(), QStringLiteral("A - B.TXT"));
    EXPECT_EQ(exactPath(name, 0), other);
    EXPECT_EQ(exactPath(name, 1), "/new/a - b.txt");
}

TEST(ScanHost, CannotReadNamesEachPathOnStandardErrorAndTheJsonCountsThem)
{
    resetRun();
    cli::ScanReport report({}, RunOptions{false, false, false}, false);
    Captured err(STDERR_FILENO);
    report.cannotRead(QByteArrayLiteral("/data/locked"), EACCES);
    report.cannotRead(NotUtf8, EIO);
    report.cannotRead(QByteArrayLiteral("/data/a\nb"), ENOENT); // a name cannot break the line
    report.cannotRead(QByteArrayLiteral("/data/locked"), EACCES); // met again by another walk
    report.cannotRead(QByteArrayLiteral("/data/why"), 0);         // no errno given
    EXPECT_EQ(err.text(), QByteArray("twinfold-scan: cannot read '/data/locked': ") + std::strerror(EACCES) + "\n"
                              + "twinfold-scan: cannot read '" + QFile::decodeName(NotUtf8).toLocal8Bit()
                              + "': " + std::strerror(EIO) + "\n"
                              + "twinfold-scan: cannot read '/data/a?b': " + std::strerror(ENOENT) + "\n"
                              + "twinfold-scan: cannot read '/data/why': unknown error\n");
    ASSERT_EQ(report.unreadable().size(), 4);
    EXPECT_EQ(report.unreadable()[1].path, NotUtf8);

    QTemporaryDir out;
    ASSERT_TRUE(report.writeJson(out.path()));
    QFile f(out.path() + QStringLiteral("/twinfold.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(isValidUtf8(bytes));
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(bytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc.value(QStringLiteral("unreadableCount")).toInt(), 4);
    const QJsonArray list = doc.value(QStringLiteral("unreadable")).toArray();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/data/locked"));
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("reason")).toString(), QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_FALSE(list[0].toObject().contains(QStringLiteral("pathBytes")));
    EXPECT_EQ(QByteArray::fromBase64(list[1].toObject().value(QStringLiteral("pathBytes")).toString().toLatin1()), NotUtf8);
    EXPECT_EQ(list[2].toObject().value(QStringLiteral("path")).toString(), QStringLiteral("/data/a\nb"));
    EXPECT_EQ(list[3].toObject().value(QStringLiteral("reason")).toString(), QStringLiteral("unknown error"));
}

// Until the walks and the duplicate pass name what they cannot read, this one cannot pass; it
// is enabled together with them.
TEST(ScanCommand, UnreadableFilesAreNamedAndCountedAndTheRunCompletes)
{
    FixtureTree tree(QStringLiteral("a/one.txt=same\na/two.txt=same\nb/three.txt=same\nb/big.bin#5000\nc/big.bin#5000\n"));
    const struct { const char *file; void (*fault)(const QString &); } cases[] = {
        {"a/two.txt", FileFaults::failOpen}, // not measured by the walk
        {"c/big.bin", FileFaults::failRead}, // measured, then unreadable while compared
    };
    for (const auto &c : cases) {
        resetRun();
        const QString path = tree.path(QString::fromLatin1(c.file));
        c.fault(path);
        const InProcessRun r = runInProcess({QStringLiteral("-d"), tree.root()});
        EXPECT_EQ(r.status, 0) << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("twinfold-scan: cannot read '" + QFile::encodeName(path) + "': "))
            << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_EQ(r.json.value(QStringLiteral("unreadableCount")).toInt(), 1);
        EXPECT_EQ(r.json.value(QStringLiteral("unreadable")).toArray().at(0).toObject()
                      .value(QStringLiteral("path")).toString(), path);
        // The unreadable file is in no group; the others still are.
        for (const QJsonValue &g : r.json.value(QStringLiteral("duplicates")).toArray())
            EXPECT_FALSE(g.toObject().value(QStringLiteral("paths")).toArray().contains(path));
        EXPECT_FALSE(r.json.value(QStringLiteral("duplicates")).toArray().isEmpty());
    }
    resetRun();
}

TEST(ScanCommand, ListsEveryDuplicateGroupAndSaysSoWhenALimitIsReached)
{
    // Twelve pairs. The command line sets no limit of its own; a test's limit of eight groups
    // lists eight.
    FixtureTree tree;
    for (int i = 0; i < 12; ++i) {
        const QByteArray contents = FixtureTree::pattern(100 + i, i);
        tree.write(QStringLiteral("g%1/a").arg(i), contents);
        tree.write(QStringLiteral("g%1/b").arg(i), contents);
    }
    resetRun();
    EXPECT_EQ(cli::ScanReport({}, RunOptions{}, false).groupLimit(), cli::NoGroupLimit);

    const struct { qint64 groupLimit; int status; int groups; bool truncated; } cases[] = {
        {cli::NoGroupLimit, 0, 12, false}, // the command line's own: every group
        {1000, 0, 12, false},              // a limit not reached
        {12, 0, 12, false},                // a limit reached by the last group: nothing left out
        {8, 5, 8, true},                   // a limit reached: named, status 5
    };
    for (const auto &c : cases) {
        resetRun();
        const InProcessRun r = runInProcess({QStringLiteral("-d"), tree.root()}, c.groupLimit);
        EXPECT_EQ(r.status, c.status) << c.groupLimit << r.err.constData();
        EXPECT_EQ(r.json.value(QStringLiteral("duplicates")).toArray().size(), c.groups) << c.groupLimit;
        EXPECT_EQ(r.json.value(QStringLiteral("truncated")).toBool(), c.truncated) << c.groupLimit;
        if (c.truncated)
            EXPECT_EQ(r.err, "twinfold-scan: the duplicate list reached its limit: the groups beyond it "
                             "are not listed\n");
        else
            EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }

    // The list files as well: all twelve groups by default, eight and the message at the limit.
    for (const qint64 limit : {cli::NoGroupLimit, qint64(8)}) {
        resetRun();
        QTemporaryDir out;
        int status;
        QByteArray err;
        {
            Captured captured(STDERR_FILENO);
            status = cli::RunScanCommand({QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("-o"),
                                          out.path(), tree.root()}, limit);
            err = captured.text();
        }
        QFile f(out.path() + QStringLiteral("/duplicates.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray list = f.readAll();
        const bool full = limit == 8;
        EXPECT_EQ(status, full ? 5 : 0);
        EXPECT_EQ(list.count("duplicates\r\n"), full ? 8 : 12) << list.constData();
        EXPECT_EQ(err.contains("reached its limit"), full) << err.constData();
    }
    resetRun();
}

} // namespace tf::test

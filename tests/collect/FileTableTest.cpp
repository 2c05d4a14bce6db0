// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FileTable.h"
#include "platform/LosslessText.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace tf;

namespace {

// Fills the table from "A7 B7 C3" (a tag letter, then the size) and gives it back sorted.
QString sortTagged(const QString &rows)
{
    FileTable table;
    const QStringList items = rows.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    table.sizeTo(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        table.setPath(i + 1, items[i].left(1));
        table(i + 1).Size = items[i].mid(1).toLongLong();
    }
    SortBySize(table, 1, items.size());
    QStringList out;
    for (qsizetype i = 1; i <= table.size(); ++i)
        out.append(table.pathTextOf(i) + QString::number(table(i).Size));
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(SortBySize, OrdersEqualSizesAsTheQuicksortLeavesThem)
{
    const struct { const char *input, *result; } cases[] = {
        {"A7 B7 C3", "C3 B7 A7"},
        {"A10 B20 C10 D5", "D5 C10 A10 B20"},
        {"A3 B1 C3 D2 E3", "B1 D2 C3 A3 E3"},
        {"A8 B8 C8 D1", "D1 B8 C8 A8"},
        {"A5 B5 C5 D5", "A5 B5 C5 D5"},
        {"A1", "A1"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sortTagged(QString::fromLatin1(c.input)), QString::fromLatin1(c.result)) << c.input;
}

TEST(FileTable, TheRecordsInUseAreThoseStoredAndNoMore)
{
    FileTable table;
    EXPECT_EQ(table.count(), 0);
    table.sizeTo(3); // three empty records, all in use
    EXPECT_EQ(table.count(), 3);
    // Room made ahead of the loading walk: held, not in use until stored.
    table.setCount(0);
    table.addRecord().Size = 7;
    table.addRecord().Size = 8;
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.size(), 3);
    // Past the room the table grows.
    table.addRecord().Size = 9;
    table.addRecord().Size = 10;
    EXPECT_EQ(table.count(), 4);
    EXPECT_GE(table.size(), 4);
    EXPECT_EQ(table(4).Size, 10);
    table.cutTo(table.count());
    EXPECT_EQ(table.size(), 4);
    table.cutTo(1);
    EXPECT_EQ(table.count(), 1);
    EXPECT_EQ(table(1).Size, 7);
    // Erased (the Start button's Stop): no record at all, none in use.
    table.erase();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.size(), 0);
}

TEST(FileTable, TheZeroLengthRunIsTheLeadingRecordsOfNoBytesInUse)
{
    FileTable table;
    EXPECT_EQ(LeadingEmptyRecords(table), 0);
    table.sizeTo(5);
    table(4).Size = 3;
    table(5).Size = 4;
    EXPECT_EQ(LeadingEmptyRecords(table), 3);
    table.setCount(2); // records held but not in use are not in the run
    EXPECT_EQ(LeadingEmptyRecords(table), 2);
    table(1).Size = 1;
    EXPECT_EQ(LeadingEmptyRecords(table), 0);
}

TEST(FileTable, PathsReadBackAsTheirExactBytes)
{
    FileTable table;
    const struct { QByteArray path, folder, name; } cases[] = {
        {"/data/photos/img.jpg", "/data/photos/", "img.jpg"},
        {"/top", "/", "top"},
        {"bare", "", "bare"},
        {"/d\xff/caf\xe9.txt", "/d\xff/", "caf\xe9.txt"},
        {"/a//b/ name ", "/a//b/", " name "},
        {"/folder/", "/folder/", ""},
        {"", "", ""},
    };
    table.sizeTo(std::size(cases));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        table.setPath(i + 1, cases[i].path);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const FileEntry &e = table(i + 1);
        EXPECT_EQ(table.pathOf(i + 1), cases[i].path) << i;
        EXPECT_EQ(table.folderOf(e), cases[i].folder) << i;
        EXPECT_EQ(table.nameOf(e), cases[i].name) << i;
    }
}

TEST(FileTable, ARecordKeepsItsPathWhereverTheSortMovesIt)
{
    FileTable table;
    const QList<QByteArray> paths = {"/one/c", "/one/b", "/two/a", "/one/d"};
    table.sizeTo(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        table.setPath(i + 1, paths[i]);
        table(i + 1).Size = 10 - i;
    }
    SortBySize(table, 1, paths.size());
    EXPECT_EQ(table.pathOf(1), "/one/d");
    EXPECT_EQ(table.pathOf(2), "/two/a");
    EXPECT_EQ(table.pathOf(3), "/one/b");
    EXPECT_EQ(table.pathOf(4), "/one/c");
    // A record that was never given a path reads as an empty one.
    table.growTo(5);
    EXPECT_TRUE(table.pathOf(5).isEmpty());
}

TEST(FileTable, ANameLongerThanAnyFileSystemListsReadsBackWhole)
{
    FileTable table;
    const QByteArray name(70000, 'n');
    table.sizeTo(2);
    table.setPath(1, "/f/" + name);
    table.setPath(2, QByteArray("/f/short"));
    EXPECT_EQ(table.pathOf(1), "/f/" + name);
    EXPECT_EQ(table.pathOf(2), "/f/short");
}

TEST(FileTable, TheUpperCaseNameIsFormedFromTheName)
{
    FileTable table;
    table.sizeTo(2);
    table.setPath(1, QStringLiteral("/lower/r\u00e9sum\u00e9.txt"));
    table.setPath(2, QByteArray("/bytes/caf\xe9"));
    EXPECT_EQ(table.upperNameOf(1), QStringLiteral("R\u00c9SUM\u00c9.TXT"));
    // A byte that is not UTF-8 stays itself (its lossless form), not U+FFFD.
    EXPECT_EQ(table.upperNameOf(2), LosslessText("CAF\xe9"));
    EXPECT_NE(table.upperNameOf(2), QFile::decodeName("caf\xe9").toUpper());
}

TEST(SortBySize, LargeTablesSortedOnSeveralThreadsEndInTheOrderOfOneThread)
{
    FileTable table;
    // Tables large enough that their first partitions are worked out on several threads and
    // their parts sorted on threads of their own, of several shapes: few sizes (many equal
    // sizes, whose order is part of the result), many, short stretches in and against order,
    // and a first pivot that is the middle size, the smallest, the largest or of a size no
    // other record has.
    struct Shape
    {
        const char *name;
        qint64 sizes;   // sizes drawn from 0..sizes-1
        qint64 pivot;   // the last record's size; -1: drawn like the others
    };
    const Shape shapes[] = {{"few sizes, middle pivot", 5000, 2500}, {"two sizes", 2, 1},
                            {"many sizes", 1 << 30, -1},           {"smallest pivot", 300, 0},
                            {"largest pivot", 300, 299},           {"a pivot of its own", 300, 1000},
                            {"one size", 1, 0}};
    const qsizetype n = 300000;
    std::mt19937 rng;
    for (const Shape &shape : shapes) {
        const auto fill = [&] {
            rng.seed(1220);
            table.sizeTo(n);
            for (qsizetype i = 1; i <= n; ++i) {
                FileEntry &e = table(i);
                e.NameAt = quint32(i); // the record's tag
                e.Size = i < 2000 ? i % shape.sizes : i < 4000 ? (8000 - i) % shape.sizes : qint64(rng() % quint64(shape.sizes));
            }
            if (shape.pivot >= 0)
                table(n).Size = shape.pivot;
        };
        const auto order = [&] {
            std::vector<quint32> tags;
            for (qsizetype i = 1; i <= n; ++i)
                tags.push_back(table(i).NameAt);
            return tags;
        };
        fill();
        SortBySize(table, 1, n, 1);
        const std::vector<quint32> one = order();
        for (qsizetype i = 2; i <= n; ++i)
            ASSERT_LE(table(i - 1).Size, table(i).Size) << shape.name << " " << i;
        for (const int threads : {2, 3, 8}) {
            fill();
            SortBySize(table, 1, n, threads);
            EXPECT_EQ(order(), one) << shape.name << ", " << threads << " threads";
        }
    }
}

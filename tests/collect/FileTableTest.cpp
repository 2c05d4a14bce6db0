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
    const QStringList items = rows.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    FileTable.sizeTo(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        FileTable.setPath(i + 1, items[i].left(1));
        FileTable(i + 1).Size = items[i].mid(1).toLongLong();
    }
    SortBySize(1, items.size());
    QStringList out;
    for (qsizetype i = 1; i <= FileTable.size(); ++i)
        out.append(FileTable.pathTextOf(i) + QString::number(FileTable(i).Size));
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

TEST(FileTable, PathsReadBackAsTheirExactBytes)
{
    const struct { QByteArray path, folder, name; } cases[] = {
        {"/data/photos/img.jpg", "/data/photos/", "img.jpg"},
        {"/top", "/", "top"},
        {"bare", "", "bare"},
        {"/d\xff/caf\xe9.txt", "/d\xff/", "caf\xe9.txt"},
        {"/a//b/ name ", "/a//b/", " name "},
        {"/folder/", "/folder/", ""},
        {"", "", ""},
    };
    FileTable.sizeTo(std::size(cases));
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        FileTable.setPath(i + 1, cases[i].path);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        const FileEntry &e = FileTable(i + 1);
        EXPECT_EQ(FileTable.pathOf(i + 1), cases[i].path) << i;
        EXPECT_EQ(FileTable.folderOf(e), cases[i].folder) << i;
        EXPECT_EQ(FileTable.nameOf(e), cases[i].name) << i;
    }
    EraseTable();
}

TEST(FileTable, ARecordKeepsItsPathWhereverTheSortMovesIt)
{
    const QList<QByteArray> paths = {"/one/c", "/one/b", "/two/a", "/one/d"};
    FileTable.sizeTo(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        FileTable.setPath(i + 1, paths[i]);
        FileTable(i + 1).Size = 10 - i;
    }
    SortBySize(1, paths.size());
    EXPECT_EQ(FileTable.pathOf(1), "/one/d");
    EXPECT_EQ(FileTable.pathOf(2), "/two/a");
    EXPECT_EQ(FileTable.pathOf(3), "/one/b");
    EXPECT_EQ(FileTable.pathOf(4), "/one/c");
    // A record that was never given a path reads as an empty one.
    FileTable.growTo(5);
    EXPECT_TRUE(FileTable.pathOf(5).isEmpty());
    EraseTable();
}

TEST(FileTable, ANameLongerThanAnyFileSystemListsReadsBackWhole)
{
    const QByteArray name(70000, 'n');
    FileTable.sizeTo(2);
    FileTable.setPath(1, "/f/" + name);
    FileTable.setPath(2, QByteArray("/f/short"));
    EXPECT_EQ(FileTable.pathOf(1), "/f/" + name);
    EXPECT_EQ(FileTable.pathOf(2), "/f/short");
    EraseTable();
}

TEST(FileTable, TheUpperCaseNameIsFormedFromTheName)
{
    FileTable.sizeTo(2);
    FileTable.setPath(1, QStringLiteral("/lower/r\u00e9sum\u00e9.txt"));
    FileTable.setPath(2, QByteArray("/bytes/caf\xe9"));
    EXPECT_EQ(FileTable.upperNameOf(1), QStringLiteral("R\u00c9SUM\u00c9.TXT"));
    // A byte that is not UTF-8 stays itself (its lossless form), not U+FFFD.
    EXPECT_EQ(FileTable.upperNameOf(2), LosslessText("CAF\xe9"));
    EXPECT_NE(FileTable.upperNameOf(2), QFile::decodeName("caf\xe9").toUpper());
    EraseTable();
}

TEST(SortBySize, LargeTablesSortedOnSeveralThreadsEndInTheOrderOfOneThread)
{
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
            FileTable.sizeTo(n);
            for (qsizetype i = 1; i <= n; ++i) {
                FileEntry &e = FileTable(i);
                e.NameAt = quint32(i); // the record's tag
                e.Size = i < 2000 ? i % shape.sizes : i < 4000 ? (8000 - i) % shape.sizes : qint64(rng() % quint64(shape.sizes));
            }
            if (shape.pivot >= 0)
                FileTable(n).Size = shape.pivot;
        };
        const auto order = [&] {
            std::vector<quint32> tags;
            for (qsizetype i = 1; i <= n; ++i)
                tags.push_back(FileTable(i).NameAt);
            return tags;
        };
        fill();
        SortBySize(1, n, 1);
        const std::vector<quint32> one = order();
        for (qsizetype i = 2; i <= n; ++i)
            ASSERT_LE(FileTable(i - 1).Size, FileTable(i).Size) << shape.name << " " << i;
        for (const int threads : {2, 3, 8}) {
            fill();
            SortBySize(1, n, threads);
            EXPECT_EQ(order(), one) << shape.name << ", " << threads << " threads";
        }
    }
    EraseTable();
}

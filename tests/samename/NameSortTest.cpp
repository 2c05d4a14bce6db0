// SPDX-License-Identifier: GPL-3.0-or-later
// The name sort against a plain, literal form of the program's quicksort.
#include "collect/FileTable.h"
#include "samename/SameNames.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <vector>

using namespace tf;

namespace {

// The quicksort exactly as its steps read, recursing into both parts, comparing with the
// collator itself. Indexes are 1-based.
struct Reference
{
    std::vector<FileEntry> &t;
    QCollator collator;

    int cmp(qsizetype a, const QString &p) const { return collator.compare(t[size_t(a - 1)].UpperName, p); }
    void swap(qsizetype a, qsizetype b) { std::swap(t[size_t(a - 1)], t[size_t(b - 1)]); }

    void sort(qsizetype lo, qsizetype hi)
    {
        if (lo >= hi)
            return;
        const QString p = t[size_t(hi - 1)].UpperName;
        qsizetype i = lo - 1, j = hi;
        for (;;) {
            do
                ++i;
            while (!(i >= j || cmp(i, p) >= 0));
            do
                --j;
            while (!(j <= i || cmp(j, p) <= 0));
            if (i < j)
                swap(i, j);
            if (j <= i)
                break;
        }
        if (i != hi)
            swap(i, hi);
        sort(lo, i - 1);
        sort(i + 1, hi);
    }
};

std::vector<FileEntry> table(const QStringList &names)
{
    std::vector<FileEntry> t;
    for (qsizetype k = 0; k < names.size(); ++k) {
        FileEntry e;
        e.UpperName = names[k];
        e.FullPath = QStringLiteral("/d%1/").arg(k) + names[k];
        t.push_back(e);
    }
    return t;
}

QStringList paths(const std::vector<FileEntry> &t)
{
    QStringList out;
    for (const FileEntry &e : t)
        out.append(e.FullPath);
    return out;
}

// Sorts the names with SortByName and with the reference; gives both orders.
std::pair<QStringList, QStringList> bothOrders(const QStringList &names)
{
    std::vector<FileEntry> ref = table(names);
    Reference r{ref, QCollator(QLocale())};
    r.collator.setCaseSensitivity(Qt::CaseInsensitive);
    r.sort(1, qsizetype(ref.size()));

    FileTable.records() = table(names);
    FileCount = names.size();
    SortByName(1, FileCount);
    return {paths(FileTable.records()), paths(ref)};
}

QStringList randomNames(QRandomGenerator &rng, int n, const QStringList &pool, bool freeForm)
{
    static const QString alphabet = QStringLiteral("AB1_-. \u00C9E\u00C8Z");
    QStringList out;
    for (int k = 0; k < n; ++k) {
        if (!freeForm) {
            out.append(pool[int(rng.bounded(pool.size()))]);
            continue;
        }
        QString s;
        const int len = 1 + int(rng.bounded(5));
        for (int c = 0; c < len; ++c)
            s += alphabet[int(rng.bounded(alphabet.size()))];
        out.append(s);
    }
    return out;
}

} // namespace

TEST(NameSort, GivesTheOrderOfTheLiteralQuicksortOnRandomTables)
{
    QRandomGenerator rng(20261220);
    const QStringList pool = {QStringLiteral("README.TXT"), QStringLiteral("INDEX.HTML"),
                              QStringLiteral("\u00C9T\u00C9.DOC"), QStringLiteral("ETE.DOC"),
                              QStringLiteral("E\u0301TE\u0301.DOC"), QStringLiteral("A"),
                              QStringLiteral("A-B"), QStringLiteral("AB"), QStringLiteral("_X")};
    for (int round = 0; round < 60; ++round) {
        const int n = int(rng.bounded(1, 400));
        const QStringList names = randomNames(rng, n, pool, round % 3 == 0);
        const auto [mine, reference] = bothOrders(names);
        ASSERT_EQ(mine, reference) << "round " << round << " with " << n << " names";
    }
}

TEST(NameSort, HandlesOrderedReversedAndAllEqualTables)
{
    QStringList ordered, same;
    for (int k = 0; k < 600; ++k) {
        ordered.append(QStringLiteral("F%1").arg(k, 4, 10, QLatin1Char('0')));
        same.append(QStringLiteral("SAME.TXT"));
    }
    QStringList reversed(ordered.rbegin(), ordered.rend());
    for (const QStringList &names : {ordered, reversed, same}) {
        const auto [mine, reference] = bothOrders(names);
        EXPECT_EQ(mine, reference);
    }
}

TEST(NameSort, OrdersGroupsByCollationWithoutRegardToCase)
{
    const auto [mine, reference] = bothOrders({QStringLiteral("ZETA"), QStringLiteral("\u00C9T\u00C9"),
                                               QStringLiteral("alpha"), QStringLiteral("ETE"),
                                               QStringLiteral("Beta")});
    EXPECT_EQ(mine, reference);
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    for (qsizetype k = 1; k < FileCount; ++k)
        EXPECT_LE(c.compare(FileTable(k).UpperName, FileTable(k + 1).UpperName), 0);
    EXPECT_EQ(FileTable(1).UpperName, QStringLiteral("alpha"));
    EXPECT_EQ(FileTable(5).UpperName, QStringLiteral("ZETA"));
}

TEST(NameSort, SortsOnlyTheRangeAndRecordsThatExist)
{
    FileTable.records() = table({QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("0")});
    FileCount = 4;
    SortByName(2, 3);
    EXPECT_EQ(FileTable(1).UpperName, QStringLiteral("C"));
    EXPECT_EQ(FileTable(2).UpperName, QStringLiteral("A"));
    EXPECT_EQ(FileTable(3).UpperName, QStringLiteral("B"));
    EXPECT_EQ(FileTable(4).UpperName, QStringLiteral("0"));
    EraseTable();
    SortByName(1, FileCount); // FileCount left at 4 over an empty table
    EXPECT_EQ(FileTable.size(), 0);
}

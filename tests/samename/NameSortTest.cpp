// SPDX-License-Identifier: GPL-3.0-or-later
// The name sort against a plain, literal form of the program's quicksort, in the C locale
// (whose keys differ from its compare), C.UTF-8 and a locale with a real collation.
#include "run/FileTable.h"
#include "samename/SameNames.h"
#include "support/Locales.h"

#include <QCollator>
#include <QLocale>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tf;

namespace {

// The collation of the sort: the default locale without regard to case.
QCollator nameCollator()
{
    QCollator c{QLocale()};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

// The order the sort promises: the collator's compare, and the byte order of the UTF-8 forms
// between names it ranks equal.
int promisedOrder(const QCollator &collator, const QString &a, const QString &b)
{
    const int c = collator.compare(a, b);
    if (c != 0)
        return c;
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    return x < y ? -1 : y < x ? 1 : 0;
}

// The quicksort exactly as its steps read, recursing into both parts, comparing with the
// collator itself. Indexes are 1-based.
// A record as the reference sorts it: its path and the upper-case form of its name.
struct Row
{
    QString path;
    QString upper;
};

struct Reference
{
    std::vector<Row> &t;
    QCollator collator;

    int cmp(qsizetype a, const QString &p) const { return promisedOrder(collator, t[size_t(a - 1)].upper, p); }
    void swap(qsizetype a, qsizetype b) { std::swap(t[size_t(a - 1)], t[size_t(b - 1)]); }

    void sort(qsizetype lo, qsizetype hi)
    {
        if (lo >= hi)
            return;
        const QString p = t[size_t(hi - 1)].upper;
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

QString pathFor(qsizetype k, const QString &name)
{
    return QStringLiteral("/d%1/").arg(k) + name;
}

std::vector<Row> rows(const QStringList &names)
{
    std::vector<Row> t;
    for (qsizetype k = 0; k < names.size(); ++k)
        t.push_back({pathFor(k, names[k]), names[k].toUpper()});
    return t;
}

QStringList paths(const std::vector<Row> &t)
{
    QStringList out;
    for (const Row &r : t)
        out.append(r.path);
    return out;
}

// The table: one record per name, in the folder /d<k>/.
void fillTable(FileTable &table, const QStringList &names)
{
    table.sizeTo(names.size());
    for (qsizetype k = 0; k < names.size(); ++k)
        table.setPath(k + 1, pathFor(k, names[k]));
}

// The paths of the records, in the table's order.
QStringList tablePaths(const FileTable &table)
{
    QStringList out;
    for (qsizetype i = 1; i <= table.size(); ++i)
        out.append(table.pathTextOf(i));
    return out;
}

// The paths of the records in the name order.
QStringList orderedPaths(const FileTable &table, const NameOrder &order)
{
    QStringList out;
    for (const quint32 record : order.records)
        out.append(table.pathTextOf(record));
    return out;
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

// Runs each case under one locale, given by its POSIX name, as the default locale (which the
// collation follows); the test program's own default comes back afterwards.
class NameSort : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

    // Sorts the names with SortByName (on `threads` threads, 0: its own choice) into `sorted`
    // and with the reference; gives both orders.
    std::pair<QStringList, QStringList> bothOrders(const QStringList &names, int threads = 0)
    {
        std::vector<Row> ref = rows(names);
        Reference r{ref, nameCollator()};
        r.sort(1, qsizetype(ref.size()));

        fillTable(table, names);
        sorted = SortByName(table, 1, table.count(), threads);
        // The names given back are those of the records in their order; the table itself
        // stays in its own.
        EXPECT_EQ(sorted.size(), names.size());
        for (qsizetype k = 1; k <= sorted.size(); ++k)
            EXPECT_EQ(sorted.names[k - 1], table.upperNameOf(sorted.records[size_t(k - 1)])) << k;
        for (qsizetype k = 0; k < names.size(); ++k)
            EXPECT_EQ(table.pathTextOf(k + 1), pathFor(k, names[k])) << k;
        return {orderedPaths(table, sorted), paths(ref)};
    }

    FileTable table;
    NameOrder sorted;

private:
    QLocale m_saved;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Locales, NameSort, tf::test::TestLocales(), tf::test::LocaleCaseName);

TEST_P(NameSort, GivesTheOrderOfTheLiteralQuicksortOnRandomTables)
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

TEST_P(NameSort, HandlesOrderedReversedAndAllEqualTables)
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

TEST_P(NameSort, OrdersGroupsByCollationWithoutRegardToCase)
{
    const auto [mine, reference] = bothOrders({QStringLiteral("ZETA"), QStringLiteral("\u00C9T\u00C9"),
                                               QStringLiteral("alpha"), QStringLiteral("ETE"),
                                               QStringLiteral("Beta")});
    EXPECT_EQ(mine, reference);
    const QCollator c = nameCollator();
    const auto upperAt = [&](qsizetype k) { return table.upperNameOf(sorted.records[size_t(k - 1)]); };
    for (qsizetype k = 1; k < sorted.size(); ++k)
        EXPECT_LE(c.compare(upperAt(k), upperAt(k + 1)), 0);
    EXPECT_EQ(upperAt(1), QStringLiteral("ALPHA"));
    // The C locale has no collation of its own: it orders code points, and puts \u00C9 after Z.
    const bool plain = QLocale().language() == QLocale::C;
    EXPECT_EQ(upperAt(5), plain ? QStringLiteral("\u00C9T\u00C9") : QStringLiteral("ZETA"));
}

TEST_P(NameSort, SortsOnlyTheRangeAndRecordsThatExist)
{
    fillTable(table, {QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("0")});
    const NameOrder range = SortByName(table, 2, 3);
    ASSERT_EQ(range.size(), 2);
    EXPECT_EQ(range.names[0], QStringLiteral("A"));
    EXPECT_EQ(range.names[1], QStringLiteral("B"));
    EXPECT_EQ(orderedPaths(table, range), QStringList({QStringLiteral("/d2/A"), QStringLiteral("/d1/B")}));
    // The table keeps its order: the name order is given, not made of the records.
    EXPECT_EQ(tablePaths(table), QStringList({QStringLiteral("/d0/C"), QStringLiteral("/d1/B"), QStringLiteral("/d2/A"),
                                              QStringLiteral("/d3/0")}));
    EXPECT_EQ(SortByName(table, 4, 9).size(), 1); // cut to the table
    table.erase();
    EXPECT_EQ(SortByName(table, 1, 4).size(), 0); // a range over an emptied table
    EXPECT_EQ(table.size(), 0);
}

TEST_P(NameSort, EveryPairOfTheResultIsInTheComparesOrderAndEqualNamesAreAdjacent)
{
    // Case, accents precomposed and decomposed, letters outside the BMP, a private-use letter
    // (which UTF-16 orders before them and UTF-8 after), digits and punctuation.
    const QStringList kinds = {QStringLiteral("alpha"), QStringLiteral("ALPHA"), QStringLiteral("Beta"),
                               QStringLiteral("b\u00E9ta"), QStringLiteral("R\u00C9SUM\u00C9.TXT"),
                               QStringLiteral("RE\u0301SUME\u0301.TXT"), QStringLiteral("RESUME.TXT"),
                               QStringLiteral("r\u00E9sum\u00E9.txt"), QStringLiteral("\U00010400X"),
                               QStringLiteral("\U00010428X"), QStringLiteral("\uE000X"), QStringLiteral("_x"),
                               QStringLiteral("x-1"), QStringLiteral("x1"), QStringLiteral("X10"), QStringLiteral("x2"),
                               QStringLiteral("\u00DF"), QStringLiteral("SS"), QStringLiteral("\u0130"), QStringLiteral("i")};
    QStringList names;
    for (int copy = 0; copy < 3; ++copy)
        for (qsizetype k = 0; k < kinds.size(); ++k)
            names.append(kinds[(k * 7 + copy * 5) % kinds.size()]);
    fillTable(table, names);
    const NameOrder order = SortByName(table, 1, table.count());
    const UpperNames &upper = order.names;

    const QCollator c = nameCollator();
    for (qsizetype a = 1; a <= order.size(); ++a)
        for (qsizetype b = a + 1; b <= order.size(); ++b) {
            const QString x = upper[a - 1].toString(), y = upper[b - 1].toString();
            ASSERT_LE(c.compare(x, y), 0) << a << " " << b;
            ASSERT_LE(promisedOrder(c, x, y), 0) << a << " " << b;
            if (x == y) {
                for (qsizetype m = a + 1; m < b; ++m)
                    ASSERT_EQ(upper[m - 1], x) << "equal names " << a << " and " << b << " apart";
            }
        }
}

TEST_P(NameSort, GivesTheOrderOfTheLiteralQuicksortOnAnyNumberOfThreads)
{
    // Long shared beginnings (the sort looks at the first bytes of each name first), names whose
    // upper case is longer or shorter than their bytes, letters outside the BMP and case pairs
    // outside ASCII, with many exact ties.
    QRandomGenerator rng(4711);
    const QStringList parts = {QStringLiteral("report-2026-12-"), QStringLiteral("Report-2026-12-"), QStringLiteral("a"),
                               QStringLiteral("\u00DF"), QStringLiteral("\uFB03"), QStringLiteral("\u01C5"),
                               QStringLiteral("\u00E9"), QStringLiteral("e\u0301"), QStringLiteral("\U00010428"),
                               QStringLiteral("\U00010400"), QStringLiteral("\uE000"), QStringLiteral("_"),
                               QStringLiteral("-"), QStringLiteral("."), QStringLiteral("1"), QStringLiteral("K"),
                               QStringLiteral("\u212A"), QStringLiteral("\u0130"), QStringLiteral("i")};
    QStringList names;
    for (int k = 0; k < 3000; ++k) {
        QString s;
        const int len = 1 + int(rng.bounded(4));
        for (int c = 0; c < len; ++c)
            s += parts[int(rng.bounded(parts.size()))];
        names.append(s);
    }
    for (const int threads : {1, 2, 3, 8}) {
        const auto [mine, reference] = bothOrders(names, threads);
        ASSERT_EQ(mine, reference) << threads << " threads";
    }
}

TEST_P(NameSort, LargeTablesGiveOneOrderWhateverTheirThreads)
{
    // Parts of the quicksort large enough to be sorted on threads of their own, with many
    // exact ties (whose order is part of the result): the order of one thread, which the cases
    // above hold to the literal quicksort, on two and on eight.
    QRandomGenerator rng(1221);
    const QStringList stems = {QStringLiteral("readme"), QStringLiteral("Index"), QStringLiteral("\u00E9t\u00E9"),
                               QStringLiteral("photo-2026-12-"), QStringLiteral("_x"), QStringLiteral("\U00010428")};
    QStringList names;
    for (int k = 0; k < 150000; ++k)
        names.append(stems[int(rng.bounded(stems.size()))] + QString::number(rng.bounded(3000)));
    // The last name, the first pivot, is made the middle one, so that both parts are large.
    fillTable(table, names);
    names.last() = orderedPaths(table, SortByName(table, 1, table.count(), 1))[names.size() / 2].section(QLatin1Char('/'), -1);
    fillTable(table, names);
    const QStringList one = orderedPaths(table, SortByName(table, 1, table.count(), 1));
    for (const int threads : {2, 8}) {
        fillTable(table, names);
        ASSERT_EQ(orderedPaths(table, SortByName(table, 1, table.count(), threads)), one) << threads << " threads";
    }
}

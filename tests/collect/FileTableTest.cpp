// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/FileTable.h"

#include <QStringList>
#include <gtest/gtest.h>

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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/NumberForms.h"
#include "run/Paths.h"

#include <gtest/gtest.h>

using namespace tf;

// Runs the helpers that split paths and lay out numbers against fixed inputs and expected texts.
// Larger groups of cases sit in local tables, and a loop feeds each row to the helper. No test
// leaves state behind for another, so they can run in any order. A new case is a new row or line,
// and its expected text is exact down to blanks and letter case.
TEST(PathHelpers, SplitsAtTheLastSeparatorAndDot)
{
    // The extension is whatever follows the last dot of the whole text, separators included, so
    // "/a.b/c" gives "b/c". With no dot it is the entire text, as for "/" and "README".
    const struct { const char *text, *folder, *name, *ext; } cases[] = {
        {"/data/*.DOC", "/data/", "*.DOC", "DOC"},
        {"/", "/", "", "/"},
        {"README", "", "README", "README"},
        {"/a.b/c", "/a.b/", "c", "b/c"},
        {"/home/ann/x.tar.gz", "/home/ann/", "x.tar.gz", "gz"},
    };
    for (const auto &c : cases) {
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(FolderPart(t), QString::fromLatin1(c.folder)) << c.text;
        EXPECT_EQ(NamePart(t), QString::fromLatin1(c.name)) << c.text;
        // The separator stays with the folder, so joining the two parts gives the input back.
        EXPECT_EQ(FolderPart(t) + NamePart(t), t);
        EXPECT_EQ(ExtensionPart(t), QString::fromLatin1(c.ext)) << c.text;
    }
}

TEST(PathHelpers, NextTokenTakesTrimmedTokensOffTheFront)
{
    // The rest is trimmed at both ends but keeps its inner blanks: "  a , b ,c " leaves "b ,c".
    // When the delimiter does not occur, the whole text is the token and nothing is left.
    const struct { const char *text, *delim, *token, *rest; } cases[] = {
        {"  a , b ,c ", ",", "a", "b ,c"},
        {"a;b", "", "a;b", ""},      // an empty delimiter means a comma
        {"x,y", "", "x", "y"},
        {"   ", "/", "", ""},
        {" alone ", "/", "alone", ""},
        {"ABab", "b", "ABa", ""},    // case counts
    };
    for (const auto &c : cases) {
        // NextToken shortens the text it is given, so each row needs a modifiable copy.
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(NextToken(text, QString::fromLatin1(c.delim)), QString::fromLatin1(c.token)) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.rest)) << c.text;
    }
}

TEST(PathHelpers, TrimAtNulAndDisplayPath)
{
    EXPECT_EQ(TrimAtNul(QStringLiteral("Text Document") + QChar(0) + QStringLiteral("junk")), QStringLiteral("Text Document"));
    EXPECT_EQ(TrimAtNul(QStringLiteral("ab  ")), QStringLiteral("ab"));
    // A NUL in first place does not cut the text; only the blanks at the end go.
    const QString leading = QChar(0) + QStringLiteral("x  ");
    EXPECT_EQ(TrimAtNul(leading), QChar(0) + QStringLiteral("x"));

    const struct { const char *in, *out; } paths[] = {
        {"/home/Ann/My Files/a.TXT", "/home/Ann/My Files/a.TXT"},
        {"/home/ann/", "/home/ann"},
        {"//srv//x", "/srv/x"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto &p : paths)
        EXPECT_EQ(DisplayPath(QString::fromLatin1(p.in)), QString::fromLatin1(p.out)) << p.in;
}

TEST(NumberForms, GroupedSignedAndPercent)
{
    // Zero is blank in GroupedForm and "0" in GroupedForm0.
    EXPECT_EQ(GroupedForm(0), QString());
    EXPECT_EQ(GroupedForm0(0), QStringLiteral("0"));
    EXPECT_EQ(GroupedForm(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(GroupedForm0(999), QStringLiteral("999"));
    EXPECT_EQ(GroupedForm0(-1234), QStringLiteral("-1,234"));
    // A blank holds the place of the minus sign, so positive and negative figures line up.
    EXPECT_EQ(SignedForm(40), QStringLiteral(" 40"));
    EXPECT_EQ(SignedForm(-3), QStringLiteral("-3"));
    EXPECT_EQ(SignedTenths(425), QStringLiteral(" 42.5"));
    EXPECT_EQ(SignedTenths(420), QStringLiteral(" 42"));
    EXPECT_EQ(SignedTenths(5), QStringLiteral(" 0.5"));
    // 101 of 250 is 40.4 and goes down; 202 of 250 is 80.8 and goes up.
    EXPECT_EQ(Percent(101, 250), 40);
    EXPECT_EQ(Percent(202, 250), 81);
    EXPECT_EQ(Percent(1, 8), 12);  // 12.5 goes to the even neighbour
    EXPECT_EQ(Percent(3, 8), 38);  // 37.5 too
    // A whole of zero gives 0 instead of a division by zero.
    EXPECT_EQ(Percent(5, 0), 0);
}

TEST(NumberForms, ByteSizeForm)
{
    // Units step by 1024, and a figure that rounds to less than 100 keeps one decimal: 99 * 1024 +
    // 900 bytes is 99.88 KB, shown as 99.9 KB.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1,023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {99 * 1024 + 900, "99.9 KB"},
        {99 * 1024 + 973, "100 KB"}, // 99.95 rounds to 100: no decimal
        {300LL * 1024 * 1024, "300 MB"},
        {1024LL * 1024 - 1, "1.0 MB"}, // rounds up into the next unit
        {1288490189LL, "1.2 GB"},
        {5LL * 1024 * 1024 * 1024 * 1024, "5.0 TB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ByteSizeForm(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}

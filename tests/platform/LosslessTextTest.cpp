// SPDX-License-Identifier: GPL-3.0-or-later
// The lossless text of file names and paths: every byte string comes back exactly, no two share
// a text, valid UTF-8 reads as QFile::decodeName reads it, and what is shown stays decodeName's.
#include "platform/LosslessText.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <set>

using namespace tf;

TEST(LosslessText, EveryByteStringComesBackExactlyAndNoTwoShareAText)
{
    // Valid UTF-8 of every length, and what is not: a stray byte, a sequence cut short, an
    // overlong form, an encoded surrogate, a code point past U+10FFFF, and U+FFFD itself.
    const struct { QByteArray bytes; bool valid; } cases[] = {
        {"", true}, {"plain.txt", true}, {"caf\xc3\xa9", true}, {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80x", true}, {"caf\xef\xbf\xbd", true}, {"\xef\xbb\xbfmark", true},
        {"caf\xe9", false}, {"caf\xe8", false}, {"\xc3", false}, {"\xe2\x82", false},
        {"\xf0\x9f\x98", false}, {"\xc0\x80", false}, {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false}, {"\xed\xb3\xa9", false}, {"\xf4\x90\x80\x80", false},
        {"\xf8\x88\x80\x80\x80", false}, {"\xff\xfe", false}, {"a\x80" "b", false},
    };
    std::set<QString> texts;
    for (const auto &c : cases) {
        const QByteArray &b = c.bytes;
        const QString t = LosslessText(b);
        EXPECT_EQ(LosslessBytes(t), b) << b.toHex().constData();
        EXPECT_TRUE(texts.insert(t).second) << b.toHex().constData();
        EXPECT_EQ(HoldsRawBytes(t), !c.valid) << b.toHex().constData();
        EXPECT_EQ(ShownText(t), QFile::decodeName(b)) << b.toHex().constData();
        // Valid UTF-8 reads as decodeName reads it, but for the byte order mark it drops.
        if (c.valid)
            EXPECT_EQ(t, b.startsWith("\xef\xbb\xbf") ? QChar(0xFEFF) + QFile::decodeName(b) : QFile::decodeName(b))
                << b.toHex().constData();
        // Upper case keeps the raw bytes.
        EXPECT_EQ(HoldsRawBytes(UpperLossless(t)), !c.valid) << b.toHex().constData();
    }
    EXPECT_EQ(LosslessBytes(UpperLossless(LosslessText("caf\xe9 \xc3\xa9t\xe9"))), "CAF\xe9 \xc3\x89T\xe9");
    // Random bytes, many of them not UTF-8.
    QRandomGenerator random(7);
    for (int k = 0; k < 2000; ++k) {
        QByteArray b(int(random.bounded(12)), Qt::Uninitialized);
        for (char &c : b)
            c = char(random.bounded(256));
        EXPECT_EQ(LosslessBytes(LosslessText(b)), b) << b.toHex().constData();
    }
}

TEST(LosslessText, ATextWithoutRawBytesEncodesAsEncodeNameDoes)
{
    // A character past U+FFFF whose low half lies where raw bytes are kept is no raw byte.
    const QString texts[] = {QStringLiteral("r\u00e9sum\u00e9"), QString::fromUcs4(U"\U00010080x"),
                             QStringLiteral("/a b/c")};
    for (const QString &t : texts) {
        EXPECT_FALSE(HoldsRawBytes(t));
        EXPECT_EQ(LosslessBytes(t), QFile::encodeName(t));
    }
}

TEST(LosslessText, ArgumentsAndPathsKeepTheirBytes)
{
    const char *argv[] = {"program", "nu/d\xe9p", "-o", "plain"};
    const QStringList args = LosslessArguments(4, argv);
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(LosslessBytes(args[0]), "nu/d\xe9p");
    EXPECT_EQ(args[1], QStringLiteral("-o"));
    EXPECT_EQ(args[2], QStringLiteral("plain"));

    EXPECT_EQ(AbsolutePathText(QStringLiteral("/a/./b//c/../d/")), QStringLiteral("/a/b/d/"));
    EXPECT_EQ(AbsolutePathText(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(AbsolutePathText(QStringLiteral("x/y")), QDir::currentPath() + QStringLiteral("/x/y"));
    EXPECT_EQ(AbsolutePathText(QStringLiteral(".")), QDir::currentPath());
    const QString odd = LosslessText("/no/such/d\xe9p/..");
    EXPECT_EQ(LosslessBytes(AbsolutePathText(odd)), "/no/such");
    EXPECT_EQ(LosslessBytes(AbsolutePathText(LosslessText("/no/d\xe9p/"))), "/no/d\xe9p/");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TypeName.h"

#include "support/FixtureTree.h"

#include <QMimeDatabase>
#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace tf;
using namespace tf::test;

TEST(FileTypeName, NamesKnownTypesByCommentAndOthersByExtension)
{
    FixtureTree tree(QStringLiteral("notes.txt\npage.HTML\ndata.qqzx\nplainname\n.profile\ntrailing.\nlink -> notes.txt"));
    const QString textComment =
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    const QString htmlComment =
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/html")).comment();
    const struct { const char *name; QString type; } cases[] = {
        {"notes.txt", textComment},
        {"page.HTML", htmlComment},
        {"data.qqzx", QStringLiteral("QQZX File")},
        {"plainname", QStringLiteral("File")},
        {".profile", QStringLiteral("PROFILE File")},
        {"trailing.", QStringLiteral("File")},
        {"link", QStringLiteral("File")},
        {"gone.txt", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FileTypeName(tree.path(QString::fromLatin1(c.name))), c.type) << c.name;
    EXPECT_FALSE(textComment.isEmpty());
}

// The type name as the database gives it for the name alone, looked up afresh.
static QString freshTypeName(const QString &name)
{
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(name);
    if (!types.isEmpty() && !types.first().isDefault() && !types.first().comment().isEmpty())
        return types.first().comment();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 || dot + 1 == name.size() ? QStringLiteral("File") : name.mid(dot + 1).toUpper() + QStringLiteral(" File");
}

TEST(TypeNameOfName, KeptTypesAreThoseOfEachNameAlsoWhereANameIsMoreThanItsEnding)
{
    // Pairs that share an ending but not always a type (whole names, prefixes, suffixes, case),
    // each asked twice so that the second answer comes from what was kept.
    const char *const names[] = {
        "a.txt", "b.txt", "A.TXT", "a.tar.gz", "b.tar.gz", "c.gz", "x.c", "x.C", "Makefile",
        "makefile", "Makefile.am", "other.am", "README", "README.md", "notes.md", "libz.so.1",
        "other.1", "backup~", "plain", "core", "meson.build", "other.build", ".profile", "trailing.",
    };
    for (int round = 0; round < 2; ++round)
        for (const char *name : names)
            EXPECT_EQ(TypeNameOfName(QString::fromLatin1(name)), freshTypeName(QString::fromLatin1(name)))
                << name << " round " << round;
}

TEST(TypeNameOfName, DatabaseReadAheadGivesTheSameNames)
{
    // Read on a thread of its own, asked for twice; the names are those of the database.
    PrepareTypeNames();
    PrepareTypeNames();
    const QString textComment = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    EXPECT_EQ(TypeNameOfName(QStringLiteral("notes.txt")), textComment);
    EXPECT_EQ(TypeNameOfName(QStringLiteral("data.qqzx")), QStringLiteral("QQZX File"));
    EXPECT_EQ(TypeNameOfName(QStringLiteral("plainname")), QStringLiteral("File"));
    PrepareTypeNames(); // after use: nothing changes
    EXPECT_EQ(TypeNameOfName(QStringLiteral("other.txt")), textComment);
}

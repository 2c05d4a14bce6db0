// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TypeName.h"

#include "support/FixtureTree.h"

#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// Readable failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace tf;
using namespace tf::test;

// FileTypeName is given paths inside a real directory tree, so this covers what a name alone
// cannot show: a link and a file that does not exist.
TEST(FileTypeName, NamesKnownTypesByCommentAndOthersByExtension)
{
    // "link -> notes.txt" makes a link. Its row below expects "File", from its own dotless name,
    // and not the text type of its target.
    FixtureTree tree(QStringLiteral("notes.txt\npage.HTML\ndata.qqzx\nplainname\n.profile\ntrailing.\nlink -> notes.txt"));
    // QMimeType::comment() follows the locale, so the expected texts are asked of the database
    // instead of being written out.
    const QString textComment =
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    const QString htmlComment =
        QMimeDatabase().mimeTypeForName(QStringLiteral("text/html")).comment();
    // "gone.txt" is missing from the tree on purpose: its type must be empty, although its ending
    // alone would give the text type. "page.HTML" shows that the case of an ending does not hide a
    // known type.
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
    // Without this, empty comments would let an empty result pass for "notes.txt".
    EXPECT_FALSE(textComment.isEmpty());
}

// The type name as the database gives it for the name alone, looked up afresh.
static QString freshTypeName(const QString &name)
{
    // Several types can match one name; the first is taken as the answer. Only the name is looked
    // at, so no file has to exist.
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(name);
    if (!types.isEmpty() && !types.first().isDefault() && !types.first().comment().isEmpty())
        return types.first().comment();
    // "a..b" has its last dot at 2 and gives "B File"; ".profile" gives "PROFILE File". In
    // "trailing." the dot is at 8 and the size is 9, so nothing follows it and the result is
    // "File".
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
    // The second round starts only after the whole list has run, so an answer for "a.tar.gz"
    // wrongly kept for the ending "gz" would show up at "c.gz" or on the repeat.
    for (int round = 0; round < 2; ++round)
        for (const char *name : names)
            EXPECT_EQ(TypeNameOfName(QString::fromLatin1(name)), freshTypeName(QString::fromLatin1(name)))
                << name << " round " << round;
}

TEST(TypeNameOfName, DatabaseReadAheadGivesTheSameNames)
{
    // Read on a thread of its own, asked for twice; the names are those of the database.
    PrepareTypeNames();
    // The test does not wait between these calls or before the first lookup, so names must come
    // out right however far the reading has got.
    PrepareTypeNames();
    const QString textComment = QMimeDatabase().mimeTypeForName(QStringLiteral("text/plain")).comment();
    EXPECT_EQ(TypeNameOfName(QStringLiteral("notes.txt")), textComment);
    EXPECT_EQ(TypeNameOfName(QStringLiteral("data.qqzx")), QStringLiteral("QQZX File"));
    EXPECT_EQ(TypeNameOfName(QStringLiteral("plainname")), QStringLiteral("File"));
    PrepareTypeNames(); // after use: nothing changes
    // A name not yet asked for in this test, so it needs more than the answer kept for
    // "notes.txt".
    EXPECT_EQ(TypeNameOfName(QStringLiteral("other.txt")), textComment);
}

TEST(TypeNameOfName, NamesAreThoseTheDatabaseGivesForTheWholeName)
{
    // Plain endings, whole names, prefixes and suffixes the glob patterns match, names without
    // a dot, upper case; each asked twice so that the second answer comes from what was kept.
    const char *const names[] = {
        "notes.txt", "NOTES.TXT", "photo.JPG", "song.mp3", "page.Html", "x.tar.bz2", "X.TAR.GZ",
        "Makefile", "MAKEFILE", "GNUmakefile", "makefile.in", "README", "readme.txt", "ReadMe.1st",
        "x~", "notes.txt~", "#x#", "x%", "lib.so.1", "libz.so.1.2.13", "LIB.SO.1", "lib.so.x",
        "core", "CORE", "noext", "NOEXT", "CMakeLists.txt", "cmakelists.txt", "meson_options.txt",
        "x.c", "x.C", "page.1", "page.9", "x.anim1", "001.vdr", "ChangeLog", "COPYING", "x,v",
        "trailing.", ".hidden", ".", "a..b", "winmail.dat", "other.dat",
    };
    // Expected names come from the installed database, so the list holds whichever types it knows.
    // A failure in round 0 points at working out the name, one in round 1 alone at what was kept.
    for (int round = 0; round < 2; ++round)
        for (const char *name : names)
            EXPECT_EQ(TypeNameOfName(QString::fromLatin1(name)), freshTypeName(QString::fromLatin1(name)))
                << name << " round " << round;
}

TEST(NonPlainGlobPatterns, ReadsThePatternsOtherThanPlainEndings)
{
    // Fields are weight, type, pattern and optional flags. "*.so.[0-9]*" starts like a plain
    // ending but has wildcards after "*.", so it counts as non-plain. The last line has no newline
    // and must still be read.
    const QByteArray globs = "# This file was automatically generated\n"
                             "80:text/html:*.html\n"
                             "60:application/x-sharedlib:*.so.[0-9]*\n"
                             "50:text/x-makefile:makefile\n"
                             "50:application/x-core:core:cs\n"
                             "50:application/x-trash:*~\n"
                             "50:text/x-c++src:*.C:cs\n"
                             "10:text/x-readme:readme*\n"
                             "\n"
                             "not a line of the form\n"
                             "50:video/x-anim:*.anim[1-9j]";
    QStringList patterns = NonPlainGlobPatterns(globs);
    // Sorting leaves the order of the result open, but a missing, extra or repeated pattern still
    // fails.
    patterns.sort();
    // "core:cs" may be the pattern or "core" with a flag; "*.C:cs" is a plain ending either way.
    EXPECT_EQ(patterns, QStringList({QStringLiteral("*.anim[1-9j]"), QStringLiteral("*.so.[0-9]*"),
                                     QStringLiteral("*~"), QStringLiteral("core"), QStringLiteral("core:cs"),
                                     QStringLiteral("makefile"), QStringLiteral("readme*")}));
    EXPECT_TRUE(NonPlainGlobPatterns(QByteArray()).isEmpty());
}

TEST(NonPlainGlobPatterns, TheDatabasesGlobFilesHoldEveryNonPlainPatternOfItsTypes)
{
    // No value means there are no glob files to compare with, and the test is skipped. An empty
    // list is different: it goes on and fails at the first non-plain pattern.
    const std::optional<QStringList> fromGlobFiles = NonPlainPatternsOfDatabase();
    if (!fromGlobFiles)
        GTEST_SKIP() << "the MIME database reads no glob files here";
    // Both sides are lower-cased, so a difference in case alone is no failure. The check runs one
    // way: extra entries such as "core:cs" do no harm.
    QSet<QString> read;
    for (const QString &pattern : *fromGlobFiles)
        read.insert(pattern.toLower());
    for (const QMimeType &type : QMimeDatabase().allMimeTypes())
        for (const QString &pattern : type.globPatterns()) {
            // "*.tar.gz" is plain, since "tar.gz" holds none of * ? [, while "*~" and "makefile"
            // fail the "*." test.
            const bool plain = pattern.startsWith(QLatin1String("*."))
                               && !pattern.mid(2).contains(QRegularExpression(QStringLiteral("[*?\\[]")));
            if (!plain)
                EXPECT_TRUE(read.contains(pattern.toLower())) << qPrintable(pattern) << " of " << qPrintable(type.name());
        }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Wildcard.h"

#include <gtest/gtest.h>

using namespace tf;

// Each row is checked on its own, and a failure prints the pattern and the name, so one wrong row
// does not hide the rest.
TEST(Wildcard, FollowsTheLongNameRulesWithoutRegardToCase)
{
    // A trailing dot asks for a name without an extension: "*." takes Makefile and refuses main.c.
    // "*.*" takes README although it holds no dot. The pattern has to cover the whole name, so
    // "*a*b" refuses xxaxxbx.
    const struct { const char *pattern, *name; bool match; } cases[] = {
        {"*.*", "README", true},        {"*.*", "a.b.c", true},        {"*", ".hidden", true},
        {"*.TXT", "notes.txt", true},   {"*.TXT", "notes.txt.bak", false},
        {"*.TXT", "txt", false},        {"?.C", "a.c", true},          {"?.C", "ab.c", false},
        {"*.", "Makefile", true},       {"*.", "main.c", false},       {"A*.*", "abc", true},
        {"A*.*", "abc.d", true},        {"A*.*", "bcd", false},        {"*.DOC", "x.docx", false},
        {"report.doc", "REPORT.DOC", true}, {"*a*b", "xxaxxb", true},  {"*a*b", "xxaxxbx", false},
        {"", "anything", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
            << c.pattern << " ~ " << c.name;
}

TEST(Wildcard, SpecListsSplitAtSemicolons)
{
    // The closing semicolon must not add an empty third spec.
    const QStringList specs = SplitSpecs(QStringLiteral("*.TXT;*.DOC;"));
    EXPECT_EQ(specs, QStringList({QStringLiteral("*.TXT"), QStringLiteral("*.DOC")}));
    EXPECT_TRUE(MatchesAny(specs, QStringLiteral("a.doc")));
    EXPECT_FALSE(MatchesAny(specs, QStringLiteral("a.pdf")));
}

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

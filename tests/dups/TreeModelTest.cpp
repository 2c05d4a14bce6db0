// SPDX-License-Identifier: GPL-3.0-or-later
#include "tree/TreeControl.h"
#include "tree/TreeModel.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace tf;

namespace {

// "P2:a,b|P5:c" -> two groups with their file nodes.
void fill(TreeModel &m, const QString &groups)
{
    for (const QString &g : groups.split(QLatin1Char('|'))) {
        const QString key = g.section(QLatin1Char(':'), 0, 0);
        m.addTopLevel(key, key + QStringLiteral(" text"), QStringLiteral("closed"));
        for (const QString &f : g.section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
            m.addChild(key, f, QStringLiteral("leaf"));
    }
}

QString texts(const TreeModel &m)
{
    QStringList out;
    for (int i = 1; i <= m.nodeCount(); ++i)
        out.append(m.text(i) + QLatin1Char('/') + QString::number(m.childrenCount(i)) +
                   QLatin1Char('^') + QString::number(m.parentPosition(i)));
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(TreeModel, NumbersNodesInOrderWithChildrenBehindTheirGroup)
{
    TreeModel m;
    fill(m, QStringLiteral("P2:a,b|P5:c"));
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/2^0 a/0^1 b/0^1 P5 text/1^0 c/0^4"));
    EXPECT_EQ(m.positionOfKey(QStringLiteral("P5")), 4);
    EXPECT_EQ(m.addTopLevel(QStringLiteral("P5"), QStringLiteral("again"), QStringLiteral("closed")), 0);
    EXPECT_EQ(m.addChild(QStringLiteral("nope"), QStringLiteral("x"), QStringLiteral("leaf")), 0);
}

TEST(TreeModel, RemovingClosesTheGap)
{
    TreeModel m;
    fill(m, QStringLiteral("P2:a,b,c|P5:d,e|P9:f,g"));
    m.remove(3); // b
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/2^0 a/0^1 c/0^1 P5 text/2^0 d/0^4 e/0^4 P9 text/2^0 f/0^7 g/0^7"));
    m.remove(4); // the group P5 with its files
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/2^0 a/0^1 c/0^1 P9 text/2^0 f/0^4 g/0^4"));
    EXPECT_EQ(m.positionOfKey(QStringLiteral("P5")), 0);
    EXPECT_EQ(m.positionOfKey(QStringLiteral("P9")), 4);
    // a child added to an earlier group goes behind that group's last child
    m.addChild(QStringLiteral("P2"), QStringLiteral("z"), QStringLiteral("leaf"));
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/3^0 a/0^1 c/0^1 z/0^1 P9 text/2^0 f/0^5 g/0^5"));
}

TEST(TreeModel, ExpandedPictureShowsWhileExpandedAndSelectionFollowsRemoval)
{
    TreeModel m;
    fill(m, QStringLiteral("P2:a"));
    m.setExpandedPicture(1, QStringLiteral("open"));
    const QModelIndex g = m.indexOfPosition(1);
    EXPECT_EQ(m.data(g, TreeModel::PictureRole).toString(), QStringLiteral("closed"));
    m.makeVisible(2);
    EXPECT_TRUE(m.isExpanded(1));
    EXPECT_EQ(m.data(g, TreeModel::PictureRole).toString(), QStringLiteral("open"));
    m.select(2);
    EXPECT_EQ(m.selected(), 2);
    m.remove(1);
    EXPECT_EQ(m.selected(), 0);
    EXPECT_EQ(m.nodeCount(), 0);
}

TEST(TreeModel, OnlyGroupNodesCanHaveChildren)
{
    // A file node never takes children, so the view need not look for them; a group node,
    // even one still empty, may get some.
    TreeModel m;
    fill(m, QStringLiteral("P2:a,b"));
    m.addTopLevel(QStringLiteral("P9"), QStringLiteral("empty"), QStringLiteral("closed"));
    EXPECT_FALSE(m.flags(m.indexOfPosition(1)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(m.flags(m.indexOfPosition(2)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(m.flags(m.indexOfPosition(3)) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(m.flags(m.indexOfPosition(4)) & Qt::ItemNeverHasChildren);
    EXPECT_EQ(m.addChild(QStringLiteral("P9"), QStringLiteral("c"), QStringLiteral("leaf")), 5);
    EXPECT_TRUE(m.flags(m.indexOfPosition(1)) & Qt::ItemIsEnabled);
}

TEST(TreeModel, RemovalsFromTheEndOfALargePartStayCheap)
{
    // 10,000 groups of two: removing every file node from the last position down must not
    // rebuild anything per removal (this would take minutes if it did).
    TreeModel m;
    for (int g = 0; g < 10000; ++g) {
        const QString key = QStringLiteral("P%1").arg(g);
        m.addTopLevel(key, key, QStringLiteral("closed"));
        m.addChild(key, QStringLiteral("a"), QStringLiteral("leaf"));
        m.addChild(key, QStringLiteral("b"), QStringLiteral("leaf"));
    }
    for (int pos = m.nodeCount(); pos >= 1; --pos)
        if (m.parentPosition(pos) > 0 && m.childrenCount(m.parentPosition(pos)) == 2)
            m.remove(pos);
    EXPECT_EQ(m.nodeCount(), 20000);
}

TEST(TreeControl, ShowsTheModelWithPictures)
{
    TreeControl tree;
    tree.setPictures(TreePictures({QStringLiteral("closed"), QStringLiteral("open"), QStringLiteral("leaf")}));
    fill(tree.nodes(), QStringLiteral("P2:a,b"));
    tree.nodes().setExpandedPicture(1, QStringLiteral("open"));
    tree.nodes().makeVisible(3);
    const QModelIndex g = tree.model()->index(0, 0);
    EXPECT_TRUE(tree.isExpanded(g));
    EXPECT_EQ(tree.model()->data(g, TreeModel::PictureRole).toString(), QStringLiteral("open"));
    EXPECT_FALSE(tree.pictureFor(QStringLiteral("open")).isNull());
    tree.nodes().select(2);
    EXPECT_EQ(tree.currentIndex().data().toString(), QStringLiteral("a"));
}

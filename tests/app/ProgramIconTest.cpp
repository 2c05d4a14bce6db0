// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon on every window: taken from the icon theme by its name where the theme
// has it, the built-in pictures otherwise; and the desktop entry named for the desktop.
#include "MainFrmFixture.h"

#include "windows/common/ProgramIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>

namespace tf::test {
namespace {

class ProgramIconFixture : public MainFrmFixture
{
protected:
    void SetUp() override
    {
        MainFrmFixture::SetUp();
        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        m_fallbackPaths = QIcon::fallbackSearchPaths();
        ASSERT_TRUE(m_icons.isValid());
        QIcon::setThemeSearchPaths({m_icons.path()});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    void TearDown() override
    {
        QApplication::setWindowIcon(QIcon());
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
        QIcon::setFallbackSearchPaths(m_fallbackPaths);
        MainFrmFixture::TearDown();
    }

    // An icon theme "hicolor" in the search path, with a "twinfold" of these sizes: each a
    // square of one colour, so a picture tells which icon it came from.
    void makeTheme(const QList<int> &sizes, QColor colour)
    {
        const QString theme = m_icons.path() + QStringLiteral("/hicolor");
        ASSERT_TRUE(QDir().mkpath(theme));
        QStringList dirs;
        for (const int size : sizes)
            dirs.append(QStringLiteral("%1x%1/apps").arg(size));
        QString index = QStringLiteral("[Icon Theme]\nName=Hicolor\nDirectories=") + dirs.join(QLatin1Char(','))
                        + QLatin1Char('\n');
        for (const int size : sizes) {
            index += QStringLiteral("\n[%1x%1/apps]\nSize=%1\nType=Fixed\n").arg(size);
            ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/%1x%1/apps").arg(size)));
            QImage square(size, size, QImage::Format_ARGB32);
            square.fill(colour);
            ASSERT_TRUE(square.save(theme + QStringLiteral("/%1x%1/apps/twinfold.png").arg(size)));
        }
        QFile f(theme + QStringLiteral("/index.theme"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(index.toUtf8());
    }

    // The colour at the middle of the icon drawn at SIZE pixels.
    static QColor middle(const QIcon &icon, int size)
    {
        const QImage picture = icon.pixmap(QSize(size, size)).toImage();
        return picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }

    // The main window, shown, and the icon its native window carries.
    QIcon mainWindowIcon()
    {
        start({m_icons.path()});
        frm->show();
        EXPECT_NE(frm->windowHandle(), nullptr);
        return frm->windowHandle() ? frm->windowHandle()->icon() : QIcon();
    }

    QTemporaryDir m_icons;

private:
    QStringList m_searchPaths;
    QStringList m_fallbackPaths;
    QString m_themeName;
};

// Installed, the theme's "twinfold" is every window's icon, at each size the theme has.
TEST_F(ProgramIconFixture, WindowsCarryTheThemesIcon)
{
    makeTheme({16, 48}, Qt::red);
    SetDesktopIdentity();
    const QIcon app = QApplication::windowIcon();
    ASSERT_FALSE(app.isNull());
    EXPECT_EQ(app.name(), ProgramIconName);
    EXPECT_EQ(middle(app, 48), QColor(Qt::red));
    const QIcon window = mainWindowIcon();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.name(), ProgramIconName);
    EXPECT_EQ(middle(window, 16), QColor(Qt::red));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("twinfold"));
}

// Where the theme has no "twinfold" (not installed, or run from the build), the built-in
// pictures are the icon, at every size the install puts in hicolor.
TEST_F(ProgramIconFixture, BuiltInIconWhereTheThemeHasNone)
{
    makeTheme({}, Qt::red);
    SetDesktopIdentity();
    const QIcon app = QApplication::windowIcon();
    ASSERT_FALSE(app.isNull());
    EXPECT_TRUE(app.name().isEmpty()) << app.name().toStdString();
    EXPECT_EQ(app.availableSizes(),
              (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // The same picture as the installed one of that size.
    QImage installed(QStringLiteral(TWINFOLD_SOURCE_DIR "/assets/twinfold-48.png"));
    ASSERT_FALSE(installed.isNull());
    EXPECT_EQ(app.pixmap(QSize(48, 48)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              installed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const QIcon window = mainWindowIcon();
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window.availableSizes(), app.availableSizes());
}

} // namespace
} // namespace tf::test

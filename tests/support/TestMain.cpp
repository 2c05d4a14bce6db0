// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program: headless widgets, a fixed locale for number texts, and a
// cache folder of its own (XDG_CACHE_HOME in a temporary folder), so no test reads or writes
// the user's fingerprint cache.
#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir cacheHome;
    if (!cacheHome.isValid())
        qFatal("cannot make a temporary cache folder");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

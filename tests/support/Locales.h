// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tf::test {

// The locales the name sort and the same-name analysis run under (the collation follows the
// default locale), by their POSIX names.
inline auto TestLocales() { return ::testing::Values("C", "C.UTF-8", "en_US.UTF-8"); }

// A case's name from its locale: "C_UTF_8" for "C.UTF-8".
inline std::string LocaleCaseName(const ::testing::TestParamInfo<const char *> &info)
{
    std::string name = info.param;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace tf::test

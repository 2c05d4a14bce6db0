// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace tf {

// The number forms of the program's texts. They use the default locale (the system's, unless
// a test sets another with QLocale::setDefault) for the thousands separator.

// Digits grouped by threes, no leading zeros; 0 gives empty text ("###,###,###").
QString GroupedForm(qint64 n);
// Digits grouped by threes, at least one digit ("###,###,###0").
QString GroupedForm0(qint64 n);
// Decimal digits with one leading blank when not negative, a minus sign when negative.
QString SignedForm(qint64 n);
// A decimal number in signed form with a point as the decimal mark and decimals only where
// there are any; `tenths` is the number times ten.
QString SignedTenths(qint64 tenths);
// A size for a person to read: "1 byte", "512 bytes", then in units of 1,024 ("KB", "MB", "GB",
// "TB") with one decimal (a point) below 100 and none from 100 up: "1.2 GB", "300 MB".
// Rounded half to even.
QString ByteSizeForm(qint64 bytes);
// Rounds to the nearest whole number, halves to the even neighbour.
qint64 RoundHalfEven(double x);
// The percentage n / total * 100, rounded half to even; 0 when total is not positive.
qint64 Percent(qint64 n, qint64 total);

} // namespace tf

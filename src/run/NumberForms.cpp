// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/NumberForms.h"

#include <QLocale>
#include <cmath>

namespace tf {

namespace {

// Turns counts, tenths and byte sizes into display text. The grouped forms share one digit
// grouper, which sizes also use for whole numbers, while the signed forms print plain digits
// behind a sign column. Sizes and percentages share one half-to-even rounding.
QString groupDigits(qint64 n)
{
    const QString digits = QString::number(n < 0 ? -n : n);
    QString separator = QLocale().groupSeparator();
    if (separator.isEmpty())
        separator = QStringLiteral(",");
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size() + 1);
    if (n < 0)
        out += QLatin1Char('-');
    // The first group takes the leftover digits: 1234567 has seven, so lead is 1 and separators go
    // before indexes 1 and 4, as in 1,234,567.
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

QString GroupedForm(qint64 n)
{
    return n == 0 ? QString() : groupDigits(n);
}

QString GroupedForm0(qint64 n)
{
    return groupDigits(n);
}

QString SignedForm(qint64 n)
{
    return n < 0 ? QString::number(n) : QLatin1Char(' ') + QString::number(n);
}

QString SignedTenths(qint64 tenths)
{
    // The sign is set aside first because -5 / 10 is 0 and would lose it: -5 gives -0.5, and -20
    // gives -2.
    const bool negative = tenths < 0;
    const qint64 a = negative ? -tenths : tenths;
    QString text = QString::number(a / 10);
    if (a % 10 != 0)
        text += QLatin1Char('.') + QString::number(a % 10);
    return (negative ? QStringLiteral("-") : QStringLiteral(" ")) + text;
}

qint64 RoundHalfEven(double x)
{
    return qint64(std::nearbyint(x)); // the default rounding mode rounds halves to even
}

QString ByteSizeForm(qint64 bytes)
{
    if (bytes < 1024)
        return GroupedForm0(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const char *const units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes) / 1024.0;
    int unit = 0;
    // the unit in which the rounded value stays below 1,024
    while (unit < 5 && RoundHalfEven(value * 10.0) >= 1024 * 10) {
        value /= 1024.0;
        ++unit;
    }
    const qint64 tenths = RoundHalfEven(value * 10.0);
    QString number;
    // Testing the rounded tenths keeps 99.96 from printing as 100.0: it becomes 1000 tenths and
    // prints as 100.
    if (tenths >= 1000)
        number = GroupedForm0(RoundHalfEven(value));
    else
        number = QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

qint64 Percent(qint64 n, qint64 total)
{
    if (total <= 0)
        return 0;
    // 1 of 8 is 12.5 and gives 12; 3 of 8 is 37.5 and gives 38.
    return RoundHalfEven(double(n) / double(total) * 100.0);
}

} // namespace tf

/*
 * Orders version strings by comparing runs of digits as text instead of parsing them to integers.
 * compareDecimal is the base. compareVersionCore applies it to each dotted part before the first
 * "-". compareSemVer drops the "+" build metadata, defers to the core, and then ranks pre-release
 * identifiers.
 */
#include "platform/VersionOrder.h"

#include <QList>

namespace vellumo {

namespace {

QStringView leadingDigits(QStringView part)
{
    qsizetype n = 0;
    while (n < part.size() && part[n] >= u'0' && part[n] <= u'9')
        ++n;
    return part.first(n);
}

bool allDigits(QStringView part)
{
    return !part.isEmpty() && leadingDigits(part).size() == part.size();
}

QStringView beforeFirst(QStringView text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.first(at);
}

} // namespace

int compareDecimal(QStringView a, QStringView b)
{
    // Once leading zeros are stripped, the longer run is larger, and runs of equal length compare
    // character by character, since digit order matches character order. For example, "007"
    // against "10" becomes "7" against "10", so the result is -1.
    while (!a.isEmpty() && a.front() == u'0')
        a = a.sliced(1);
    while (!b.isEmpty() && b.front() == u'0')
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int compareVersionCore(QStringView a, QStringView b)
{
    const QList<QStringView> left = beforeFirst(a, u'-').split(u'.');
    const QList<QStringView> right = beforeFirst(b, u'-').split(u'.');
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // A part beyond the end of the shorter list is empty and counts as 0, so "1.2" equals
        // "1.2.0". A part such as "10rc" counts as 10.
        const QStringView l = i < left.size() ? leadingDigits(left[i]) : QStringView();
        const QStringView r = i < right.size() ? leadingDigits(right[i]) : QStringView();
        if (const int c = compareDecimal(l, r); c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

int compareSemVer(QStringView a, QStringView b)
{
    a = beforeFirst(a, u'+');
    b = beforeFirst(b, u'+');
    if (const int c = compareVersionCore(a, b); c != 0)
        return c;
    const qsizetype da = a.indexOf(u'-');
    const qsizetype db = b.indexOf(u'-');
    // A version without a pre-release ranks above one with it. For example, "1.0.0-alpha" against
    // "1.0.0" gives -1.
    if (da < 0 || db < 0)
        return da < 0 && db < 0 ? 0 : (da < 0 ? 1 : -1);
    const QList<QStringView> left = a.sliced(da + 1).split(u'.');
    const QList<QStringView> right = b.sliced(db + 1).split(u'.');
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i) {
        const bool ln = allDigits(left[i]);
        const bool rn = allDigits(right[i]);
        int c = 0;
        if (ln && rn)
            c = compareDecimal(left[i], right[i]);
        else if (ln != rn)
            c = ln ? -1 : 1; // numeric identifiers sort before words
        else
            c = left[i].compare(right[i]);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    // When all shared identifiers are equal, the longer list ranks higher, so "alpha" sorts before
    // "alpha.1".
    if (left.size() == right.size())
        return 0;
    return left.size() < right.size() ? -1 : 1;
}

} // namespace vellumo

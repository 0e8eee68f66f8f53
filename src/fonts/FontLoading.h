#pragma once

#include <QFuture>
#include <QString>

namespace vellumo {

// The program's font set as renders see it: whether the faces a text asks
// for can be drawn, once those still loading have settled.
class FontLoading
{
public:
    virtual ~FontLoading() = default;

    // The number of faces of the families named by `shorthand` (a CSS font
    // shorthand such as "normal bold 40px 'Open Sans', sans-serif") that can
    // draw `text`; families still loading are waited for first. Generic
    // families are not faces of the set and count for nothing.
    virtual QFuture<int> load(const QString& shorthand, const QString& text) = 0;
    // Settles once nothing is loading any more.
    virtual QFuture<void> ready() = 0;
};

} // namespace vellumo

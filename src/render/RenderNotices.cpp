/*
 * Gives the program one RenderNotices hub, made on first use as a child of the application object,
 * and lets listeners subscribe to its two signals without naming the hub.
 */
#include "render/RenderNotices.h"

#include <QCoreApplication>
#include <QPointer>

namespace vellumo {

RenderNotices::RenderNotices(QObject* parent)
    : QObject(parent)
{
}

RenderNotices& RenderNotices::instance()
{
    // The QPointer clears itself when the hub is destroyed, so a later call makes a new one
    // instead of returning a dangling reference.
    static QPointer<RenderNotices> notices;
    if (!notices)
        notices = new RenderNotices(QCoreApplication::instance());
    return *notices;
}

QMetaObject::Connection onFontSubstituted(QObject* context, std::function<void(const QString&)> listener)
{
    return QObject::connect(&RenderNotices::instance(), &RenderNotices::fontSubstituted, context, std::move(listener));
}

QMetaObject::Connection onFondUnavailable(
    QObject* context, std::function<void(const QString&, const QString&, const QString&)> listener)
{
    return QObject::connect(&RenderNotices::instance(), &RenderNotices::fondUnavailable, context, std::move(listener));
}

} // namespace vellumo

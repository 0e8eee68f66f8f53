#include "frame/base/NoticeSignals.h"

#include <QCoreApplication>
#include <QThread>

namespace vellumo {

NoticeSignals::NoticeSignals(QObject* parent)
    : QObject(parent)
{
}

NoticeSignals& NoticeSignals::instance()
{
    static NoticeSignals* const single = [] {
        auto* hub = new NoticeSignals;
        if (auto* app = QCoreApplication::instance()) {
            if (hub->thread() != app->thread())
                hub->moveToThread(app->thread());
            else
                hub->setParent(app);
        }
        return hub;
    }();
    return *single;
}

} // namespace vellumo

namespace vellumo {

QMetaObject::Connection onFontSubstituted(QObject* context, std::function<void(const QString&)> listener)
{
    return QObject::connect(&NoticeSignals::instance(), &NoticeSignals::fontSubstituted, context, std::move(listener));
}

QMetaObject::Connection onFondUnavailable(
    QObject* context, std::function<void(const QString&, const QString&, const QString&)> listener)
{
    return QObject::connect(&NoticeSignals::instance(), &NoticeSignals::fondUnavailable, context, std::move(listener));
}

} // namespace vellumo

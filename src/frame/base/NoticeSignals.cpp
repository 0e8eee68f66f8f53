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

/*
 * Constructs the hub, which holds no state beyond its signals.
 */
#include "frame/base/NoticeSignals.h"

namespace vellumo {

NoticeSignals::NoticeSignals(QObject* parent)
    : QObject(parent)
{
}

} // namespace vellumo

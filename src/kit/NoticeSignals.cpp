/*
 * Builds the notice hub; its signals come from the included moc output.
 */
#include "kit/NoticeSignals.h"

namespace vellumo {

NoticeSignals::NoticeSignals(QObject* parent)
    : QObject(parent)
{
}

} // namespace vellumo

#include "moc_NoticeSignals.cpp"

/*
 * Holds at most one pending colour receiver: arming replaces it, and a pick clears it and signals
 * the change before the receiver runs, so the receiver may arm again.
 */
#include "editor/state/PipetteModel.h"

namespace vellumo {

PipetteModel::PipetteModel(QObject* parent)
    : QObject(parent)
{
}

void PipetteModel::armer(PipetteTarget target)
{
    m_cible = std::move(target);
    emit cibleChanged();
}

void PipetteModel::desarmer()
{
    if (!m_cible)
        return;
    m_cible.reset();
    emit cibleChanged();
}

void PipetteModel::poser(const std::string& colour)
{
    if (!m_cible)
        return;
    // Disarm first: the receiver may arm the pipette again.
    const PipetteTarget target = std::move(*m_cible);
    m_cible.reset();
    emit cibleChanged();
    // A target armed with an empty receiver is still disarmed by a pick; the colour then goes
    // nowhere.
    if (target.poser)
        target.poser(colour);
}

} // namespace vellumo

#include "moc_PipetteModel.cpp"

/*
 * Numbers close requests atomically and raises the held mark to the latest count, never lowering
 * it.
 */
#include "shell/EtatFermeture.h"

namespace vellumo {

std::uint64_t EtatFermeture::compterDemande()
{
    return m_demandes.fetch_add(1) + 1;
}

void EtatFermeture::retenir()
{
    const std::uint64_t cible = m_demandes.load();
    std::uint64_t actuelle = m_retenue.load();
    while (actuelle < cible && !m_retenue.compare_exchange_weak(actuelle, cible)) {
    }
}

bool EtatFermeture::fermetureForcee(std::uint64_t demandes, std::uint64_t retenue, std::uint64_t n)
{
    // Example: demandes 3, retenue 2, n 3 forces the close; retenue 3 or demandes 4 does not.
    return demandes == n && retenue < n;
}

} // namespace vellumo

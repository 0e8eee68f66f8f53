/*
 * Starts close watchdogs and formats the line they print. The delay constructor supplies a real
 * sleep as the wait, and as the exit it prints the forced-close line and ends with code 0; the
 * other constructor accepts any wait and exit. demarrer runs surveiller_fermeture for request n on
 * a detached thread, which waits and then checks the shared EtatFermeture.
 */
#include "shell/SurveillanceFermeture.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace vellumo {

namespace {

[[noreturn]] void terminer(const std::string& ligne, int code)
{
    std::fputs(ligne.c_str(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    // _Exit skips atexit handlers and static destructors, so the process ends even with other
    // threads stuck. Both streams are flushed by hand first because _Exit does not flush them.
    std::_Exit(code);
}

} // namespace

SurveillanceFermeture::SurveillanceFermeture(std::shared_ptr<const EtatFermeture> etat,
                                             std::chrono::milliseconds delai)
    : SurveillanceFermeture(
          std::move(etat),
          [delai](std::uint64_t) { std::this_thread::sleep_for(delai); },
          [delai](std::uint64_t) { terminer(ligneFermetureForcee(delai), 0); })
{
}

SurveillanceFermeture::SurveillanceFermeture(std::shared_ptr<const EtatFermeture> etat, Attente attente, Sortie sortie)
    : m_etat(std::move(etat))
    , m_attente(std::move(attente))
    , m_sortie(std::move(sortie))
{
}

void SurveillanceFermeture::demarrer(std::uint64_t n) const
{
    try {
        // The thread captures copies of the state pointer and the callables, so it does not depend
        // on this watchdog object staying alive.
        std::thread([etat = m_etat, n, attente = m_attente, sortie = m_sortie] {
            surveiller_fermeture(*etat, n, attente, sortie);
        }).detach();
    } catch (const std::system_error& e) {
        // Exit code 101 marks a watchdog thread that could not be created.
        terminer(std::string("failed to spawn thread: ") + e.what() + "\n", 101);
    }
}

std::string SurveillanceFermeture::ecrireDelai(std::chrono::milliseconds delai)
{
    const long long ms = delai.count();
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + "s";
    if (ms < 1000)
        return std::to_string(ms) + "ms";
    std::string fraction = std::to_string(ms % 1000);
    // The remainder is padded to three digits and its trailing zeros are stripped. For example,
    // 1500 gives "500", then "5", then "1.5s"; 2005 gives "005", then "2.005s".
    fraction.insert(0, 3 - fraction.size(), '0');
    while (fraction.back() == '0')
        fraction.pop_back();
    return std::to_string(ms / 1000) + "." + fraction + "s";
}

std::string SurveillanceFermeture::ligneFermetureForcee(std::chrono::milliseconds delai)
{
    return "[Vellumo] fermeture sans réponse de la page en " + ecrireDelai(delai) + " : fermeture forcée\n";
}

void surveiller_fermeture(const EtatFermeture& etat, std::uint64_t n,
                          const SurveillanceFermeture::Attente& attente,
                          const SurveillanceFermeture::Sortie& sortie)
{
    attente(n);
    // Checked only after the wait, so a request that was held, or replaced by a later one in the
    // meantime, does not exit.
    if (EtatFermeture::fermetureForcee(etat.demandes(), etat.retenue(), n))
        sortie(n);
}

} // namespace vellumo

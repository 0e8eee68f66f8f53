#pragma once

#include "shell/EtatFermeture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vellumo {

// The close watchdogs: one detached thread per close request of window
// `main`. When the page neither holds the request nor closes the program in
// time, the watchdog of the latest request ends the process itself. A page
// that does not answer may be a hung interface thread, so the watchdog never
// goes through the event loop.
class SurveillanceFermeture
{
public:
    static constexpr std::chrono::milliseconds DELAI{5000};

    // Blocks the watchdog of request n for the delay.
    using Attente = std::function<void(std::uint64_t n)>;
    // Ends the program on behalf of the watchdog of request n.
    using Sortie = std::function<void(std::uint64_t n)>;

    explicit SurveillanceFermeture(std::shared_ptr<const EtatFermeture> etat,
                                   std::chrono::milliseconds delai = DELAI);
    SurveillanceFermeture(std::shared_ptr<const EtatFermeture> etat, Attente attente, Sortie sortie);

    // Starts the watchdog of request n. A thread that cannot be started is a
    // fatal error: without it a silent page could hold the program forever.
    void demarrer(std::uint64_t n) const;

    // "[Vellumo] fermeture sans réponse de la page en 5s : fermeture forcée"
    // and a line break, for a delay of 5 seconds.
    static std::string ligneFermetureForcee(std::chrono::milliseconds delai);
    // "5s", "200ms", "1.5s".
    static std::string ecrireDelai(std::chrono::milliseconds delai);

private:
    std::shared_ptr<const EtatFermeture> m_etat;
    Attente m_attente;
    Sortie m_sortie;
};

// The body of one watchdog: waits, then ends the program when request n is
// still the latest and nobody held it.
void surveiller_fermeture(const EtatFermeture& etat, std::uint64_t n,
                          const SurveillanceFermeture::Attente& attente,
                          const SurveillanceFermeture::Sortie& sortie);

} // namespace vellumo

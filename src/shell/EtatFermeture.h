#pragma once

#include <atomic>
#include <cstdint>

namespace vellumo {

// The close protocol's counters, the only program state the native side
// keeps. The main thread counts close requests of window `main` and the
// page's acknowledgements; watchdog threads only read them.
class EtatFermeture
{
public:
    EtatFermeture() = default;
    EtatFermeture(const EtatFermeture&) = delete;
    EtatFermeture& operator=(const EtatFermeture&) = delete;

    // Number of close requests received so far.
    std::uint64_t demandes() const { return m_demandes.load(); }
    // Highest request number the page has acknowledged.
    std::uint64_t retenue() const { return m_retenue.load(); }

    // Counts one close request and answers its number (the first is 1).
    std::uint64_t compterDemande();

    // The page holds the current request (and every earlier one): raises
    // `retenue` to `demandes`, never lowering it.
    void retenir();

    // Whether the watchdog of request `n` must end the program: no newer
    // request came, and neither this request nor a later one was held.
    static bool fermetureForcee(std::uint64_t demandes, std::uint64_t retenue, std::uint64_t n);

private:
    std::atomic<std::uint64_t> m_demandes{0};
    std::atomic<std::uint64_t> m_retenue{0};
};

} // namespace vellumo

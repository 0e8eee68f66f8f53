#pragma once

// Cooperative cancellation shared by the collection downloads and the
// gallery renders: whoever starts the work keeps the controller, the work
// keeps the signal, checks it between its stages and may be told at once
// when it fires. Thread-safe; listeners run on the thread that aborts.
//
//   AbortController controller;
//   readCollectionFile(slug, file, controller.signal());
//   controller.abort();   // the read fails with AbortError("Lecture abandonnée")

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace vellumo {

// Work stopped because its signal fired (or a limit fired it).
class AbortError : public std::runtime_error
{
public:
    explicit AbortError(const QString& message);
};

class AbortSignal
{
public:
    // A signal that never fires.
    AbortSignal();

    bool aborted() const;
    // Throws AbortError(message) when aborted.
    void throwIfAborted(const QString& message) const;
    // Runs `listener` once when the signal fires (at once when it already
    // has). Answers an id for removeListener.
    int addListener(std::function<void()> listener) const;
    void removeListener(int id) const;

private:
    friend class AbortController;
    struct State
    {
        std::atomic_bool aborted = false;
        std::mutex mutex;
        int nextId = 0;
        std::vector<std::pair<int, std::function<void()>>> listeners;
    };
    explicit AbortSignal(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

class AbortController
{
public:
    AbortController();
    AbortSignal signal() const { return m_signal; }
    // Fires the signal once; later calls do nothing.
    void abort() const;
    bool aborted() const { return m_signal.aborted(); }

private:
    AbortSignal m_signal;
};

} // namespace vellumo

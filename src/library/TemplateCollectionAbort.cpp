/*
 * Implements a cancellation signal shared between a controller and any number of signal copies
 * through one State: an atomic flag, a mutex-guarded listener list and an id counter. abort sets
 * the flag only once, takes the listeners out under the lock, and runs them after releasing it.
 */
#include "library/TemplateCollectionAbort.h"

namespace vellumo {

AbortError::AbortError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

AbortSignal::AbortSignal()
    : m_state(std::make_shared<State>())
{
}

AbortSignal::AbortSignal(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

bool AbortSignal::aborted() const
{
    return m_state->aborted.load();
}

void AbortSignal::throwIfAborted(const QString& message) const
{
    if (aborted())
        throw AbortError(message);
}

int AbortSignal::addListener(std::function<void()> listener) const
{
    {
        std::lock_guard lock(m_state->mutex);
        // Ids start at 1; a listener added after the abort runs at once and gets 0, which matches
        // no entry in removeListener.
        if (!m_state->aborted.load()) {
            const int id = ++m_state->nextId;
            m_state->listeners.emplace_back(id, std::move(listener));
            return id;
        }
    }
    listener();
    return 0;
}

void AbortSignal::removeListener(int id) const
{
    std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->listeners, [id](const auto& l) { return l.first == id; });
}

AbortController::AbortController() = default;

void AbortController::abort() const
{
    auto& state = *m_signal.m_state;
    std::vector<std::pair<int, std::function<void()>>> listeners;
    {
        std::lock_guard lock(state.mutex);
        if (state.aborted.exchange(true))
            return;
        listeners.swap(state.listeners);
    }
    for (auto& [id, listener] : listeners)
        listener();
}

} // namespace vellumo

#pragma once

// Undo/redo over whole states. The stack holds at most `limit` states, oldest
// first; a live state (a gesture in progress) can stand in for the current
// one without taking a step, so that one gesture is one undo step.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vellumo {

template <typename T>
class History
{
public:
    static constexpr std::size_t DEFAULT_LIMIT = 50;

    explicit History(T initial, std::size_t limit = DEFAULT_LIMIT)
        : m_limit(limit < 1 ? 1 : limit)
    {
        m_stack.push_back(std::move(initial));
    }

    // The live state when there is one, else the state at the position.
    const T& current() const { return m_live ? *m_live : m_stack[m_position]; }
    bool hasLiveState() const { return m_live.has_value(); }

    // Records a step: the redo branch and the live state go; past the limit
    // the oldest state goes.
    void set(T state)
    {
        m_live.reset();
        m_stack.resize(m_position + 1);
        m_stack.push_back(std::move(state));
        if (m_stack.size() > m_limit)
            m_stack.erase(m_stack.begin(), m_stack.begin() + (m_stack.size() - m_limit));
        m_position = m_stack.size() - 1;
    }

    // Shows a state without recording a step.
    void setWithoutHistory(T state) { m_live = std::move(state); }

    // With a live state shown, undo only drops it: the gesture in progress is
    // what gets undone, not the step before it.
    void undo()
    {
        if (m_live) {
            m_live.reset();
            return;
        }
        if (m_position > 0)
            --m_position;
    }

    void redo()
    {
        m_live.reset();
        if (m_position + 1 < m_stack.size())
            ++m_position;
    }

    // A new history holding only `state` (a document opened or created).
    void reset(T state)
    {
        m_stack.clear();
        m_stack.push_back(std::move(state));
        m_position = 0;
        m_live.reset();
    }

    // Both ignore the live state.
    bool canUndo() const { return m_position > 0; }
    bool canRedo() const { return m_position + 1 < m_stack.size(); }
    std::size_t historyLength() const { return m_stack.size(); }
    std::size_t currentIndex() const { return m_position; }
    std::size_t limit() const { return m_limit; }

private:
    std::vector<T> m_stack;
    std::size_t m_position = 0;
    std::optional<T> m_live;
    std::size_t m_limit;
};

} // namespace vellumo

/*
 * Wraps a History of Templates in Qt signals. Each mutating call takes a snapshot, applies the
 * change, then passes that snapshot to announce, which compares it with the state afterwards. Only
 * the signals whose conditions actually changed are emitted.
 */
#include "editor/state/HistoryModel.h"

namespace vellumo {

HistoryModel::HistoryModel(Template initial, QObject* parent)
    : QObject(parent)
    , m_history(std::move(initial), MAX_HISTORY)
{
}

HistoryModel::Snapshot HistoryModel::snapshot() const
{
    return {m_history.currentIndex(), m_history.historyLength(), m_history.hasLiveState(),
            m_history.canUndo(), m_history.canRedo()};
}

void HistoryModel::announce(const Snapshot& before, bool stateReplaced, bool travelling)
{
    const Snapshot after = snapshot();
    // Dropping or setting a live state counts as a move even when the position stays, so undoing a
    // live gesture still fires undoneOrRedone.
    const bool moved = after.position != before.position || after.live != before.live;
    if (stateReplaced || moved)
        emit currentChanged();
    if (after.canUndo != before.canUndo || after.canRedo != before.canRedo)
        emit undoRedoChanged();
    if (travelling && moved)
        emit undoneOrRedone();
}

void HistoryModel::pushState(Template state)
{
    const Snapshot before = snapshot();
    m_history.set(std::move(state));
    // At the limit, a push leaves both position and length unchanged (49 of 50 before and after),
    // so only this flag makes currentChanged fire.
    announce(before, true);
}

void HistoryModel::setWithoutHistory(Template state)
{
    const Snapshot before = snapshot();
    m_history.setWithoutHistory(std::move(state));
    announce(before, true);
}

void HistoryModel::undo()
{
    const Snapshot before = snapshot();
    m_history.undo();
    announce(before, false, true);
}

void HistoryModel::redo()
{
    const Snapshot before = snapshot();
    m_history.redo();
    announce(before, false, true);
}

void HistoryModel::resetWithTemplate(Template state)
{
    const Snapshot before = snapshot();
    m_history.reset(std::move(state));
    announce(before, true);
}

} // namespace vellumo

#include "moc_HistoryModel.cpp"

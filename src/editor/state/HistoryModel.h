#pragma once

// The undo/redo history of the document under edit: whole Templates, at most
// 50 of them. The document operations record one state per committed edit
// (pushState) and show gestures live (setWithoutHistory). An undo or redo
// that changes the current state is announced on its own (undoneOrRedone),
// because it is an edit too for whoever tracks unsaved changes.

#include "document/Template.h"
#include "editor/state/History.h"

#include <QObject>

namespace vellumo {

class HistoryModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::size_t MAX_HISTORY = 50;

    HistoryModel(Template initial, QObject* parent);

    const Template& current() const { return m_history.current(); }
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    std::size_t historyLength() const { return m_history.historyLength(); }
    std::size_t currentIndex() const { return m_history.currentIndex(); }

    void pushState(Template state);
    void setWithoutHistory(Template state);
    void undo();
    void redo();
    void resetWithTemplate(Template state);

signals:
    // The current Template is another one.
    void currentChanged();
    // canUndo() or canRedo() changed.
    void undoRedoChanged();
    // An undo or redo changed the current state (moved the position or
    // dropped a live state); after currentChanged().
    void undoneOrRedone();

private:
    struct Snapshot
    {
        std::size_t position;
        std::size_t length;
        bool live;
        bool canUndo;
        bool canRedo;
    };
    Snapshot snapshot() const;
    void announce(const Snapshot& before, bool stateReplaced, bool travelling = false);

    History<Template> m_history;
};

} // namespace vellumo

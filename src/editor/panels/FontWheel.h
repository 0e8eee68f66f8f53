#pragma once

// Rolling the wheel over a text's font zone walks through the font list:
// each step previews the next family live, and the series is committed once
// when the wheel has been still for the delay, when another element is
// shown, or when the panel goes. A series that ends on the family it began
// with commits nothing. An undo, a redo, another document or any other
// change of the element during the series ends it uncommitted, so that the
// old preview is never written over what replaced it.

#include "document/Element.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <string>

namespace vellumo {

class TemplateModel;

class FontWheel : public QObject
{
    Q_OBJECT
public:
    static constexpr int COMMIT_DELAY_MS = 400;

    FontWheel(TemplateModel& document, QObject* parent);
    ~FontWheel() override;

    // The element the wheel acts on; another one commits the running series.
    void setSessionKey(const std::string& elementId);
    // One wheel turn: down for a positive delta. False when the current
    // family is not in `families` (the page may scroll instead).
    bool step(int delta, const QStringList& families);
    // What the timer does: ends the series, committing its last family.
    void commitPending();
    bool isRunning() const { return m_start.has_value(); }
    QTimer& timer() { return m_timer; }

private:
    void abandon();
    void documentChanged();

    TemplateModel& m_document;
    std::string m_elementId;
    std::optional<QString> m_start;
    QString m_last;
    Element m_previewed;  // the record our last preview made
    bool m_writing = false;
    QTimer m_timer;
};

// The family a text is drawn in when it names none.
inline constexpr const char* DEFAULT_FONT_FAMILY = "Arial";

} // namespace vellumo

#pragma once

// The page root's start as a table: named steps run in order, each only
// starting its work (nothing waits for another). A step without work keeps
// the place of a piece still to come; it shows in the trace all the same, so
// the order stays visible while the program grows.
//
//   StartSequence start;
//   start.add("deepLinkListener", [&] { listener.mount(service); });
//   start.add("updateBanner");            // a place, empty for now
//   start.run();                           // trace(): the names, in order

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vellumo {

class StartSequence
{
public:
    using Listener = std::function<void(const QString& step)>;

    void add(const QString& name, std::function<void()> work = {});
    // A step run outside the table (before the window first shows).
    void record(const QString& name);
    // Runs the table once, in order. A step that throws is logged and the
    // next ones still run.
    void run();
    // The same, the steps up to `lastOfFirstTurn` at once and each of the
    // others in a turn of the event loop of its own (posted on `context`,
    // dropped with it), so that the window paints and answers between them.
    void run(QObject* context, const QString& lastOfFirstTurn);

    // The steps in the order they ran, the empty places included.
    const QStringList& trace() const { return m_trace; }
    // The names of the steps that have no work yet.
    QStringList emptyPlaces() const;
    // Hears each step as it is recorded (the whole-program probe).
    void setListener(Listener listener) { m_listener = std::move(listener); }

private:
    struct Step
    {
        QString name;
        std::function<void()> work;
    };
    void runStep(const Step& step);
    void runOneATurn(QObject* context, std::size_t next);
    std::vector<Step> m_steps;
    QStringList m_trace;
    Listener m_listener;
    bool m_ran = false;
};

} // namespace vellumo

#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellumo::test {

// Counts the layout requests and resizes that widget trees receive while the
// event loop has nothing to do. A dialog that lays itself out again when
// nothing changed keeps the interface thread busy for as long as it is open,
// and its scrolled content keeps jumping back.
class RelayoutWatch : public QObject
{
public:
    // Watches `root` and every widget inside it now, counted under `name`.
    void watch(const QString& name, QWidget* root)
    {
        m_counts.insert(name, 0);
        add(name, root);
        for (QWidget* w : root->findChildren<QWidget*>())
            add(name, w);
    }

    // Waits until the watched widgets have settled (a tenth of a second
    // without a layout request or resize, two seconds at most: a widget that
    // never settles is what is looked for), then runs the event loop for
    // `ms` and returns what each watched tree received meanwhile.
    QMap<QString, int> idleFor(int ms = 1000)
    {
        m_counting = true;
        for (int pass = 0; pass < 20; ++pass) {
            m_seen = 0;
            QTest::qWait(100);
            if (m_seen == 0)
                break;
        }
        for (auto it = m_counts.begin(); it != m_counts.end(); ++it)
            it.value() = 0;
        QTest::qWait(ms);
        m_counting = false;
        return m_counts;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_counting && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
            const auto found = m_names.constFind(watched);
            if (found != m_names.constEnd()) {
                ++m_counts[*found];
                ++m_seen;
            }
        }
        return false;
    }

private:
    void add(const QString& name, QWidget* w)
    {
        m_names.insert(w, name);
        w->installEventFilter(this);
    }

    QHash<QObject*, QString> m_names;
    QMap<QString, int> m_counts;
    bool m_counting = false;
    int m_seen = 0;
};

// Opens each dialog over a window of its own of `windowSize` (a dialog
// `make()` answers is opened over it; one made from the window opens
// itself), then expects none to lay itself out again while nothing changes.
template <typename Make>
void expectQuietWhileIdle(const std::vector<std::pair<QString, Make>>& dialogs, QSize windowSize)
{
    std::vector<std::unique_ptr<QWidget>> windows;
    RelayoutWatch watch;
    for (const auto& [name, make] : dialogs) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->resize(windowSize);
        windows.back()->show();
        QWidget* dialog = nullptr;
        if constexpr (std::is_invocable_v<Make, QWidget*>) {
            dialog = make(windows.back().get());
        } else {
            auto* made = make();
            made->openOver(windows.back().get());
            dialog = made;
        }
        QTest::qWait(50);
        watch.watch(name, dialog);
    }
    const QMap<QString, int> counted = watch.idleFor();
    for (auto it = counted.begin(); it != counted.end(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString() << ": layout requests and resizes while idle";
    windows.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// `notches` wheel notches (negative: up) turned over `pos` of `window`,
// delivered as the window system's are: to the widget under the pointer,
// then to its parents until one takes them.
inline void turnWheel(QWidget* window, QPoint pos, int notches)
{
    QWidget* target = window->childAt(pos);
    for (QWidget* w = target ? target : window; w; w = w->parentWidget()) {
        const QPointF local = w->mapFrom(window, QPointF(pos));
        QWheelEvent event(local, w->mapToGlobal(local), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        event.ignore();
        QApplication::sendEvent(w, &event);
        if (event.isAccepted() || w == window)
            break;
    }
    QCoreApplication::processEvents();
}

// Clicks the groove of `area`'s vertical scroll bar below its handle until
// it reaches the end; false when a click does not move it on.
inline bool pageScrollBarToEnd(QAbstractScrollArea* area)
{
    QScrollBar* bar = area->verticalScrollBar();
    for (int guard = 0; guard < 100 && bar->value() < bar->maximum(); ++guard) {
        const int before = bar->value();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        const QRect below = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, bar);
        if (below.isEmpty())
            return false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, below.center());
        QTest::qWait(20);
        if (bar->value() <= before)
            return false;
    }
    return bar->value() == bar->maximum();
}

} // namespace vellumo::test

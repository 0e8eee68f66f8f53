/*
 * Builds layouts of photo zones and opens the publish dialog on them, after seeding the fake
 * engine with four events of different kinds. The run and the dialog both get their client through
 * a factory that reads http and endpoint at each call. A test can therefore replace either one
 * before opening, and the change takes effect. The run belongs to the fixture rather than to the
 * dialog, so a dialog that is closed and reopened finds the same run.
 */
#pragma once

// The publish dialog over a shown window, against the fake live engine; the
// run renders a placeholder PNG at once.

#include "live/DeepLinkModel.h"
#include "live/ui/PublishDialog.h"
#include "core/Futures.h"
#include "platform/HttpClient.h"
#include "support/DroppingFront.h"
#include "support/FakeLiveEngine.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace vellumo::test {


inline Json photoZone(const char* id, double x)
{
    // Every zone is 300 × 400 at y 100 on layer 0; only its id and x change.
    return Json{{"id", id}, {"type", "photo_zone"}, {"x", x}, {"y", 100}, {"width", 300}, {"height", 400}, {"zIndex", 0}};
}

inline Template layoutWith(int zones, ContentType type = ContentType::Layout)
{
    Template t;
    t.id = "tpl1";
    t.name = "Gala";
    t.contentType = type;
    t.canvas = Canvas(Json{{"width", 1200}, {"height", 1800}});
    // Zones sit 500 px apart from x 100, so two zones lie at 100 and 600 on the 1200-wide canvas;
    // the first is "a" and every later one is "b".
    for (int i = 0; i < zones; ++i)
        t.elements.emplace_back(photoZone(i == 0 ? "a" : "b", 100 + i * 500));
    return t;
}

class PublishDialogFixture : public WindowFixture
{
protected:
    FakeLiveEngine engine;
    // Held in a unique_ptr so that a test can swap in a client with other capabilities.
    std::unique_ptr<HttpClient> http = std::make_unique<HttpClient>(engine.capabilities());
    QString endpoint = engine.endpoint();
    DeepLinkModel links;
    PublishRun run{PublishRun::Dependencies{
        [this] { return std::optional<LiveEngineClient>(LiveEngineClient(*http, endpoint)); },
        [](const Template&) { return readyFuture(QByteArray("PNG")); }, &links, [] { return qint64(1); }}};
    // A QPointer turns null once the dialog is destroyed, which the close tests check.
    QPointer<PublishDialog> dialog;
    int closes = 0;

    void SetUp() override
    {
        WindowFixture::SetUp();
        // The four events are an active one with a client and a start date, a ready one and an
        // archived one that both have event codes, and a bundled demo.
        engine.addEvent({{"id", "ev1"}, {"name", "Mariage Élodie"}, {"status", "active"}, {"client", "Studio Nord"},
            {"start_date", "2024-03-05"}});
        engine.addEvent({{"id", "ev2"}, {"name", "Salon"}, {"status", "ready"}, {"event_code", "123456"}});
        engine.addEvent({{"id", "old"}, {"name", "Archivé"}, {"status", "archived"}, {"event_code", "654321"}});
        engine.addEvent({{"id", "demo"}, {"name", "Démo"}, {"is_bundled", true}});
    }

    void open(Template layout, std::optional<PublishProject> project = std::nullopt)
    {
        dialog = PublishDialog::open(
            window.get(), {std::move(layout), std::move(project), &run, &links,
                              [this] { return std::optional<LiveEngineClient>(LiveEngineClient(*http, endpoint)); },
                              [this] { ++closes; }});
    }
    bool waitStep(PublishDialog::Step step)
    {
        // False when the dialog is gone or the step is not reached within ten seconds.
        return QTest::qWaitFor([&] { return dialog && dialog->step() == step; }, 10000);
    }
    std::vector<QString> visibleIds() const
    {
        std::vector<QString> ids;
        for (const LiveEvent& e : dialog->visibleEvents())
            ids.push_back(e.id);
        return ids;
    }
    QCheckBox* modeBox(const char* mode) const
    {
        return dialog->findChild<QCheckBox*>(QStringLiteral("pd-mode-") + mode);
    }
    QString modeStatus(const char* mode) const
    {
        // The status label is looked up in the checkbox's parent row, so each mode's status is
        // read beside its own box.
        return modeBox(mode)->parentWidget()->findChild<QLabel*>("pd-mode-status")->text();
    }
};


} // namespace vellumo::test

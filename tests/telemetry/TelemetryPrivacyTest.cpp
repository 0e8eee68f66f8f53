// A scripted session through the recorders the program calls: whatever the
// user typed or named never reaches the event file.

#include "telemetry/TelemetryTestSupport.h"

#include "database/SettingKeys.h"
#include "document/Template.h"
#include "telemetry/CatalogueUseTracking.h"
#include "telemetry/TelemetryModule.h"

#include <QtConcurrent>

using namespace vellumo;
using namespace vellumo::test;

using TelemetryPrivacyTest = TelemetryTest;

TEST_F(TelemetryPrivacyTest, NoLineHoldsANameATextOrAPath)
{
    set(SETTING_TELEMETRY_ENABLED, "true");
    TelemetryModule module(*settings);
    installTelemetryModule(&module);
    // The sink writes the event file that the checks below read back as raw bytes.
    auto sink = std::make_shared<FichierTelemetrie>(files, appData());
    awaited(initialiserTelemetrie({{sink}})).waitForFinished();

    const QString projectPath = PlatformPaths::documents() + QStringLiteral("/Vellumo/projects/Mariage de Julie.vlmo");
    Template layout;
    layout.id = "7d0c2f9e-1111-4c3b-9d53-2f0c1b1c0a01";
    layout.name = "Mariage de Julie";
    layout.canvas = Canvas(Json::parse(R"({"width":1800,"height":1200})"));
    // The elements carry a user text, a custom font family, a file name and embedded pixel data,
    // none of which may appear in the file.
    for (const char* e : {R"({"id":"t1","type":"text","text":"Bienvenue chez Julie","fontFamily":"Police de Julie"})",
             R"({"id":"i1","type":"image","src":"data:image/png;base64,SECRETPIXELS","name":"photo-julie.png"})",
             R"({"id":"z1","type":"photo_zone","previewImage":"data:image/jpeg;base64,SECRETPREVIEW"})"})
        layout.elements.emplace_back(Json::parse(e));

    // Creating, saving, exporting, a failure the store handled (on its own
    // thread), a catalogue piece placed.
    trackProjectCreated("layout", "4x6", std::nullopt);
    trackProjectSaved(QString::fromStdString(layout.id), "layout");
    trackExportAttempt("png");
    trackProjectComposition(layout);
    trackExportDone("png", "layout");
    // Tracked from a pool thread, checking that events from other threads reach the same file in
    // the expected order.
    QtConcurrent::run([] { trackErrorHandled("load", "E_CORRUPT"); }).waitForFinished();
    catalogueUseTracker()(CatalogueUse{"piece-42", "element"});
    awaited(flushTelemetry()).waitForFinished();

    EXPECT_EQ(types(), (QStringList{"project.created", "project.saved", "export.attempt", "project.composition",
                           "export.done", "error.handled", "catalogue.use"}));
    const QByteArray file = readAll(eventsPath());
    // Each name, text, embedded data prefix, path and file extension from the session is searched
    // for in the raw file bytes.
    for (const QString& secret : {QStringLiteral("Julie"), QStringLiteral("Bienvenue"), QStringLiteral("SECRET"),
             QStringLiteral("data:"), projectPath, scratch.path(), QStringLiteral(".vlmo"), QStringLiteral(".png")})
        EXPECT_FALSE(file.contains(secret.toUtf8())) << secret.toStdString();
    const std::vector<Json> lines = events();
    // Indices follow the type order checked above: 3 is the composition, 5 the error and 6 the
    // catalogue use.
    EXPECT_EQ(lines[5].at("payload"), Json::parse(R"({"op":"load","code":"E_CORRUPT"})"));
    EXPECT_EQ(lines[6].at("payload"), Json::parse(R"({"catalogue_id":"piece-42","kind":"element"})"));
    // The custom family is counted as one imported font but not named.
    EXPECT_EQ(lines[3].at("payload").at("fonts"), Json::parse(R"({"embedded":[],"imported_count":1})"));
    // The module is a local, so the global pointer is cleared before it goes out of scope.
    installTelemetryModule(nullptr);
}

/*
 * Builds the open-project fixture over a real library: production capabilities and grants feed a
 * file service wrapped in FaultyFiles, the project service gets counted ids and a fixed clock, and
 * the ProjectModel is wired to the fixture's document, settings, answering UI and recorded
 * thumbnails. The constructor returns only once autosave is armed, and the destructor drops the
 * model before settling and removing the telemetry recorder. The helpers block on library futures
 * so tests read results in order.
 */
#include "OpenProjectFixture.h"

#include "config/ConfigRecord.h"
#include "document/JsonParser.h"
#include "platform/DialogService.h"
#include "projects/ServiceStoreFiles.h"

#include <QDir>

namespace vellumo::test {

OpenProjectTest::OpenProjectTest()
    : capabilities(std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults())))
    , grants(std::make_shared<FileAccessGrants>())
    , files(std::make_shared<FaultyFiles>(std::make_shared<ServiceStoreFiles>(
          std::make_shared<const FileSystemService>(capabilities, grants, PlatformPaths::scopeVariables()))))
{
    installTelemetryRecorder(&spy);
    // Turning off synchronous writes makes each commit skip waiting for the disk.
    wait(library.runStore([](Database& db) { db.exec(QStringLiteral("PRAGMA synchronous = OFF")); }));
    ProjectService::Options options;
    // Ids count up from id-1 within each fixture, so tests can predict them.
    options.stamps.newId = [this] { return "id-" + std::to_string(++nextId); };
    options.stamps.now = [] { return std::string("2025-03-01T12:00:00.000Z"); };
    service = std::make_unique<ProjectService>(library, files, StoreFolders::platform(),
        std::make_shared<const ProjectDialogs>(
            std::make_shared<DialogService>(capabilities, grants, backend), [](const QString& key) { return key; }),
        options);
    render = [this](const Template& t) {
        thumbnails << QString::fromStdString(t.id + " " + t.canvas.backgroundColor().value_or(""));
        // The stub records the template id and canvas colour and answers the bytes png at once.
        return QtFuture::makeReadyFuture(QByteArray("png"));
    };
    ProjectModel::Dependencies deps {*service, document, settings, ui};
    deps.renderThumbnail = [this](const Template& t) { return render(t); };
    deps.saveThumbnail = [this](const QString& id, const QByteArray& png) {
        storedThumbnails << id + ':' + QString::fromUtf8(png);
        return QtFuture::makeReadyFuture();
    };
    deps.stamps = options.stamps;
    model = std::make_unique<ProjectModel>(std::move(deps));
    wait(model->autoSaveArmed());
}

OpenProjectTest::~OpenProjectTest()
{
    // The model goes first so its pending work settles while the library and the recorder still
    // exist.
    model.reset();
    settle();
    installTelemetryRecorder(nullptr);
}

void OpenProjectTest::settle()
{
    // Three rounds let continuations queued by one library job run and queue further jobs, which
    // the next round drains.
    for (int i = 0; i < 3; ++i) {
        QFuture<void> done = library.run([](LocalDatabase&) {});
        // A library already shut down answers at once, with a failure.
        (void)QTest::qWaitFor([&] { return done.isFinished(); }, 10000);
        QCoreApplication::processEvents();
    }
}

QString OpenProjectTest::saveInLibrary(const std::string& id, const std::string& name, const Json& extra)
{
    QDir().mkpath(projectsDir());
    const QString path = projectsDir() + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".vlmo");
    wait(service->sauvegarderProjet(projectFile(id, name, extra), path));
    return path;
}

void OpenProjectTest::open(const QString& path)
{
    wait(model->openProjectFromPath(path));
    ASSERT_EQ(model->currentFilePath(), path);
}

void OpenProjectTest::edit(const std::string& colour)
{
    document.updateCanvas(Patch().set("backgroundColor", colour));
}

Json OpenProjectTest::metadataIn(const QString& path) const
{
    return parseJson(contentOf(path).toStdString()).at("metadata");
}

SqlValue OpenProjectTest::column(const QString& id, const QString& name)
{
    return wait(library.runStore([=](Database& db) {
        // The column name is written into the SQL text while the id is bound, so name must be a
        // plain column name.
        return db.selectValue("SELECT " + name + " FROM projects WHERE id = ?", {id}).value_or(SqlValue());
    }));
}

void OpenProjectTest::setSetting(const QString& key, const QString& value)
{
    wait(settings.setSetting(key, value));
    // Waits for autosave to be armed again after the change, as the constructor does.
    wait(model->autoSaveArmed());
}

} // namespace vellumo::test

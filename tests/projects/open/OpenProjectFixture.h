#pragma once

// The open project over a real library in a scratch root: the library
// thread, the project service with its files and database, the settings, the
// document models, and an interface that answers the dialogs as the test
// tells it to.

#include "core/Timeouts.h"
#include "database/Database.h"
#include "database/LibraryThread.h"
#include "database/Settings.h"
#include "document/ProjectFile.h"
#include "editor/state/HistoryModel.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "telemetry/Telemetry.h"
#include "platform/PlatformPaths.h"
#include "projects/ProjectDialogs.h"
#include "projects/ProjectService.h"
#include "projects/StoreTestSupport.h"
#include "projects/open/OpenProjectUi.h"
#include "projects/open/ProjectModel.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vellumo::test {

// Answers each question with the next answer queued, or leaves it pending
// when none is queued; remembers every toast.
class AnsweringUi : public OpenProjectUi
{
public:
    std::deque<bool> confirmations;
    std::deque<std::optional<QString>> names;
    std::deque<ChoixCollision> collisions;

    int confirmationsAsked = 0;
    int collisionsAsked = 0;
    QStringList namePrompts; // the default names offered
    QStringList toasts;      // "key" or "key {param=value}"
    QString toastShown;      // the key of the toast on screen, if any

    QFuture<bool> confirmerAbandon() override
    {
        ++confirmationsAsked;
        return next(confirmations);
    }
    QFuture<std::optional<QString>> demanderNomSauvegarde(const QString& defaultName) override
    {
        namePrompts << defaultName;
        return next(names);
    }
    QFuture<std::optional<QString>> demanderNomCopie(const QString& defaultName) override
    {
        namePrompts << defaultName;
        return next(names);
    }
    QFuture<ChoixCollision> demanderCollision() override
    {
        ++collisionsAsked;
        return next(collisions);
    }
    void afficherToast(const QString& key, const QVariantHash& params) override
    {
        QString shown = key;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            shown += QStringLiteral(" {%1=%2}").arg(it.key(), it.value().toString());
        toasts << shown;
        toastShown = key;
    }
    void retirerToast(const QString& key) override
    {
        if (toastShown == key)
            toastShown.clear();
    }
    QString texte(const QString& key, const QVariantHash& params) const override
    {
        if (key == QLatin1String("newProject.defaultName"))
            return QStringLiteral("Nouveau projet");
        if (key == QLatin1String("duplicatePrompt.defaultName"))
            return QStringLiteral("Copie de ") + params.value(QStringLiteral("name")).toString();
        return key;
    }

private:
    template <class T>
    QFuture<T> next(std::deque<T>& answers)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        if (answers.empty()) {
            m_pending.push_back(promise);
        } else {
            promise->addResult(answers.front());
            answers.pop_front();
            promise->finish();
        }
        return promise->future();
    }
    std::vector<std::shared_ptr<void>> m_pending;
};

class EventSpy : public TelemetryRecorder
{
public:
    void record(const QString& type, Json payload) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back({type, std::move(payload)});
    }
    std::vector<std::pair<QString, Json>> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    QStringList types() const
    {
        QStringList out;
        for (const auto& [type, payload] : events())
            out << type;
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<QString, Json>> m_events;
};

// Holds the library thread inside a file operation until released.
class Gate
{
public:
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = false;
        }
        m_cv.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_cv.wait(lock, [this] { return !m_closed; });
        m_waiting = false;
    }
    bool holding()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_closed = false;
    bool m_waiting = false;
};

class OpenProjectTest : public ScratchRootTest
{
protected:
    OpenProjectTest();
    ~OpenProjectTest() override;

    template <class T>
    T wait(QFuture<T> future)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 10000));
        if constexpr (std::is_void_v<T>)
            future.waitForFinished();
        else
            return future.result();
    }
    // Lets every queued continuation and library job run.
    void settle();

    QString projectsDir() const { return PlatformPaths::documents() + QStringLiteral("/Vellumo/projects"); }
    // A project written into the library through the service.
    QString saveInLibrary(const std::string& id, const std::string& name, const Json& extra = Json::object());
    // Opens the project at `path` in the model (nothing unsaved).
    void open(const QString& path);
    // One edit of the document.
    void edit(const std::string& colour = "#123456");
    Json metadataIn(const QString& path) const;
    SqlValue column(const QString& id, const QString& name);
    void setSetting(const QString& key, const QString& value);

    EventSpy spy;
    std::shared_ptr<const CapabilitySet> capabilities;
    std::shared_ptr<FileAccessGrants> grants;
    std::shared_ptr<FaultyFiles> files;
    std::shared_ptr<AnsweringDialogs> backend = std::make_shared<AnsweringDialogs>();
    LibraryThread library;
    int nextId = 0;
    std::unique_ptr<ProjectService> service;
    Settings settings {library, nullptr};
    HistoryModel history {Template(), nullptr};
    SelectionModel selection {nullptr};
    TemplateModel document {history, selection, nullptr};
    AnsweringUi ui;
    // Thumbnails rendered: the project id and the document's canvas colour.
    QStringList thumbnails;
    // Thumbnails stored: "<id>:<png bytes>".
    QStringList storedThumbnails;
    std::function<QFuture<QByteArray>(const Template&)> render;
    std::unique_ptr<ProjectModel> model;
};

} // namespace vellumo::test

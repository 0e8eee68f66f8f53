#include "E2e.h"

#include "database/LocalDatabase.h"
#include "editor/canvas/CanvasStage.h"
#include "platform/AsyncResult.h"
#include "projects/StoreFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace vellumo::e2e {

World& world()
{
    static World instance;
    return instance;
}

QFuture<QStringList> ScriptedDialogs::open(const OpenDialogOptions&)
{
    std::lock_guard lock(m_mutex);
    if (m_opens.empty()) {
        ++m_unanswered;
        return readyFuture(QStringList());
    }
    QStringList paths = m_opens.front();
    m_opens.pop_front();
    return readyFuture(paths);
}

QFuture<QString> ScriptedDialogs::save(const SaveDialogOptions& options)
{
    std::lock_guard lock(m_mutex);
    m_lastSave = options;
    if (m_saves.empty()) {
        ++m_unanswered;
        return readyFuture(QString());
    }
    QString path = m_saves.front();
    m_saves.pop_front();
    return readyFuture(path);
}

void ScriptedDialogs::answerOpen(QStringList paths)
{
    std::lock_guard lock(m_mutex);
    m_opens.push_back(std::move(paths));
}

void ScriptedDialogs::answerSave(QString path)
{
    std::lock_guard lock(m_mutex);
    m_saves.push_back(std::move(path));
}

int ScriptedDialogs::unanswered() const
{
    std::lock_guard lock(m_mutex);
    return m_unanswered;
}

std::optional<SaveDialogOptions> ScriptedDialogs::lastSave() const
{
    std::lock_guard lock(m_mutex);
    return m_lastSave;
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

void click(QWidget* widget, std::optional<QPoint> pos)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    const QPoint at = pos.value_or(widget->rect().center());
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

void doubleClick(QWidget* widget, QPoint pos)
{
    ASSERT_NE(widget, nullptr);
    // As a hand does it: a click, then the second press reported as a
    // double-click, then its release.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

void key(int k, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = world().window;
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key(k), modifiers);
}

QString screenshot(const QString& step)
{
    const QString folder = QStringLiteral(VELLUMO_E2E_SHOTS);
    QDir().mkpath(folder);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = test ? QString::fromLatin1(test->test_suite_name()) + QLatin1Char('-') + QString::fromLatin1(test->name())
                              : QStringLiteral("run");
    const QString path = folder + QLatin1Char('/') + name + QLatin1Char('-') + step + QStringLiteral(".png");
    if (world().window) {
        // What is coalesced or built off the thread lands first: a picture
        // shows the screen as the user would see it a moment later.
        QTest::qWait(50);
        for (CanvasStage* stage : world().window->findChildren<CanvasStage*>())
            stage->settle();
        QTest::qWait(50);
        world().window->grab().save(path);
    }
    return path;
}

QString projectsDir()
{
    return StoreFolders::platform().defaultProjectsDir();
}

QString trashDir()
{
    return StoreFolders::platform().trash();
}

QString databasePath()
{
    return LocalDatabase::defaultPath();
}

std::unique_ptr<Database> openDatabase()
{
    return Database::open(databasePath());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void bypassed(const QString& what)
{
    std::fprintf(stdout, "[ bypass   ] %s\n", what.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace vellumo::e2e

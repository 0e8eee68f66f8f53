// Entry point of every test executable: Qt runs offscreen, one QApplication
// lives for the whole run, no test sees the real user folders unless it
// asks for a scratch root of its own (ScratchRoot), and the translations and
// the theme are installed as the page root installs them for the program:
// the translations for the whole run, back in French before each test, and
// a theme of its own for each test. Both keep their choice in a local
// storage of the run's scratch root, where no theme is stored as a test
// starts.

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "platform/LocalStorage.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Before each test (before its fixture is built): the run's translations
// in French and a fresh theme, none stored, taken away after the test, so
// that a theme a test applies or chooses goes with it and the application's
// look comes back as it was. The translations stay for the run: work a test
// left on a worker thread may still ask for a text.
class FreshServices : public ::testing::EmptyTestEventListener
{
public:
    FreshServices(vellumo::I18n& i18n, vellumo::LocalStorage& storage)
        : m_i18n(i18n)
        , m_storage(storage)
    {
    }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (m_i18n.language() != QLatin1String(vellumo::I18n::FALLBACK_LANGUAGE))
            m_i18n.changeLanguage(QString::fromLatin1(vellumo::I18n::FALLBACK_LANGUAGE));
        m_storage.removeItem(QString::fromLatin1(vellumo::Theme::STORAGE_KEY));
        m_theme = std::make_unique<vellumo::Theme>(m_storage);
        m_themeInstall = std::make_unique<vellumo::Theme::Install>(*m_theme);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        m_themeInstall.reset();
        m_theme.reset();
    }

private:
    vellumo::I18n& m_i18n;
    vellumo::LocalStorage& m_storage;
    std::unique_ptr<vellumo::Theme> m_theme;
    std::unique_ptr<vellumo::Theme::Install> m_themeInstall;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scratch root for the whole run, so that code reaching a user folder
    // without a fixture still lands in a temporary folder.
    QTemporaryDir runRoot;
    qputenv(vellumo::PlatformPaths::kScratchRootVariable, runRoot.path().toUtf8());

    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtimeDir;
        QFile::setPermissions(runtimeDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    }

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vellumo::LocalStorage storage(vellumo::LocalStorage::defaultPath());
    vellumo::I18n i18n(QString::fromLatin1(vellumo::I18n::RESOURCE_ROOT), storage);
    const vellumo::I18n::Install texts(i18n);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServices(i18n, storage));
    return RUN_ALL_TESTS();
}

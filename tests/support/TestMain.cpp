// Entry point of every test executable: Qt runs offscreen, one QApplication
// lives for the whole run, no test sees the real user folders unless it
// asks for a scratch root of its own (ScratchRoot), and each test has a
// theme of its own, as the page root installs one for the program.

#include "frame/base/Theme.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Installs a fresh theme before each test (before its fixture is built)
// and takes it away after: a theme a test applies goes with it, and the
// application's look comes back as it was.
class FreshServices : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_theme = std::make_unique<vellumo::Theme>();
        m_themeInstall = std::make_unique<vellumo::Theme::Install>(*m_theme);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        m_themeInstall.reset();
        m_theme.reset();
    }

private:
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
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServices);
    return RUN_ALL_TESTS();
}

// Entry point of every test executable: Qt runs offscreen, one QApplication
// lives for the whole run, and no test sees the real user folders unless it
// asks for a scratch root of its own (ScratchRoot).

#include "support/ScratchRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    return RUN_ALL_TESTS();
}

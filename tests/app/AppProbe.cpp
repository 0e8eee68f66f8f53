// The whole program as it starts (its own page root over the shell), driven
// by an environment variable, telling on its standard output what happened.
// Its arguments are the launch's arguments, as for the program.
//
//   VELLUMO_PROBE_SCRIPT=…   what happens once the start effect has ended:
//       close              asks window `main` to close
//       save-then-close    queues a library save of a large project, then
//                          asks the window to close at once
//
// Lines written: "trace <step>" (the shell), "root <step>" (the page root),
// "title <window title>", "started <screen class>", "saving", "saved <path>".

#include "core/Ids.h"
#include "document/ProjectFile.h"
#include "application/root/AppRoot.h"
#include "application/root/PageSwitch.h"
#include "projects/ProjectService.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"

#include <QMainWindow>
#include <QTimer>

#include <cstdio>

using namespace vellumo;

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A project whose file takes a while to write: one image of a few megabytes.
Template largeProject()
{
    Template document;
    document.id = newUuid();
    document.name = "Mariage Julie et Thomas";
    document.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#ffffff"})"));
    const std::string pixels(6 * 1024 * 1024, 'A');
    for (int i = 0; i < 4; ++i) {
        Json image = Json::object();
        image["id"] = "img" + std::to_string(i);
        image["type"] = "image";
        image["x"] = 10 * i;
        image["y"] = 10 * i;
        image["width"] = 300;
        image["height"] = 200;
        image["src"] = "data:image/png;base64," + pixels;
        document.elements.emplace_back(std::move(image));
    }
    return document;
}

void mountProbedRoot(NativeShell& shell)
{
    AppRoot* root = mountAppRootWith(shell, [](AppRoot::Environment& environment) {
        environment.trace = [](const QString& step) { say(QStringLiteral("root ") + step); };
    });
    QMainWindow* window = shell.mainWindow();
    const QString script = qEnvironmentVariable("VELLUMO_PROBE_SCRIPT");
    QObject::connect(root, &AppRoot::startEffectFinished, root, [root, window, script] {
        QWidget* screen = root->pageSwitch().screen();
        say(QStringLiteral("title ") + window->windowTitle());
        say(QStringLiteral("started ") + QString::fromLatin1(screen ? screen->metaObject()->className() : "none"));
        if (script == QLatin1String("save-then-close")) {
            root->projects().enregistrerDansLaBibliotheque(templateToProjectFile(largeProject()))
                .then([](const QString& path) { say(QStringLiteral("saved ") + path); });
            say(QStringLiteral("saving"));
        }
        if (script.endsWith(QLatin1String("close")))
            QTimer::singleShot(0, window, [window] { window->close(); });
    });
}

} // namespace

int main(int argc, char* argv[])
{
    RunOptions options;
    options.mountPage = mountProbedRoot;
    options.trace = [](const QString& step) { say(QStringLiteral("trace ") + step); };
    return run(argc, argv, std::move(options));
}

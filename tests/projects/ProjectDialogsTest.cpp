/*
 * Checks the project dialogs for creating, opening, importing and exporting against a scripted
 * dialog backend. The fixture wires ProjectDialogs to a DialogService built from the production
 * capability set, a shared grant list and AnsweringDialogs. The backend's `answer` supplies the
 * chosen paths, and its lastSave and lastOpen keep the last request made. The text function wraps
 * each key in angle brackets, so tests can see which key a dialog title used.
 */
#include "StoreTestSupport.h"

#include "platform/DialogService.h"
#include "projects/ProjectDialogs.h"

#include <QDir>
#include <QPromise>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class ProjectDialogsTest : public ScratchRootTest
{
protected:
    std::shared_ptr<AnsweringDialogs> backend = std::make_shared<AnsweringDialogs>();
    std::shared_ptr<FileAccessGrants> grants = std::make_shared<FileAccessGrants>();
    ProjectDialogs dialogs{std::make_shared<DialogService>(std::make_shared<const CapabilitySet>(
                                                               CapabilitySet::production(ConfigRecord::defaults())),
                               grants, backend),
        [](const QString& key) { return "<" + key + ">"; }};
};

} // namespace

TEST_F(ProjectDialogsTest, CreationTakesTheNameOfTheChosenFile)
{
    // The proposed save path lies in the documents folder, which the test creates first.
    ASSERT_TRUE(QDir().mkpath(PlatformPaths::documents()));
    const ProjectFile file = projectFile("p1", "Mariage");
    backend->answer = {"/d/Léa et Tom.vlmo"};
    // The chosen file's name, without its extension, becomes the project name while the id is
    // kept. The chosen path is then granted access.
    const auto place = dialogs.choisirEmplacementCreation(file).result();
    EXPECT_EQ(backend->lastSave.title, "<projectDialogs.saveTitle>");
    EXPECT_EQ(backend->lastSave.defaultPath, PlatformPaths::documents() + "/Mariage.vlmo");
    ASSERT_EQ(backend->lastSave.filters.size(), 1u);
    EXPECT_EQ(backend->lastSave.filters[0].extensions, QStringList({"vlmo"}));
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->chemin, "/d/Léa et Tom.vlmo");
    EXPECT_EQ(jsonStringOr(place->projet.metadata, "name", ""), "Léa et Tom");
    EXPECT_EQ(jsonStringOr(place->projet.metadata, "id", ""), "p1");
    EXPECT_TRUE(grants->allows("/d/Léa et Tom.vlmo"));

    // An empty answer stands for a cancelled dialog and yields nullopt.
    backend->answer = {};
    EXPECT_EQ(dialogs.choisirEmplacementCreation(file).result(), std::nullopt);

    // A name that holds a folder or drive sign is proposed as a file name.
    EXPECT_EQ(dialogs.choisirEmplacementCreation(projectFile("p2", "Salon 2026/27: VIP")).result(), std::nullopt);
    // The slash and the colon each become an underscore in the proposed name, so "2026/27:" turns
    // into "2026_27_".
    EXPECT_EQ(backend->lastSave.defaultPath.toStdString(),
        (PlatformPaths::documents() + "/Salon 2026_27_ VIP.vlmo").toStdString());
}

TEST_F(ProjectDialogsTest, OpeningOffersBothExtensions)
{
    backend->answer = {"/d/a.vlmdoc"};
    EXPECT_EQ(dialogs.choisirFichierAOuvrir().result(), QString("/d/a.vlmdoc"));
    EXPECT_EQ(backend->lastOpen.title, "<projectDialogs.openTitle>");
    EXPECT_EQ(backend->lastOpen.defaultPath, dialogStartFolder(DialogStartFolder::Projects, {}));
    EXPECT_FALSE(backend->lastOpen.multiple);
    ASSERT_EQ(backend->lastOpen.filters.size(), 1u);
    EXPECT_EQ(backend->lastOpen.filters[0].name, "<projectDialogs.projectFilter>");
    EXPECT_EQ(backend->lastOpen.filters[0].extensions, QStringList({"vlmo", "vlmdoc"}));

    // The import starts where the last project file was picked.
    ASSERT_TRUE(QDir().mkpath(scratch.path() + "/key"));
    backend->answer = {scratch.path() + "/key/a.vlmo", scratch.path() + "/key/b.vlmo"};
    // A single open returns only the first of the two answers.
    EXPECT_EQ(dialogs.choisirFichierAOuvrir().result(), backend->answer.first());
    // The import allows several files and returns them all, in the backend's order.
    EXPECT_EQ(dialogs.choisirFichiersAOuvrir().result(), backend->answer);
    EXPECT_TRUE(backend->lastOpen.multiple);
    EXPECT_EQ(backend->lastOpen.title, "<projectDialogs.importTitle>");
    EXPECT_EQ(backend->lastOpen.defaultPath, scratch.path() + "/key");

    backend->answer = {};
    EXPECT_EQ(dialogs.choisirFichierAOuvrir().result(), std::nullopt);
    EXPECT_TRUE(dialogs.choisirFichiersAOuvrir().result().isEmpty());
    // Export starts in the projects start folder with the suggested name appended, even after the
    // earlier picks elsewhere.
    EXPECT_EQ(dialogs.choisirEmplacementExport("Copie.vlmo").result(), std::nullopt);
    EXPECT_EQ(backend->lastSave.defaultPath, dialogStartFolder(DialogStartFolder::Projects, {}) + "/Copie.vlmo");
    EXPECT_EQ(backend->lastSave.title, "<projectDialogs.exportTitle>");
}

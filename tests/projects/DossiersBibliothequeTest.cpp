/*
 * Tests DossiersBibliotheque, which files projects into folders through tags and keeps the folder
 * view's state: open folder, pending rename, delete or filing, drag target and search. Each
 * gesture writes tags one project at a time through the first callback. It then reloads through
 * the second, which feeds the updated library back with setProjets. The third callback counts
 * calls to revenir. The fixture's writer can fail on a chosen write, to show what a half-done
 * gesture leaves behind.
 */
#include "projects/DossiersBibliotheque.h"
#include "projects/ProjectTags.h"
#include "support/LogCapture.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// A project in a named folder carries the tag "perso" and the folder tag. An empty folder name
// leaves it with no tags at all.
ProjectEntry projet(const QString& id, const QString& dossier, const QString& updatedAt = "2024-01-01")
{
    ProjectEntry p;
    p.id = id;
    p.name = id;
    if (!dossier.isEmpty())
        p.tags = {"perso", tagDossier(dossier)};
    p.updated_at = updatedAt;
    return p;
}

// A library whose tag writes can be told to fail, reloaded into the view on
// demand.
class DossiersBibliothequeTest : public ::testing::Test
{
protected:
    DossiersBibliothequeTest()
    {
        vue.setProjets(bibliotheque);
    }

    void attendre(QFuture<void> f)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.isFinished(); }, 5000));
    }
    QStringList nomsPlafonnes() const
    {
        QStringList out;
        for (const auto& d : vue.dossiersPlafonnes())
            out.append(d.nom);
        return out;
    }
    const ProjectEntry& dans(const QString& id) const
    {
        return *std::find_if(bibliotheque.begin(), bibliotheque.end(), [&](const auto& p) { return p.id == id; });
    }

    std::vector<ProjectEntry> bibliotheque {
        projet("a1", "A"), projet("a2", "A"), projet("a3", "A"), projet("n1", "Noël"), projet("libre", ""),
    };
    int echecAuNumero = 0; // the write that fails (from 1), 0 for none
    int ecritures = 0;
    int rechargements = 0;
    int retours = 0;
    DossiersBibliotheque vue {
        [this](const QString& id, const QStringList& tags) {
            QPromise<void> p;
            p.start();
            if (++ecritures == echecAuNumero) {
                p.setException(std::make_exception_ptr(std::runtime_error("fichier verrouillé")));
            } else {
                for (ProjectEntry& e : bibliotheque)
                    if (e.id == id)
                        e.tags = tags;
            }
            p.finish();
            return p.future();
        },
        [this] {
            ++rechargements;
            vue.setProjets(bibliotheque);
        },
        [this] { ++retours; }};
};

} // namespace

TEST_F(DossiersBibliothequeTest, AGestureThatFailsHalfWayLogsAndStillReloads)
{
    // The second of the three writes fails.
    echecAuNumero = 2;
    vue.ouvrir("A");
    vue.demanderRenommage("A");
    LogCapture log;
    attendre(vue.confirmerRenommage("B"));
    // Writing stops at the failure: a1 moved to B, while a2 and a3 stayed in A.
    EXPECT_EQ(ecritures, 2);
    EXPECT_EQ(dans("a1").tags, QStringList({"perso", "_dossier:B"}));
    EXPECT_EQ(dans("a2").tags, QStringList({"perso", "_dossier:A"}));
    EXPECT_EQ(dans("a3").tags, QStringList({"perso", "_dossier:A"}));
    EXPECT_EQ(log.count("[Vellumo:DossiersBibliotheque] Geste de classement refusé fichier verrouillé"), 1);
    EXPECT_EQ(rechargements, 1);
    EXPECT_EQ(vue.renommage(), std::nullopt);
    EXPECT_EQ(vue.dossierOuvert(), "A"); // A still holds two projects
}

TEST_F(DossiersBibliothequeTest, RenamingKeepsTheOpenFolderAndDeletingClosesIt)
{
    vue.ouvrir("A");
    vue.demanderRenommage("A");
    attendre(vue.confirmerRenommage("   ")); // blank: nothing at all
    EXPECT_EQ(vue.renommage(), "A");
    EXPECT_EQ(rechargements, 0);

    // The name is trimmed and matches the existing folder Noël. The three A projects join n1
    // there, giving 4, and the open folder follows them.
    attendre(vue.confirmerRenommage(" Noël "));
    EXPECT_EQ(ecritures, 3);
    EXPECT_EQ(rechargements, 1);
    EXPECT_EQ(vue.dossierOuvert(), "Noël");
    EXPECT_EQ(vue.nombreDuDossierEffectif(), 4); // merged

    vue.demanderSuppression("Noël");
    // Deleting removes the folder tag but keeps the projects, so all five remain and no folder is
    // left.
    attendre(vue.confirmerSuppression());
    EXPECT_EQ(vue.dossierOuvert(), std::nullopt);
    EXPECT_EQ(bibliotheque.size(), 5u);
    EXPECT_TRUE(vue.dossiers().empty());
    EXPECT_FALSE(vue.toutEstRange());
}

TEST_F(DossiersBibliothequeTest, FilingGoesToTheExistingFolderOfTheSameKey)
{
    vue.demarrerGlisser("libre");
    // "noel", lowercase and without the accent, aims at the folder Noël, which shares its key.
    vue.viser("noel");
    EXPECT_EQ(vue.dossierVise(), "noel");
    attendre(vue.deposerSurDossier("noel"));
    EXPECT_EQ(vue.creationGlissee(), std::nullopt);
    EXPECT_EQ(vue.dossierVise(), std::nullopt);
    // libre had no tags, so it gets only the folder tag, written with the existing folder's name.
    EXPECT_EQ(dans("libre").tags, QStringList({"_dossier:Noël"}));

    vue.demanderRangement(dans("n1"));
    EXPECT_EQ(vue.rangementDe()->id, "n1");
    attendre(vue.confirmerRangement("Mariage"));
    EXPECT_EQ(vue.rangementDe(), std::nullopt);
    // Filing replaces the folder tag and keeps the other tags.
    EXPECT_EQ(dans("n1").tags, QStringList({"perso", "_dossier:Mariage"}));

    attendre(vue.sortirCreation(dans("a1")));
    EXPECT_EQ(dans("a1").tags, QStringList({"perso"}));
    // One reload follows each of the three gestures.
    EXPECT_EQ(rechargements, 3);

    // An empty folder name fails as a gesture.
    LogCapture log;
    vue.demanderRangement(dans("a2"));
    attendre(vue.confirmerRangement("  "));
    EXPECT_EQ(log.count("Un nom de dossier ne peut pas être vide."), 1);
    // The failed gesture still reloads.
    EXPECT_EQ(rechargements, 4);
}

TEST_F(DossiersBibliothequeTest, SearchesSetTheOpenFolderAsideAndCapTheList)
{
    // 25 projects, each alone in its own folder, each updated later than the one before and later
    // than A and Noël.
    for (int i = 0; i < 25; ++i)
        bibliotheque.push_back(projet(QString("p%1").arg(i), QString("Dossier %1").arg(i, 2, 10, QChar('0')),
            QString("2024-02-%1").arg(i + 1, 2, 10, QChar('0'))));
    vue.setProjets(bibliotheque);
    EXPECT_EQ(vue.dossiers().size(), 27u);
    EXPECT_TRUE(vue.toutEstRange());
    // The 20 most recent: Dossier 05 to 24, by name; A and Noël are older.
    ASSERT_EQ(vue.dossiersPlafonnes().size(), 20u);
    EXPECT_EQ(nomsPlafonnes().first(), "Dossier 05");
    EXPECT_EQ(nomsPlafonnes().last(), "Dossier 24");

    vue.ouvrir("A");
    EXPECT_EQ(vue.dossierEffectif(), "A");
    EXPECT_EQ(vue.nombreDuDossierEffectif(), 3);
    EXPECT_FALSE(vue.toutEstRange());

    vue.changerRequete("dossier");
    // While a search runs, all 25 matching folders are listed past the cap of 20, and the open
    // folder is set aside.
    EXPECT_EQ(vue.dossiersPlafonnes().size(), 25u);
    EXPECT_TRUE(vue.rechercheEnCours());
    EXPECT_EQ(vue.dossierEffectif(), std::nullopt);
    EXPECT_EQ(vue.dossierSuspendu(), "A");
    EXPECT_EQ(vue.nombreDuDossierEffectif(), 0);

    // revenir clears the query, calls the back callback once and restores the folder that was set
    // aside.
    vue.revenir();
    EXPECT_EQ(retours, 1);
    EXPECT_EQ(vue.requete(), "");
    EXPECT_EQ(vue.dossierEffectif(), "A");

    // A home search also sets the open folder aside, and a blank one restores it.
    vue.setRechercheAccueil("mariage");
    EXPECT_EQ(vue.dossierSuspendu(), "A");
    vue.setRechercheAccueil(" ");
    EXPECT_EQ(vue.dossierEffectif(), "A");

    // Its projects leave it: the folder is closed.
    for (ProjectEntry& p : bibliotheque)
        if (p.id.startsWith('a'))
            p.tags.clear();
    // Once no project carries its tag, the open folder is closed by the next setProjets.
    vue.setProjets(bibliotheque);
    EXPECT_EQ(vue.dossierOuvert(), std::nullopt);
}

/*
 * Checks the tag-based library folders. It covers reading and writing the reserved `_dossier:` tag
 * and the other prefixed tags, building the folder list from project entries, and splitting
 * folders into recent and hidden ones. It also covers filing projects through an injected tag
 * writer. The helpers build minimal ProjectEntry values, and Ecrivain stands in for the writer: it
 * applies each write to its own project vector, so tests can read back the resulting tags and the
 * order of the writes. resultat blocks on each filing future and rethrows what it holds.
 */
#include "projects/FolderFiling.h"
#include "projects/LibraryFolders.h"
#include "projects/ProjectTags.h"

#include <QPromise>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Builds an entry whose name equals its id, so folder assertions can refer to projects by id
// alone. updatedAt defaults to a fixed date; the tests pass an empty string where a project should
// add no last-use date to its folder.
ProjectEntry projet(const QString& id, const QStringList& tags, const QString& updatedAt = "2024-01-01")
{
    ProjectEntry p;
    p.id = id;
    p.name = id;
    p.tags = tags;
    p.updated_at = updatedAt;
    return p;
}

// Keeps the folder names in the order returned, so the order is part of every comparison made with
// it.
QStringList noms(const std::vector<DossierBibliotheque>& dossiers)
{
    QStringList out;
    for (const auto& d : dossiers)
        out.append(d.nom);
    return out;
}

// Applies every write to its own copy of the library and records it.
struct Ecrivain
{
    // The writer's copy of the library. Writes change tags here by id, so tests read results back
    // through tagsDe rather than from the entries they passed in.
    std::vector<ProjectEntry> projets;
    // Ids in the order their writes arrived. Tests use it to prove that projects whose tags would
    // not change are never written.
    QStringList ecrits;

    EcrivainEtiquettes fonction()
    {
        // Captures this, so the returned function must not be called after this Ecrivain is
        // destroyed.
        return [this](const QString& id, const QStringList& tags) {
            ecrits.append(id);
            for (ProjectEntry& p : projets)
                if (p.id == id)
                    p.tags = tags;
            // The returned future is already finished, so resultat returns without needing an
            // event loop.
            return QtFuture::makeReadyFuture();
        };
    }
    QStringList tagsDe(const QString& id) const
    {
        for (const ProjectEntry& p : projets)
            if (p.id == id)
                return p.tags;
        // A sentinel no real tag list holds, so asking for an unknown id fails the comparison
        // visibly instead of matching an empty list such as the one expected for "n" later.
        return {"<absent>"};
    }
};

template <class T>
T resultat(QFuture<T> f)
{
    // Blocks until the future finishes. result() then rethrows any exception stored in it, which
    // the failure tests rely on.
    f.waitForFinished();
    return f.result();
}

} // namespace

TEST(ProjectTags, ReservedPrefixesReadTheFirstMatchingTag)
{
    // Holds two template tags and two valid folder tags, so the test shows that the first match
    // wins, plus a folder tag holding only spaces.
    const QStringList tags {"mariage", tagTpl("Affiche"), tagGrp("10x15"), tagRef("cat-7"), tagTpl("Autre"), "_dossier:  ",
        tagDossier("Noël"), tagDossier("Été")};
    EXPECT_EQ(lireTagTpl(tags), "Affiche");
    EXPECT_EQ(lireTagGrp(tags), "10x15");
    EXPECT_EQ(lireTagRef(tags), "cat-7");
    EXPECT_EQ(lireTagTpl({"mariage"}), std::nullopt);
    // A folder tag with a blank name does not count: the next one does.
    EXPECT_EQ(lireTagDossier(tags), "Noël");
    // Blanks around the folder name are trimmed.
    EXPECT_EQ(lireTagDossier({"_dossier: Mariage  "}), "Mariage");
    // An empty name and a tag lacking the leading underscore both yield nothing.
    EXPECT_EQ(lireTagDossier({"_dossier:", "dossier:x"}), std::nullopt);
    // Every folder tag is removed, the blank one included, and the other tags keep their order.
    EXPECT_EQ(retirerTagDossier(tags), QStringList({"mariage", tagTpl("Affiche"), tagGrp("10x15"), tagRef("cat-7"), tagTpl("Autre")}));
    // nomOuNull trims, and maps a blank result to nullopt.
    EXPECT_EQ(nomOuNull("  a b "), "a b");
    EXPECT_EQ(nomOuNull(" \t"), std::nullopt);
}

TEST(ProjectTags, FilingLeavesExactlyOneFolderTagInPlace)
{
    const struct
    {
        QStringList tags;
        QString dossier;
        QStringList attendu;
    } cases[] = {
        // Into B from A: B takes A's place.
        {{"x", "_dossier:A", "y"}, "B", {"x", "_dossier:B", "y"}},
        {{"x", "_dossier:A", "y", "_dossier:C", "_dossier:"}, "  B ", {"x", "_dossier:B", "y"}},
        {{"x"}, "Noël", {"x", "_dossier:Noël"}},
        {{}, "Noël", {"_dossier:Noël"}},
        {{"_dossier:  ", "_dossier:Noël"}, "Mariage", {"_dossier:Mariage"}},
    };
    // The cases show the new tag taking the position of the first folder tag, even a blank one.
    // All other folder tags are dropped, the name is trimmed, and the tag is appended at the end
    // when none existed.
    for (const auto& c : cases)
        EXPECT_EQ(poserTagDossier(c.tags, c.dossier), c.attendu) << c.tags.join('|').toStdString();

    // Both a null QString and whitespace only must throw DossierSansNomErreur. The message is
    // compared verbatim, prefix included.
    for (const QString& blank : {QString(), QString("   ")}) {
        try {
            poserTagDossier({"x"}, blank);
            ADD_FAILURE() << "a blank folder name was accepted";
        } catch (const DossierSansNomErreur& e) {
            EXPECT_STREQ(e.what(), "[Vellumo:DossiersBibliotheque] Un nom de dossier ne peut pas être vide.");
        }
    }
}

TEST(LibraryFolders, KeysIgnoreCaseAccentsAndBlanks)
{
    const std::pair<QString, QString> cases[] = {
        {"Noël", "noel"},
        {QString::fromUtf8("Noe\xCC\x88l"), "noel"}, // decomposed
        {"  NOËL \t", "noel"},
        {"Été à Brême", "ete a breme"},
        {"Œuvre", "œuvre"},                           // a letter of its own, not an accent
        {QString::fromUtf8("a\xE2\x83\x9D"), QString::fromUtf8("a\xE2\x83\x9D")}, // U+20DD is not stripped
        {"   ", ""},
    };
    // Each key is the trimmed, lowercased name with accents removed, whether written precomposed
    // or decomposed. Inner spaces stay, the marked cases keep their character, and a blank name
    // gives an empty key.
    for (const auto& [nom, cle] : cases)
        EXPECT_EQ(cleDeDossier(nom), cle) << nom.toStdString();
}

TEST(LibraryFolders, ListingCountsProjectsAndSortsTheFrenchWay)
{
    // Three spellings of "ete" differ only in case or accent and stay separate folders. The four
    // Zoé tags, one padded with blanks, merge into one folder.
    const std::vector<ProjectEntry> projets {
        projet("1", {"_dossier:Zoé"}, "2024-03-01"),
        projet("2", {"_dossier:Été"}, "2024-01-01"),
        projet("3", {"_dossier:été"}, ""),
        projet("4", {"_dossier:Ete"}),
        projet("5", {"_dossier:Zoé"}, "2024-05-01"),
        projet("6", {"_dossier:Zoé"}, "2024-04-01"),
        projet("7", {"mariage"}),
        projet("8", {"_dossier: Zoé "}, ""),
    };
    const auto dossiers = listerDossiers(projets);
    // The expected order is not a raw code-point order, which would put Zoé before both accented
    // names. It puts Ete, été and Été together ahead of Zoé.
    EXPECT_EQ(noms(dossiers), QStringList({"Ete", "été", "Été", "Zoé"}));
    // Zoé counts 4 projects, and its last use is the latest date among them, 2024-05-01. Project
    // 8's empty date does not replace it.
    EXPECT_EQ(dossiers[3], (DossierBibliotheque {"Zoé", 4, "2024-05-01"}));
    // été's only project has an empty date, so the folder reports no last use.
    EXPECT_EQ(dossiers[1], (DossierBibliotheque {"été", 1, std::nullopt}));

    // Filtering compares keys, so " ETE" matches all three spellings and the partial text "zo"
    // finds Zoé. A blank filter keeps all four folders, and an unmatched one keeps none.
    EXPECT_EQ(noms(filtrerDossiers(dossiers, " ETE")), QStringList({"Ete", "été", "Été"}));
    EXPECT_EQ(noms(filtrerDossiers(dossiers, "zo")), QStringList({"Zoé"}));
    EXPECT_EQ(filtrerDossiers(dossiers, "  ").size(), 4u);
    EXPECT_TRUE(filtrerDossiers(dossiers, "x").empty());

    // Lookup by key returns the folder's own spelling. A blank name gives nullopt, as does
    // "Mariage", since project 7 carries a plain tag and not a folder tag.
    EXPECT_EQ(trouverDossier(projets, "ZOE"), "Zoé");
    EXPECT_EQ(trouverDossier(projets, "  "), std::nullopt);
    EXPECT_EQ(trouverDossier(projets, "Mariage"), std::nullopt);
    QStringList ids;
    // Membership also goes by key, so the padded " Zoé" finds projects 1, 5, 6 and 8 in library
    // order.
    for (const auto& p : projetsDuDossier(projets, " Zoé"))
        ids.append(p.id);
    EXPECT_EQ(ids, QStringList({"1", "5", "6", "8"}));
}

TEST(LibraryFolders, TheMostRecentlyUsedAreShownByName)
{
    // 25 folders: d00 used last, d24 first; d03 and d04 never.
    std::vector<DossierBibliotheque> dossiers;
    // Zero-padded names make name order match index order. Dates fall as i rises, from 2024-01-31
    // for d00 to 2024-01-07 for d24.
    for (int i = 0; i < 25; ++i) {
        const QString nom = QString("d%1").arg(i, 2, 10, QChar('0'));
        std::optional<QString> usage;
        if (i != 3 && i != 4)
            usage = QString("2024-01-%1").arg(31 - i, 2, 10, QChar('0'));
        dossiers.push_back({nom, 1, usage});
    }
    // Reversing hands the folders over oldest first, so the split cannot lean on input order.
    std::reverse(dossiers.begin(), dossiers.end());
    // With a limit of 20, the 20 most recent dated folders are shown, which are d00 to d21 without
    // d03 and d04, sorted by name. The two undated folders and the three oldest are hidden.
    const auto parts = repartirDossiersRecents(dossiers, 20);
    QStringList attendu;
    for (int i = 0; i < 25; ++i)
        if (i != 3 && i != 4 && attendu.size() < 20)
            attendu.append(QString("d%1").arg(i, 2, 10, QChar('0')));
    attendu.sort();
    EXPECT_EQ(noms(parts.visibles), attendu);
    EXPECT_EQ(noms(parts.masques), QStringList({"d03", "d04", "d22", "d23", "d24"}));

    // Equal use: by name.
    const auto egaux = repartirDossiersRecents({{"b", 1, "x"}, {"c", 1, std::nullopt}, {"a", 1, "x"}}, 1);
    EXPECT_EQ(noms(egaux.visibles), QStringList({"a"}));
    EXPECT_EQ(noms(egaux.masques), QStringList({"b", "c"}));
    // A negative limit shows nothing rather than failing.
    EXPECT_TRUE(repartirDossiersRecents(dossiers, -3).visibles.empty());
}

TEST(FolderFiling, WritesOnlyTheProjectsWhoseTagsChange)
{
    Ecrivain e;
    e.projets = {
        projet("a1", {"x", "_dossier:A"}),
        projet("a2", {"_dossier: A"}),
        projet("b1", {"_dossier:B", "y"}),
        projet("n", {"_dossier:  ", "_dossier:Noël"}),
        projet("libre", {"z"}),
    };
    const auto ecrire = e.fonction();

    // Already there: nothing written.
    EXPECT_FALSE(resultat(rangerProjet(ecrire, e.projets[2], "B")));
    EXPECT_FALSE(resultat(sortirDuDossier(ecrire, e.projets[4])));
    EXPECT_TRUE(e.ecrits.isEmpty());

    // The name is trimmed and a folder tag is appended after "z". The call reports true because
    // something was written.
    EXPECT_TRUE(resultat(rangerProjet(ecrire, e.projets[4], " Noël ")));
    EXPECT_EQ(e.tagsDe("libre"), QStringList({"z", "_dossier:Noël"}));

    // A onto B merges the two folders.
    EXPECT_EQ(resultat(renommerDossier(ecrire, e.projets, "A", "B")), 2);
    EXPECT_EQ(e.tagsDe("a1"), QStringList({"x", "_dossier:B"}));
    EXPECT_EQ(noms(listerDossiers(e.projets)), QStringList({"B", "Noël"}));
    EXPECT_EQ(listerDossiers(e.projets)[0].nombre, 3);

    // Deleting a folder takes its projects out; they stay in the library.
    e.ecrits.clear();
    EXPECT_EQ(resultat(supprimerDossier(ecrire, e.projets, "Noël")), 2);
    // Deletion writes "n" and then "libre", in library order. "n" is left with no tags, because
    // its blank folder tag goes too.
    EXPECT_EQ(e.ecrits, QStringList({"n", "libre"}));
    EXPECT_EQ(e.tagsDe("n"), QStringList());
    EXPECT_EQ(e.tagsDe("libre"), QStringList({"z"}));
    // Deleting a folder never removes projects from the library.
    EXPECT_EQ(e.projets.size(), 5u);

    // Leaving a folder drops only the folder tag and keeps "y".
    EXPECT_TRUE(resultat(sortirDuDossier(ecrire, e.projets[2])));
    EXPECT_EQ(e.tagsDe("b1"), QStringList({"y"}));

    // A blank new name does not throw at the call. It comes back as a failed future, seen when
    // result() is read.
    auto vide = renommerDossier(ecrire, e.projets, "B", "  ");
    EXPECT_THROW(vide.result(), DossierSansNomErreur);
}

TEST(FolderFiling, AFailedWriteStopsTheSeriesAndKeepsWhatWasWritten)
{
    Ecrivain e;
    e.projets = {projet("1", {"_dossier:A"}), projet("2", {"_dossier:A"}), projet("3", {"_dossier:A"})};
    int appels = 0;
    // Fails the second write with a finished future holding an exception, and forwards every other
    // write to the Ecrivain's writer.
    const EcrivainEtiquettes ecrire = [&](const QString& id, const QStringList& tags) {
        if (++appels == 2) {
            QPromise<void> p;
            p.start();
            p.setException(std::make_exception_ptr(std::runtime_error("disque plein")));
            p.finish();
            return p.future();
        }
        return e.fonction()(id, tags);
    };
    // Project 1 is written and project 2's write fails. The call count of 2 shows project 3 was
    // never attempted: writes run one after another, stop at the first error, and keep what
    // earlier writes did.
    auto future = renommerDossier(ecrire, e.projets, "A", "B");
    EXPECT_THROW(future.result(), std::runtime_error);
    EXPECT_EQ(appels, 2);
    EXPECT_EQ(e.tagsDe("1"), QStringList({"_dossier:B"}));
    EXPECT_EQ(e.tagsDe("3"), QStringList({"_dossier:A"}));
}

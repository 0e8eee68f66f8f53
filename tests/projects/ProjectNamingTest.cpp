/*
 * Checks the helpers that turn project names and paths into file names and back. They sanitise a
 * name into a file stem, find a free name or path with a numeric suffix, and read a project name
 * from a path. They also recognise project extensions, normalise paths into comparison keys, and
 * tell absolute paths from relative ones. It further checks reading and writing the sent-events
 * column, where text that fails to parse is logged once and treated as absent.
 */
#include "projects/ProjectEntry.h"
#include "projects/ProjectNaming.h"
#include "StoreTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

TEST(ProjectNaming, NamesBecomeFileStems)
{
    const std::pair<QString, QString> cases[] = {
        {"", "projet"},
        {"   ", "projet"},
        {"a/b:c", "a_b_c"},
        {"  a \t  b  ", "a b"},
        {"<>:\"/\\|?*", "_________"},
        {"ligne\nsuivante", "ligne suivante"},
        {"Mariage Léa & Tom", "Mariage Léa & Tom"},
    };
    // Each forbidden file character becomes one underscore. Runs of blanks and line breaks
    // collapse into single spaces and the result is trimmed, and a blank name falls back to
    // "projet".
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(assainirNom(name), stem) << name.toStdString();
}

TEST(ProjectNaming, UniqueNamesCountFromTwo)
{
    QSet<QString> taken;
    const auto isTaken = [&](const QString& n) { return taken.contains(n); };
    // The first free candidate wins: the bare stem, then -2, then -3. There is never a -1.
    EXPECT_EQ(nomUnique("a_b_c", isTaken), "a_b_c.vlmo");
    taken.insert("a_b_c.vlmo");
    EXPECT_EQ(nomUnique("a_b_c", isTaken), "a_b_c-2.vlmo");
    taken.insert("a_b_c-2.vlmo");
    EXPECT_EQ(nomUnique("a_b_c", isTaken), "a_b_c-3.vlmo");
}

TEST(ProjectNaming, FreePathsKeepTheFilesOwnExtension)
{
    struct Case
    {
        QString name;
        QSet<QString> existing;
        QString expected;
    };
    const Case cases[] = {
        {"p.vlmo", {}, "/t/p.vlmo"},
        {"p.vlmo", {"/t/p.vlmo"}, "/t/p-2.vlmo"},
        {"p.vlmdoc", {"/t/p.vlmdoc", "/t/p-2.vlmdoc"}, "/t/p-3.vlmdoc"},
        {"a.b.png", {"/t/a.b.png"}, "/t/a.b-2.png"},
        {"sans", {"/t/sans"}, "/t/sans-2"},
    };
    // The suffix goes before the last extension only, so "a.b.png" becomes "a.b-2.png". A name
    // without an extension takes the suffix at its end.
    for (const Case& c : cases)
        EXPECT_EQ(cheminLibre("/t", c.name, [&](const QString& p) { return c.existing.contains(p); }), c.expected)
            << c.name.toStdString();
}

TEST(ProjectNaming, ProjectNamesFromPaths)
{
    const std::pair<QString, QString> cases[] = {
        {"C:\\Users\\moi\\Mon projet.VLMO", "Mon projet"},
        {"/a/b/Fête.vlmdoc", "Fête"},
        {"/a/b/notes.txt", "notes.txt"},
        {"/a/b/.vlmo", "Sans titre"},
        {"", "Sans titre"},
        {"mixte/dossier\\x.vlmo", "x"},
    };
    // Both separators are accepted, even mixed. Project extensions are dropped whatever their
    // case, other extensions stay, and an empty stem or empty path gives "Sans titre".
    for (const auto& [path, name] : cases)
        EXPECT_EQ(nomDepuisChemin(path), name) << path.toStdString();
    EXPECT_TRUE(estNomFichierProjet("A.VLMO"));
    EXPECT_TRUE(estNomFichierProjet("b.VlmDoc"));
    // Only the final extension counts, so a suffix after it disqualifies the file.
    EXPECT_FALSE(estNomFichierProjet("c.vlmo.tmp"));
}

TEST(ProjectNaming, PathsCompareByKey)
{
    // Keys use forward slashes and lowercase, collapse repeated separators and drop the trailing
    // one.
    EXPECT_EQ(pathKey("C:\\\\Users//Moi\\Projets\\"), "c:/users/moi/projets");
    struct Case
    {
        QString path;
        QString folder;
        bool inside;
    };
    const Case cases[] = {
        {"C:\\Docs\\Vellumo\\projects\\a.vlmo", "c:/docs/vellumo/projects", true},
        {"/docs/projects", "/docs/projects/", true},
        {"/docs/projects-old/a.vlmo", "/docs/projects", false},
        {"/docs/projects/sub/a.vlmo", "/docs/projects", true},
        {"/docs/a.vlmo", "/docs/projects", false},
    };
    // Containment compares whole path segments by key. The folder itself counts as inside, while a
    // sibling sharing a prefix, such as projects-old, does not.
    for (const Case& c : cases)
        EXPECT_EQ(estDansDossier(c.path, c.folder), c.inside) << c.path.toStdString();
}

TEST(ProjectNaming, AbsolutePaths)
{
    const std::pair<QString, bool> cases[] = {
        {"D:\\Projets", true},
        {"d:/Projets", true},
        {"\\\\serveur\\partage", true},
        {"//serveur/partage", true},
        {"/home/moi/projets", true},
        {"Documents\\Vellumo\\projects", false},
        {"Projets", false},
        {"", false},
        {"C:", false},
        {"\\\\\\x", false},
        {"\\dossier", false},
    };
    // A drive letter followed by a separator, a double leading separator and a leading forward
    // slash are absolute. A bare drive, three leading backslashes, a single leading backslash and
    // relative paths are not.
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(estCheminAbsolu(path), absolute) << path.toStdString();
}

TEST(ProjectEntryColumns, SentEventsColumnReadsOnlyValidEntries)
{
    LogCapture log;
    using Events = std::vector<EvenementEnvoye>;
    const std::pair<std::optional<QString>, std::optional<Events>> cases[] = {
        {std::nullopt, std::nullopt},
        {QString(""), std::nullopt},
        {QString("{\"id\":\"e1\",\"nom\":\"A\"}"), std::nullopt},
        {QString("[1, {\"id\": 2, \"nom\": \"x\"}, {\"id\": \"e1\"}]"), std::nullopt},
        {QString("[{\"id\":\"e1\",\"nom\":\"A\"}, null, {\"id\":\"e2\",\"nom\":\"B\",\"extra\":1}]"),
            Events{{"e1", "A"}, {"e2", "B"}}},
    };
    // Only an array is read: an object gives nullopt, and so does the array holding a number, a
    // numeric id and an item without nom. Null items and extra keys are skipped. None of these
    // valid JSON texts is logged.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(lireColonneEvenements(text), expected) << text.value_or("(null)").toStdString();
    EXPECT_EQ(log.count("colonne evenements_envoyes illisible"), 0);

    // Only text that fails to parse logs the warning, once, with its prefix.
    EXPECT_EQ(lireColonneEvenements(QString("[{\"id\":")), std::nullopt);
    EXPECT_EQ(log.count("[Vellumo:ProjectService] colonne evenements_envoyes illisible, ignorée"), 1);

    // An empty array and a null pointer both give no column value. Otherwise the array is written
    // as compact JSON.
    const Json empty = Json::array();
    EXPECT_EQ(colonneEvenements(&empty), std::nullopt);
    EXPECT_EQ(colonneEvenements(nullptr), std::nullopt);
    const Json one = Json::array({Json{{"id", "e1"}, {"nom", "Mariage"}}});
    EXPECT_EQ(colonneEvenements(&one), QString(R"([{"id":"e1","nom":"Mariage"}])"));
}

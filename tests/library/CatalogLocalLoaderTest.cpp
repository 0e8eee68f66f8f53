/*
 * Checks the local catalogue loader against a fake catalogue written into the mirror folder. The
 * tests cover when a load does a full reload or reports unchanged, and which pieces count as
 * downloaded. They also cover how cached images and generated thumbnails are purged after a weight
 * change or a republication, what the disk prune removes, how stored paths are checked again
 * before use, and the one-time move of the old mirror. The fixture starts with one collection of
 * three pieces. writeMirror copies the index and the collection files into the mirror, and load()
 * unwraps loadLocalCatalog's result for comparison with LocalLoadResult values.
 */
#include "LibraryTestSupport.h"

#include "library/CatalogStorageKeys.h"
#include "library/LibraryFolders.h"
#include "library/MirrorFiles.h"
#include "platform/PlatformPaths.h"

#include <QDir>
#include <QFileInfo>

using namespace vellumo;
using namespace vellumo::test;

namespace {

class CatalogLocalLoaderTest : public LibraryTest
{
protected:
    CatalogLocalLoaderTest()
    {
        // The three pieces cover an image piece, an ornament, and a piece generated from a JSON
        // description rather than fetched as a file.
        FakeCatalogue::Collection boheme = FakeCatalogue::collection(QStringLiteral("boheme"),
            {FakeCatalogue::piece(QStringLiteral("boheme_fond_1"), QStringLiteral("fond"), true, Qt::red, true),
                FakeCatalogue::piece(QStringLiteral("boheme_orn_2"), QStringLiteral("ornement"), false),
                FakeCatalogue::generatedPiece(QStringLiteral("boheme_rayures"),
                    Json::parse(R"({"type":"rayures","from":"#fff","to":"#000"})"))});
        // publie_le gives the collection the publication stamp that the republication test
        // changes.
        boheme.collection["publie_le"] = "2024-01-01";
        catalogue.addCollection(boheme);
    }

    // Writes the catalogue's index and collection files into the mirror.
    void writeMirror()
    {
        // Only the boheme and nuit collections are written; any other collection the catalogue
        // lists has no file in the mirror.
        scratch.writeFile(mirror(QStringLiteral("catalog.json")), catalogue.indexText());
        for (const QString& slug : {QStringLiteral("boheme"), QStringLiteral("nuit")})
            if (const auto* c = catalogue.find(slug))
                scratch.writeFile(mirror(c->chemin), catalogue.collectionText(*c));
    }

    // force asks for a full reload even when nothing seems to have changed.
    LocalLoadResult load(bool force = false) { return valueOf(context.loadLocalCatalog(force)); }

    LibraryElement element(const QString& id) { return *valueOf(elements.getElement(id)); }
};

// The result of a full load, with the number of collections and pieces it read.
LocalLoadResult loaded(int collections, int pieces)
{
    return {QStringLiteral("loaded"), collections, pieces};
}

// The result of a load that found nothing to do; it carries no counts.
const LocalLoadResult UNCHANGED{QStringLiteral("unchanged"), std::nullopt, std::nullopt};

} // namespace

TEST_F(CatalogLocalLoaderTest, AFullLoadRunsOnlyWhenSomethingAsksForIt)
{
    // With no index in the mirror, the result is empty.
    EXPECT_EQ(load(), LocalLoadResult{QStringLiteral("empty")});
    writeMirror();
    EXPECT_EQ(load(), loaded(1, 3));
    // A full load stores the parse version. The next plain load reports unchanged, while force
    // reloads anyway.
    EXPECT_EQ(storedItem(storage, KEY_PARSE_VERSION), QStringLiteral("23"));
    EXPECT_EQ(load(), UNCHANGED);
    EXPECT_EQ(load(true), loaded(1, 3));

    // A stored parse version older than the current one (22 against 23) triggers a full reload
    // without force.
    storeItem(storage, KEY_PARSE_VERSION, QStringLiteral("22"));
    EXPECT_EQ(load(), loaded(1, 3));

    LogCapture log;
    // The elements table is emptied while the cache stays, so the next plain load notices the gap,
    // reloads fully and logs it once.
    onLibrary([](Database& db) { db.exec(QStringLiteral("DELETE FROM elements")); });
    EXPECT_EQ(load(), loaded(1, 3));
    EXPECT_EQ(log.count(QStringLiteral("[catalogLocalLoader] cache présent mais base vide → rechargement complet")), 1);

    // A collection file that is missing or broken is left out, the rest loads.
    FakeCatalogue::Collection nuit = FakeCatalogue::collection(QStringLiteral("nuit"), {FakeCatalogue::piece(QStringLiteral("nuit_1"))});
    catalogue.addCollection(nuit);
    catalogue.addCollection(FakeCatalogue::collection(QStringLiteral("absente"), {}));
    writeMirror();
    scratch.writeFile(mirror(nuit.chemin), "{broken");
    // Three collections are counted but only boheme's 3 pieces load: nuit's file is broken and
    // absente's file was never written, and each problem is logged once.
    EXPECT_EQ(load(true), loaded(3, 3));
    EXPECT_EQ(log.count(QStringLiteral("[catalogLocalLoader] collection illisible, ignoree")), 1);
    EXPECT_EQ(log.count(QStringLiteral("[catalogLocalLoader] collection invalide, ignoree")), 1);

    scratch.writeFile(mirror(QStringLiteral("catalog.json")), R"({"schema_version":"2.0"})");
    // An unsupported schema version makes the load fail, and the failure message names the cause.
    EXPECT_NE(failureOf(context.loadLocalCatalog(true)).find("schema_version non supportée"), std::string::npos);
}

TEST_F(CatalogLocalLoaderTest, PiecesWhoseFileIsInTheMirrorAreDownloaded)
{
    writeMirror();
    // Only the ornament's image is in the mirror, so it is the only fetched piece that counts as
    // downloaded.
    scratch.writeFile(mirror(QStringLiteral("collections/boheme/boheme_orn_2.png")), FakeCatalogue::png(10, 10, Qt::red));
    load();
    EXPECT_FALSE(element(QStringLiteral("boheme_fond_1")).is_downloaded);
    EXPECT_TRUE(element(QStringLiteral("boheme_orn_2")).is_downloaded);
    EXPECT_TRUE(element(QStringLiteral("boheme_rayures")).is_downloaded); // nothing to download
}

TEST_F(CatalogLocalLoaderTest, APieceWhoseWeightChangedLosesItsCachedImages)
{
    writeMirror();
    const QString image = mirror(QStringLiteral("collections/boheme/boheme_fond_1.png"));
    const QString remoteThumb = mirror(QStringLiteral("collections/boheme/boheme_fond_1_thumb.png"));
    const QString generated = mirror(QStringLiteral("thumbnails/boheme_orn_2.png"));
    const QString ornamentImage = mirror(QStringLiteral("collections/boheme/boheme_orn_2.png"));
    for (const QString& path : {image, remoteThumb, generated, ornamentImage})
        scratch.writeFile(path, FakeCatalogue::png(10, 10, Qt::red));
    load();
    ASSERT_TRUE(element(QStringLiteral("boheme_fond_1")).is_downloaded);
    // The ornament was downloaded when it weighed 1 byte less.
    const qint64 ornamentSize = *element(QStringLiteral("boheme_orn_2")).file_size;
    // Records a content key one less than the ornament's current size, so on reload its weight
    // looks changed although the catalogue kept it.
    waitDone(context.recordContentKey(QStringLiteral("boheme_orn_2"), QString::number(ornamentSize - 1)));

    // Changing the fond's catalogue weight gives the second piece counted in the log below.
    catalogue.find(QStringLiteral("boheme"))->pieces[0].fields["poids"] = 99;
    writeMirror();
    LogCapture log;
    load(true);
    EXPECT_FALSE(exists(image));
    EXPECT_FALSE(exists(remoteThumb));
    EXPECT_FALSE(exists(ornamentImage));
    EXPECT_FALSE(hasGeneratedThumbnail(*files, generated));
    EXPECT_FALSE(element(QStringLiteral("boheme_fond_1")).is_downloaded);
    EXPECT_FALSE(element(QStringLiteral("boheme_orn_2")).is_downloaded);
    EXPECT_EQ(log.count(QStringLiteral("[catalogLocalLoader] 2 pièce(s) au contenu modifié (poids) → cache image purgé")), 1);
    // The ornament's stale content key is dropped from the catalog.contentKeys setting along with
    // its images.
    EXPECT_FALSE(setting(QStringLiteral("catalog.contentKeys"))->contains(QStringLiteral("boheme_orn_2")));

    // Once refetched at its new weight, it stays.
    scratch.writeFile(image, FakeCatalogue::png(10, 10, Qt::red));
    load(true);
    EXPECT_TRUE(element(QStringLiteral("boheme_fond_1")).is_downloaded);
}

TEST_F(CatalogLocalLoaderTest, ARepublishedCollectionLosesItsGeneratedThumbnails)
{
    writeMirror();
    const QString generated = mirror(QStringLiteral("thumbnails/boheme_orn_2.png"));
    scratch.writeFile(generated, FakeCatalogue::png(10, 10, Qt::red));
    load();
    // A forced reload with the same publie_le stamp keeps the generated thumbnail.
    load(true);
    EXPECT_TRUE(hasGeneratedThumbnail(*files, generated)); // same stamp

    catalogue.find(QStringLiteral("boheme"))->collection["publie_le"] = "2024-06-01";
    writeMirror();
    LogCapture log;
    load(true);
    EXPECT_FALSE(hasGeneratedThumbnail(*files, generated));
    EXPECT_EQ(log.count(QStringLiteral(
                  "[catalogLocalLoader] 1 collection(s) republiée(s) → 1 miniature(s) locale(s) régénérée(s)")),
        1);
    // The in-memory collection metadata takes the new stamp.
    EXPECT_EQ(context.memory().metas.inMemory()->value(QStringLiteral("boheme")).publie_le, QStringLiteral("2024-06-01"));
}

TEST_F(CatalogLocalLoaderTest, ThePruneRemovesWhatTheCatalogueNoLongerNamesAndNothingElse)
{
    // A collection whose file is not in a folder named after its slug.
    FakeCatalogue::Collection v2 = FakeCatalogue::collection(QStringLiteral("nuit"), {FakeCatalogue::piece(QStringLiteral("nuit_1"))});
    // Pointing nuit at nuit-v2 shows that the prune goes by the paths the catalogue names, not by
    // folder names.
    v2.chemin = QStringLiteral("collections/nuit-v2/collection.json");
    catalogue.addCollection(v2);
    writeMirror();
    // Root files besides the index, such as vocabulaire.json and vitrine.json, and every file a
    // listed collection or piece names, must survive.
    const QStringList kept = {
        QStringLiteral("catalog.json"), QStringLiteral("vocabulaire.json"), QStringLiteral("vitrine.json"),
        QStringLiteral("thumbnails/boheme_orn_2.png"), QStringLiteral("collections/boheme/collection.json"),
        QStringLiteral("collections/boheme/boheme_fond_1.png"), QStringLiteral("collections/boheme/boheme_fond_1_thumb.png"),
        QStringLiteral("collections/nuit-v2/collection.json"), QStringLiteral("collections/nuit-v2/nuit_1.png"),
    };
    // A folder that no collection uses goes whole, subfolder included; inside a used folder, only
    // the files nothing names go.
    const QStringList removed = {
        QStringLiteral("collections/ancienne/a.png"), QStringLiteral("collections/ancienne/sous/b.png"),
        QStringLiteral("collections/boheme/retiree.png"), QStringLiteral("collections/nuit-v2/old.json"),
    };
    // Files that writeMirror already wrote keep their contents; the others are created with a
    // single byte.
    for (const QString& path : kept + removed)
        if (!exists(mirror(path)))
            scratch.writeFile(mirror(path), "x");

    LogCapture log;
    load();
    for (const QString& path : kept)
        EXPECT_TRUE(exists(mirror(path))) << path.toStdString();
    for (const QString& path : removed)
        EXPECT_FALSE(exists(mirror(path))) << path.toStdString();
    // The ancienne folder counts as the one collection, and retiree.png and old.json as the two
    // files.
    EXPECT_EQ(log.count(QStringLiteral("[catalogLocalLoader] prune disque : 1 collection(s) + 2 fichier(s) obsolètes retirés")), 1);
}

TEST_F(CatalogLocalLoaderTest, StoredPathsAreCheckedAgainWhenUsed)
{
    LibraryElement piece;
    piece.source = QStringLiteral("catalog");
    const struct
    {
        const char* path;
        bool usable;
    } cases[] = {
        {"collections/boheme/a.png", true}, {"collections/../../../.bashrc", false}, {"/etc/passwd", false},
        {"collections\\boheme\\a.png", false}, {"", false}, {"C:/x.png", false},
    };
    // Parent-directory steps, an absolute path, backslashes, an empty path and a drive letter are
    // each refused.
    for (const auto& c : cases) {
        piece.file_path = QString::fromUtf8(c.path);
        EXPECT_EQ(pieceLocalPath(piece).has_value(), c.usable) << c.path;
    }
    piece.file_path = QStringLiteral("collections/b/a.png");
    // A usable path is joined under the mirror folder.
    EXPECT_EQ(pieceLocalPath(piece), std::optional<QString>(mirror(QStringLiteral("collections/b/a.png"))));
}

TEST_F(CatalogLocalLoaderTest, TheOldMirrorUnderDocumentsMovesOnce)
{
    // The mirror's former place, under the user's Documents folder.
    const QString old = PlatformPaths::documents() + QStringLiteral("/Vellumo/catalogue/catalog.json");
    scratch.writeFile(old, catalogue.indexText());
    LogCapture log;
    EXPECT_EQ(load(), loaded(1, 0)); // the index moved; its collection file is not there
    EXPECT_FALSE(exists(old));
    EXPECT_TRUE(exists(mirror(QStringLiteral("catalog.json"))));
    EXPECT_EQ(log.count(QStringLiteral("[catalogue] cache deplace de Documents vers AppData")), 1);
    // The stored flag marks the move as done, which is why the second old file below stays where
    // it is.
    EXPECT_EQ(storedItem(storage, KEY_CACHE_MIGRATED), QStringLiteral("1"));

    scratch.writeFile(old, "{}");
    load();
    EXPECT_TRUE(exists(old)); // once per profile
}

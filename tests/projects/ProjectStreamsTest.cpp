/*
 * Checks that streamed project work (rewriting metadata, re-indexing into the database, reading a
 * file's id, moving across drives) gives the same result as the paths that parse the whole text,
 * and that none of it holds a large picture in memory. A shared table of StreamCase texts, each
 * tagged with how the stream should answer, is run through both paths. outcomeOf turns a result or
 * one of three exception types into an Outcome string, so the two paths compare with plain
 * equality. The fixture writes each text under projectsDir(), and the tests read back rows,
 * telemetry reports, log lines and leftover temporaries.
 */
#include "StoreTestSupport.h"
#include "support/HugeImages.h"

#include "database/Database.h"
#include "document/JsonParser.h"
#include "document/ProjectFileReader.h"
#include "projects/ProjectRewrites.h"
#include "projects/ProjectStreams.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// How the stream answers a file, beside the whole-text path.
enum class StreamAnswer {
    Same,      // streamed, the same bytes
    FallsBack, // left to the whole-text path
    Refused,   // refused by the stream with the whole path's very error
};

// One row of the shared table: a label that each test passes to SCOPED_TRACE, the full file text,
// and the answer expected of the stream.
struct StreamCase
{
    const char* what;
    std::string text;
    StreamAnswer answer;
};

// Carries a non-ASCII name, tags and a status; the "metadata last, without tags" case drops the
// tags and reorders the fields.
const std::string STREAM_META = R"("metadata":{"id":"p1","name":"Fête","created_at":"2024-01-01T00:00:00.000Z",)"
                                R"("updated_at":"2024-01-01T00:00:00.000Z","event_code":"EV","tags":["a"],"status":"draft"})";
const std::string STREAM_CANVAS = R"("canvas":{"width":1200,"height":1800,"background":"#fff"})";
const std::string STREAM_ELEMENTS = R"("elements":[{"id":"z1","type":"photo_zone","x":1.50},)"
                                    R"({"id":"t1","type":"text","text":"a\"b\\c\n\u00e9\ud83d\ude00\u0000\/é"},)"
                                    R"({"id":"z2","type":"photo_zone"},7,"x"])";
const std::string STREAM_ASSETS = R"("assets":{"images":[{"id":"i1","media_type":"image/png","data":"iVBORw0KGgo="}]})";

// `before` is spliced right after the opening brace, so a non-empty one must end with a comma;
// `after` follows the assets, so it must start with one. For example, streamProject("",
// R"(,"x":1)") ends in ...,"assets":{...},"x":1}.
std::string streamProject(const std::string& before, const std::string& after = "")
{
    return "{" + before + R"("format_version":"1.0",)" + STREAM_META + "," + STREAM_CANVAS + "," + STREAM_ELEMENTS
        + "," + STREAM_ASSETS + after + "}";
}

// A text of `bytes` mixing what a string may hold, so that chunks end
// inside escapes and multi-byte characters.
std::string mixedLongText(size_t bytes)
{
    std::string out;
    static const std::string pattern = R"(Mariage é\n\"€😀\\ \u00e7\t)";
    while (out.size() < bytes)
        out += pattern;
    return out;
}

std::vector<StreamCase> streamCases()
{
    // Puts 600 opening and 600 closing brackets inside "elements", so the array nests 601 levels
    // deep.
    std::string deep = R"({"format_version":"1.0",)" + STREAM_META + "," + STREAM_CANVAS + R"(,"elements":[)";
    deep += std::string(600, '[') + std::string(600, ']') + "]}";
    // The metadata-duplicate case finds "status" in a fresh streamProject("") and inserts two
    // "name" keys there; that offset still holds in the longer text because `after` only adds
    // bytes at the end. Duplicates inside the metadata stay Same, while duplicates elsewhere fall
    // back. "a text cut short" keeps only the first 200 bytes.
    return {
        {"an ordinary file", streamProject(""), StreamAnswer::Same},
        {"a byte-order mark", "\xEF\xBB\xBF" + streamProject(""), StreamAnswer::Same},
        {"numbers as written by others",
            streamProject(R"("n":[1.50,1e21,1E-7,-0,0.1,100,2.5e+3,12345678901234567890,-9007199254740993,1e-400,5e-324],)"),
            StreamAnswer::Same},
        {"blanks of every kind", "\t\r\n " + streamProject(R"( "x" :	{ } , "y":[ ] ,)") + " \r\n", StreamAnswer::Same},
        {"metadata last, without tags",
            R"({"format_version":"1.0",)" + STREAM_CANVAS + "," + STREAM_ELEMENTS
                + R"(,"folders":null,"metadata":{"name":"","id":"p1","created_at":"t","updated_at":"t","extra":{"k":[1,{"a":null}]}}})",
            StreamAnswer::Same},
        {"a duplicate key in the metadata", streamProject("", R"(,"x":{"metadata":{"id":"same"}})")
                .replace(streamProject("").find(R"("status")"), 0, R"("name":"Avant","name":"Après",)"),
            StreamAnswer::Same},
        {"a long text across chunks",
            streamProject(R"("long":")" + mixedLongText(1'500'000) + R"(",)"), StreamAnswer::Same},
        {"a duplicate key in an element", streamProject(R"("e":{"k":1,"j":2,"k":3},)"), StreamAnswer::FallsBack},
        {"a duplicate top-level key", streamProject("", R"(,"canvas":{"width":1,"height":2})"), StreamAnswer::FallsBack},
        {"invalid UTF-8", streamProject("\"bad\":\"na\xFFme\","), StreamAnswer::FallsBack},
        {"a lone surrogate", streamProject(R"("half":"\ud800x",)"), StreamAnswer::FallsBack},
        {"a number beyond a double", streamProject(R"("big":1e400,)"), StreamAnswer::FallsBack},
        {"nesting deeper than the reader takes", deep, StreamAnswer::FallsBack},
        {"an array at the top", "[" + streamProject("") + "]", StreamAnswer::FallsBack},
        {"trailing garbage", streamProject("") + " x", StreamAnswer::FallsBack},
        {"a text cut short", streamProject("").substr(0, 200), StreamAnswer::FallsBack},
        {"no name in the metadata",
            R"({"format_version":"1.0","metadata":{"id":"p1"},)" + STREAM_CANVAS + "," + STREAM_ELEMENTS + "}",
            StreamAnswer::Refused},
        {"a height that is a text",
            R"({"format_version":"1.0",)" + STREAM_META + R"(,"canvas":{"width":1,"height":"2"},"elements":[]})",
            StreamAnswer::Refused},
        {"elements that are no list",
            R"({"format_version":"1.0",)" + STREAM_META + "," + STREAM_CANVAS + R"(,"elements":{}})",
            StreamAnswer::Refused},
        {"an empty format version",
            R"({"format_version":"",)" + STREAM_META + "," + STREAM_CANVAS + R"(,"elements":[]})",
            StreamAnswer::Refused},
        {"folders that are a text", streamProject(R"("folders":"x",)"), StreamAnswer::Refused},
    };
}

// An empty error means success; on failure the text stays empty.
struct Outcome
{
    std::string text;  // when it succeeded
    std::string error; // else the exception's type and message
};

// Only these three exception types are caught, so any other one escapes and fails the test.
// FluxNonReproductible collapses to "falls back" without its message. The other two keep what(),
// under prefixes that keep an "invalid" error from ever equalling a "not JSON" one.
template <class Work>
Outcome outcomeOf(const Work& work)
{
    try {
        return {work(), {}};
    } catch (const FluxNonReproductible&) {
        return {{}, "falls back"};
    } catch (const FichierProjetInvalideErreur& e) {
        return {{}, std::string("invalid: ") + e.what()};
    } catch (const JsonParseError& e) {
        return {{}, std::string("not JSON: ") + e.what()};
    }
}

// The reference result every streamed outcome is compared against.
Outcome wholeRewrite(const std::string& text, const RetoucheMetadonnees& retouche)
{
    return outcomeOf([&] { return reecrireDocument(text, retouche); });
}

// Three metadata changes whose values carry quotes, accented letters, a null and a nested array.
// The first, the rename, is the one the store test uses on its own.
std::vector<std::pair<const char*, RetoucheMetadonnees>> streamRetouches()
{
    return {
        {"rename", retoucheNom(QStringLiteral("Renommé \"ici\""), QStringLiteral("2025-06-01T10:00:00.000Z"))},
        {"status", retoucheStatut(ProjectStatus::Published,
                       Json{{"publishedAt", "2025-06-01T10:00:00.000Z"}, {"lastPublishedEventId", nullptr},
                           {"evenementsEnvoyes", Json::array({Json{{"id", "e1"}, {"nom", "Salon"}}})}})},
        {"tags", retoucheEtiquettes({QStringLiteral("b"), QStringLiteral("ç")})},
    };
}

// A project file whose picture weighs `base64Bytes` of text.
std::string projectWithPicture(const std::string& id, size_t base64Bytes)
{
    // Base64 text from a fixed-seed linear congruential generator, so every run builds the same
    // bytes.
    std::string data;
    data.reserve(base64Bytes);
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    quint32 seed = 12345;
    // Rounds the length down to a multiple of four, with no padding: 10 requested bytes give 8.
    while (data.size() < base64Bytes / 4 * 4) {
        seed = seed * 1664525u + 1013904223u;
        // seed >> 26 keeps the top 6 bits of the 32-bit value, 0 to 63, so it always lands inside
        // the 64-letter alphabet.
        data += ALPHABET[seed >> 26];
    }
    // One photo zone and one image, which the picture test later finds again as counts of 1 and a
    // single asset.
    return R"({"format_version":"1.0","metadata":{"id":")" + id
        + R"(","name":"Panorama","created_at":"2024-01-01T00:00:00.000Z","updated_at":"2024-01-01T00:00:00.000Z","tags":[]},"canvas":{"width":3000,"height":800},)"
          R"("elements":[{"id":"z","type":"photo_zone"}],"assets":{"images":[{"id":"i","media_type":"image/jpeg","data":")"
        + data + R"("}]}})";
}

class ProjectStreamsTest : public StoreTest
{
protected:
    QString writeProject(const QString& name, const std::string& text)
    {
        // Creates the folder first, since a case may have removed it.
        QDir().mkpath(projectsDir());
        const QString path = projectsDir() + "/" + name;
        scratch.writeFile(path, QByteArray::fromStdString(text));
        return path;
    }
    // Every column of a project's row, as "name=type:value".
    QStringList rowOf(const QString& id)
    {
        QStringList out;
        for (const SqlRow& row : db().select("SELECT * FROM projects WHERE id = ?", {id}))
            for (int i = 0; i < row.size(); ++i)
                out.append(row.columns().at(i) + "=" + QString::number(int(row.at(i).type())) + ":" + row.at(i).toText());
        return out;
    }
    QStringList temporaries()
    {
        // Any file left ending in .tmp means a rewrite did not clean up after itself.
        return QDir(projectsDir()).entryList({"*.tmp"}, QDir::Files);
    }
};

} // namespace

TEST_F(ProjectStreamsTest, AStreamedRewriteWritesWhatTheWholeTextRewriteWrites)
{
    for (const StreamCase& c : streamCases()) {
        // Every case is paired with every change, since a change may touch a field that this text
        // lacks or repeats.
        for (const auto& [change, retouche] : streamRetouches()) {
            SCOPED_TRACE(std::string(c.what) + ", " + change);
            const Outcome whole = wholeRewrite(c.text, retouche);
            const Outcome streamed = outcomeOf([&] {
                // A memory-backed QIODevice, so the stream reads through the same device interface
                // it gets from a file; the emitted pieces are concatenated to compare with the
                // whole text.
                QBuffer device;
                device.setData(QByteArray::fromStdString(c.text));
                device.open(QIODevice::ReadOnly);
                std::string out;
                reecrireEnFlux(device, retouche, [&](std::string_view piece) { out.append(piece); });
                return out;
            });
            switch (c.answer) {
            case StreamAnswer::Same:
                ASSERT_TRUE(whole.error.empty()) << whole.error;
                EXPECT_TRUE(streamed.text == whole.text) << streamed.error;
                break;
            // The whole-text result is not checked here, since such texts may succeed or fail
            // there.
            case StreamAnswer::FallsBack:
                EXPECT_EQ(streamed.error, "falls back");
                break;
            case StreamAnswer::Refused:
                // The prefix ensures it is a validation refusal and not a JSON parse error that
                // happens to match.
                EXPECT_EQ(streamed.error.substr(0, 9), "invalid: ");
                EXPECT_EQ(streamed.error, whole.error);
                break;
            }
        }
    }
}

TEST_F(ProjectStreamsTest, TheStoreRewritesEveryFileAsTheWholeTextRewriteDoes)
{
    const RetoucheMetadonnees rename = streamRetouches().front().second;
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.what);
        const QString path = writeProject("Cas.vlmo", c.text);
        const Outcome whole = wholeRewrite(c.text, rename);
        const Outcome stored = outcomeOf([&] {
            store.reecrireFichier(path, rename);
            return contentOf(path).toStdString();
        });
        // Fall-back cases land here too, because the store must still produce the whole-text bytes
        // when the stream gives up.
        if (whole.error.empty()) {
            EXPECT_TRUE(stored.text == whole.text) << stored.error;
        } else {
            // Refused with the same words, the file as it was.
            EXPECT_EQ(stored.error, whole.error);
            EXPECT_TRUE(contentOf(path).toStdString() == c.text);
        }
        // No temporary remains, whether the rewrite succeeded or was refused.
        EXPECT_EQ(temporaries(), QStringList());
    }

    // Written in place where the temporary is refused: the same bytes, from
    // the whole text, since a file cannot be read while it is written.
    const std::string text = streamCases().front().text;
    const QString path = writeProject("EnPlace.vlmo", text);
    // Only writes to a .tmp path fail, so the store has to fall back to writing the target itself.
    files->fault = [](FileOp op, const QString& p, const QString&) {
        if (op == FileOp::Write && p.endsWith(".tmp"))
            throw ServiceError::forbiddenPath(p);
    };
    store.reecrireFichier(path, rename);
    EXPECT_TRUE(contentOf(path).toStdString() == wholeRewrite(text, rename).text);
    EXPECT_EQ(telemetry.reports, QStringList({"save/E_TMP_HORS_PORTEE"}));
}

TEST_F(ProjectStreamsTest, ReindexingWritesTheRowsAndReportsTheFailuresOfTheWholeFileReader)
{
    std::vector<StreamCase> cases = streamCases();
    // "elements" and "canvas.width" each appear twice, and so do the element types; the reader's
    // rows decide which value wins.
    cases.push_back({"duplicates kept last",
        R"({"format_version":"1.0","elements":[1],)" + STREAM_META + "," + STREAM_CANVAS
            + R"(,"elements":[{"type":"text","type":"photo_zone"},{"type":"photo_zone","type":"text"},{"type":"photo_zone"}],)"
              R"("canvas":{"width":1.50,"height":1e3,"width":640}})",
        StreamAnswer::Same});
    cases.push_back({"a newer format", R"({"format_version":"2.0",)" + STREAM_META + "," + STREAM_CANVAS + R"(,"elements":[]})",
        StreamAnswer::Refused});
    cases.push_back({"published, with sent events",
        R"({"format_version":"1.0","metadata":{"id":"p1","name":"N","created_at":"c","updated_at":"u","status":"published","lastPublishedAt":"t",)"
        R"("content_type":"video","evenementsEnvoyes":[{"id":"e","nom":"E"}],"tags":["x","y"]},)"
            + STREAM_CANVAS + R"(,"elements":[]})",
        StreamAnswer::Same});
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the tables and the folder so each re-index sees exactly this one file.
        db().exec("DELETE FROM projects");
        db().exec("DELETE FROM recent_files");
        QDir(projectsDir()).removeRecursively();
        const QString path = writeProject("Cas.vlmo", c.text);
        telemetry.reports.clear();
        LogCapture log;

        const int added = store.reindexer(db(), parse);

        std::optional<ProjectFile> whole;
        std::string error;
        try {
            // The whole-file reader is the reference: if it throws, the re-index must skip the
            // file, and its message must appear in the log.
            whole = lireFichierProjet(c.text);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!whole) {
            EXPECT_EQ(added, 0);
            EXPECT_EQ(telemetry.reports, QStringList({"load/E_CORRUPT"}));
            EXPECT_EQ(log.count("[Vellumo:ProjectService] Ré-index ignoré (fichier illisible): Cas.vlmo "
                          + QString::fromStdString(error)),
                1);
            continue;
        }
        ASSERT_EQ(added, 1);
        EXPECT_TRUE(telemetry.reports.isEmpty());
        const QString id = QString::fromStdString(jsonStringOr(whole->metadata, "id", ""));
        const QStringList streamed = rowOf(id);
        // Indexes the same file from the parsed whole text; the rows must match the streamed ones
        // column by column.
        db().exec("DELETE FROM projects");
        store.indexerProjet(db(), *whole, path);
        EXPECT_EQ(streamed, rowOf(id));
        // The recent-files entry takes the project's updated_at as its opening time.
        EXPECT_EQ(db().selectValue("SELECT opened_at FROM recent_files WHERE project_id = ?", {id})->toText(),
            QString::fromStdString(jsonStringOr(whole->metadata, "updated_at", "")));
    }

    // A file that cannot be read is passed over and reported so.
    db().exec("DELETE FROM projects");
    telemetry.reports.clear();
    // Every read fails, so no file can be indexed and the report changes from E_CORRUPT to E_READ.
    files->fault = [](FileOp op, const QString&, const QString&) {
        if (op == FileOp::Read)
            throw ioFailure("locked");
    };
    EXPECT_EQ(store.reindexer(db(), parse), 0);
    EXPECT_EQ(telemetry.reports, QStringList({"load/E_READ"}));
}

TEST_F(ProjectStreamsTest, TheIdOfAFileIsReadAsTheWholeTextReadsIt)
{
    for (const StreamCase& c : streamCases()) {
        SCOPED_TRACE(c.what);
        const QString path = writeProject("Cas.vlmo", c.text);
        std::optional<QString> expected;
        try {
            // A file without an id yields an empty string here rather than nullopt; only a
            // throwing read leaves `expected` empty.
            expected = QString::fromStdString(jsonStringOr(lireDocumentProjet(c.text).at("metadata"), "id", ""));
        } catch (const std::exception&) {
        }
        EXPECT_EQ(store.lireIdentifiantDuFichier(path), expected);
    }
    // A missing file reads as no id at all.
    EXPECT_EQ(store.lireIdentifiantDuFichier(projectsDir() + "/Absent.vlmo"), std::nullopt);
}

// A rewrite, a re-index and an id read need a few small fields of a file
// whose picture weighs megabytes: none of them holds the picture.
TEST_F(ProjectStreamsTest, WorkOnAProjectHoldsNoneOfItsPicture)
{
    const size_t pictureBytes = 24 * 1024 * 1024;
    const QString path = writeProject("Panorama.vlmo", projectWithPicture("pano", pictureBytes));
    const QString moved = projectsDir() + "/ailleurs/Panorama.vlmo";
    // 24 MiB / 4 = 6, so each task may grow the peak by less than a quarter of the picture.
    const qint64 limitMb = qint64(pictureBytes / 4 / (1024 * 1024));
    struct Work
    {
        const char* what;
        std::function<void()> run;
    };
    // The order matters: both rewrites and the id read use `path`, and the move comes last because
    // it removes that file.
    const Work works[] = {
        {"rename", [&] { store.reecrireFichier(path, retoucheNom(QStringLiteral("Vue"), QStringLiteral("2025"))); }},
        {"tags", [&] { store.reecrireFichier(path, retoucheEtiquettes({QStringLiteral("mer")})); }},
        {"re-index", [&] { ASSERT_EQ(store.reindexer(db(), parse), 1); }},
        {"id", [&] { ASSERT_EQ(store.lireIdentifiantDuFichier(path), QString("pano")); }},
        // A move the system refuses between two drives: copied, the copy
        // checked against the file, then the file removed.
        {"move across drives",
            [&] {
                // Only renames between different folders fail, so the move has to copy and remove.
                files->fault = [](FileOp op, const QString& from, const QString& to) {
                    if (op == FileOp::RenameNoReplace && QFileInfo(from).dir() != QFileInfo(to).dir())
                        throw ioFailure("Invalid cross-device link");
                };
                QDir().mkpath(projectsDir() + "/ailleurs");
                deplacerSansRemplacer(*files, path, moved);
                // Clears the fault so that the checks after the loop read files normally.
                files->fault = nullptr;
            }},
    };
    for (const Work& w : works) {
        SCOPED_TRACE(w.what);
        PeakMemory peak;
        // GTEST_SKIP returns from the whole test, so the checks after the loop are skipped as
        // well.
        if (!peak.available())
            GTEST_SKIP() << "no high-water mark to read here";
        w.run();
        EXPECT_LT(peak.growthMb(), limitMb);
    }
    // The original is gone, and the copy keeps both rewrites and its single image.
    EXPECT_FALSE(fileExists(path));
    const ProjectFile file = lireFichierProjet(contentOf(moved).toStdString());
    EXPECT_EQ(jsonStringOr(file.metadata, "name", ""), "Vue");
    EXPECT_EQ(file.metadata.at("tags"), Json::array({"mer"}));
    ASSERT_EQ(file.assets.size(), 1u);
    // The re-index counted the single photo-zone element.
    EXPECT_EQ(column("pano", "element_count").toInteger(), 1);
    EXPECT_EQ(column("pano", "photo_zone_count").toInteger(), 1);
}

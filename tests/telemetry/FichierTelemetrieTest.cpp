/*
 * Tests the telemetry file sink through the shared telemetry fixture. They check that each event
 * is written as exactly one line in the order written, that the events file rotates to the
 * previous file at exactly the size limit, that a half-written line is ended before the first new
 * one, and that an unwritable folder loses events without error. The helpers build numbered events
 * and large files that occupy no disk space.
 */
#include "TelemetryTestSupport.h"

#include "telemetry/FichierTelemetrie.h"

using namespace vellumo;
using namespace vellumo::test;

namespace {

TelemetryEvent event(const char* type, int n = 0)
{
    TelemetryEvent e;
    // Both the timestamp and the payload carry `n`, so each written line can be matched back to
    // the event that produced it.
    e.timestampMs = 1714555800000 + n;
    e.identity = std::make_shared<TelemetryIdentity>(TelemetryIdentity{"0.24.14", "inst", "sess"});
    e.type = QString::fromLatin1(type);
    e.payload = Json{{"n", n}};
    return e;
}

// A file of exactly `size` bytes that takes no room on disk.
void sparseFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing extends the file without writing any data. A fatal assertion here returns only from
    // this helper, not from the test that called it.
    ASSERT_TRUE(file.resize(size));
}

} // namespace

using FichierTelemetrieTest = TelemetryTest;

TEST_F(FichierTelemetrieTest, LinesArriveInOrderOncePerEvent)
{
    FichierTelemetrie sink(files, appData());
    for (int i = 0; i < 500; ++i)
        sink.write(event("nav", i));
    awaited(sink.flush());
    const std::vector<Json> lines = events();
    ASSERT_EQ(lines.size(), 500u);
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(lines[size_t(i)].at("payload").at("n"), i);
    EXPECT_TRUE(readAll(eventsPath()).endsWith("}\n"));
}

TEST_F(FichierTelemetrieTest, AFullFileBecomesThePreviousOneAtExactlyTheLimit)
{
    const qint64 limit = FichierTelemetrie::TELEMETRY_MAX_BYTES;
    // The first pass uses limit − 1 bytes: no rotation happens, so the previous file keeps its 6
    // bytes and the events file grows. The second pass uses exactly `limit` bytes: the full file
    // replaces the previous file unchanged, and the new events file holds only the one event.
    for (const qint64 size : {limit - 1, limit}) {
        QFile::remove(eventsPath());
        scratch.writeFile(previousPath(), "older\n");
        sparseFile(eventsPath(), size);
        {
            FichierTelemetrie sink(files, appData());
            sink.write(event("nav"));
            awaited(sink.flush());
        }
        if (size < limit) {
            EXPECT_EQ(QFileInfo(previousPath()).size(), 6) << "rotated below the limit";
            EXPECT_GT(QFileInfo(eventsPath()).size(), size);
        } else {
            EXPECT_EQ(QFileInfo(previousPath()).size(), limit) << "the full file, unchanged";
            EXPECT_EQ(types(), QStringList{QStringLiteral("nav")});
        }
    }
}

TEST_F(FichierTelemetrieTest, ALineCutByACrashIsEndedBeforeTheFirstNewOne)
{
    // Worked line counts: a cut line with no newline gets one newline to close it, plus one line
    // per event, giving 0 + 3. Content that already ends in a newline, or is empty, gets only the
    // two event lines.
    const struct { QByteArray before; QByteArray expectedStart; } cases[] = {
        {R"({"type":"nav","pay)", "{\"type\":\"nav\",\"pay\n{\"schema\":1"},
        {"{\"type\":\"nav\"}\n", "{\"type\":\"nav\"}\n{\"schema\":1"},
        {"", "{\"schema\":1"},
    };
    for (const auto& c : cases) {
        scratch.writeFile(eventsPath(), c.before);
        FichierTelemetrie sink(files, appData());
        sink.write(event("nav", 1));
        awaited(sink.flush());
        sink.write(event("nav", 2));
        awaited(sink.flush());
        const QByteArray content = readAll(eventsPath());
        EXPECT_TRUE(content.startsWith(c.expectedStart)) << content.left(60).toStdString();
        // Only the first append of a run looks back.
        EXPECT_EQ(content.count('\n'), c.before.count('\n') + (c.before.endsWith('\n') || c.before.isEmpty() ? 2 : 3));
    }
}

TEST_F(FichierTelemetrieTest, AnUnwritableFolderLosesLinesQuietly)
{
    // With `denyAll`, the file service refuses every access, so the sink can never create its
    // file.
    auto denied = std::make_shared<const FileSystemService>(std::make_shared<const CapabilitySet>(CapabilitySet::denyAll()),
        std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
    FichierTelemetrie sink(denied, appData());
    sink.write(event("nav"));
    // The flush must still finish, even though nothing could be written.
    EXPECT_TRUE(awaited(sink.flush()).isFinished());
    EXPECT_FALSE(QFile::exists(eventsPath()));
}

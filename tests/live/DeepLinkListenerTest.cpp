/*
 * Tests the deep link listener, which takes links from the shell or from the deep link service,
 * drops repeats, hands them to the parser and stores the resulting requests in a DeepLinkModel,
 * and the DeepLinkLog that traces every step to a file. The fixture gives the log a fixed clock
 * and the listener an adjustable millisecond clock, so the duplicate window can be stepped
 * exactly. Each listener test mounts first; messages() flushes the log, reads the trace and strips
 * the stamp, so an expectation is the exact sequence of messages. The log tests cover stamp
 * format, order, escaping of characters that break or hide text, and silent failure.
 */
#include "LiveTestSupport.h"
#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "live/DeepLinkListener.h"
#include "live/DeepLinkLog.h"
#include "live/DeepLinkModel.h"
#include "live/LiveRecords.h"
#include "platform/DeepLinkService.h"
#include "platform/FileAccessGrants.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"
#include "shell/NativeShell.h"
#include "shell/Run.h"
#include "support/ScratchRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QMainWindow>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Program path put first in simulated launch arguments, ahead of the link, as a launcher would
// pass them.
const QString PROGRAM = QStringLiteral("/opt/vellumo/vellumo");
// Every trace line must start with this stamp and a space; messages() checks and cuts exactly that
// prefix.
const QString FIXED_TIME = QStringLiteral("2024-05-01T09:30:00.250Z");

// One production capability set, built once from default configuration and shared by every service
// and file system in this file.
std::shared_ptr<const CapabilitySet> production()
{
    static const auto set = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    return set;
}

// File system the log writes through; passing a deny-all set makes every write refused, which
// FailuresAreIgnored relies on.
std::shared_ptr<FileSystemService> fileSystem(std::shared_ptr<const CapabilitySet> set = production())
{
    return std::make_shared<FileSystemService>(
        std::move(set), std::make_shared<FileAccessGrants>(), PlatformPaths::scopeVariables());
}

// Where the log writes; tests remove it between rows so each row reads a trace of its own.
QString traceFile()
{
    return PlatformPaths::appData() + QStringLiteral("/logs/vellumo-deeplink.log");
}

// The trace file's lines, without their final line feed.
QStringList traceLines()
{
    QFile f(traceFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A trace ending in a line feed splits into an empty last item, which is dropped: "a\nb\n"
    // gives a and b.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString describe(const std::optional<MaskReference>& m)
{
    // Writes a mask reference as event/mask/mode, leaving out the event name, or null when absent.
    return m ? m->eventId + QLatin1Char('/') + m->maskId + QLatin1Char('/') + captureModeText(m->mode)
             : QStringLiteral("null");
}

// The pending requests of `model`, in one line.
QString describe(const DeepLinkModel& model)
{
    const auto& publish = model.pendingPublish();
    const auto& import = model.pendingImportMasque();
    // Gives lines such as "publish=ev2|Salon pro open=null import=null secours=old/m0/gif"; a
    // publish with an empty name ends in a bare bar, as in "publish=old|".
    return QStringLiteral("publish=%1 open=%2 import=%3 secours=%4")
        .arg(publish ? publish->eventId + QLatin1Char('|') + publish->eventName : QStringLiteral("null"),
            model.pendingOpenProject().value_or(QStringLiteral("null")),
            import ? describe(import->mask) + QLatin1Char(':') + import->raison : QStringLiteral("null"),
            describe(model.masqueDeSecours()));
}

class DeepLinkListenerTest : public ScratchRootTest
{
protected:
    // Milliseconds the listener reads as its clock; tests set it before each arrival so the gaps
    // are exact.
    qint64 now = 50000;
    std::shared_ptr<DeepLinkLog> log =
        std::make_shared<DeepLinkLog>(fileSystem(), [] { return QDateTime::fromString(FIXED_TIME, Qt::ISODateWithMs); });
    DeepLinkModel model;
    // Service accepting the vellumo scheme only.
    DeepLinkService service{production(), {QStringLiteral("vellumo")}, nullptr};
    // The clock is read through the lambda on each arrival, so a change to now takes effect on the
    // next link.
    DeepLinkListener listener{model, log, nullptr, [this] { return now; }};

    // The trace's messages, without the time.
    QStringList messages()
    {
        // The log buffers its lines; without the flush the last ones may not be in the file yet.
        log->flush();
        QStringList out;
        for (const QString& line : traceLines()) {
            EXPECT_TRUE(line.startsWith(FIXED_TIME + QLatin1Char(' '))) << line.toStdString();
            out << line.mid(FIXED_TIME.size() + 1);
        }
        return out;
    }
};

} // namespace

// The repeat filter compares each arrival with the last link handled, through either path, and
// drops the same text when it comes less than 2000 ms later.
TEST_F(DeepLinkListenerTest, TheSameUrlWithinTwoSecondsIsHandledOnce)
{
    const QString a = QStringLiteral("vellumo://publish?event_id=a");
    const QString b = QStringLiteral("vellumo://publish?event_id=b");
    listener.mount(&service);
    struct Arrival
    {
        qint64 at;
        bool byShell; // else by the service
        QString url;
    };
    // Trace of the table: a at 0 is handled; a at 1999 is 1999 ms after it and dropped; a at 2000
    // is measured from the handled one, not the drop, so it passes; the empty list writes nothing
    // at all; b at 2002 differs and passes; a at 2003 differs from the last handled b and passes.
    const Arrival arrivals[] = {
        {0, true, a},
        {1999, false, a},  // dropped
        {2000, true, a},   // 2,000 ms after the handled one; the drop did not renew the time
        {2001, false, {}}, // an empty list: ignored
        {2002, true, b},
        {2003, false, a},  // the last one handled is b
    };
    for (const Arrival& arrival : arrivals) {
        now = 50000 + arrival.at;
        if (arrival.byShell)
            listener.onDeepLinkReceived(arrival.url);
        else
            listener.onNewUrls(arrival.url.isEmpty() ? QStringList() : QStringList{arrival.url});
    }
    const QStringList expected{
        "[DL] Listener monté",
        "[DL-COLD] getCurrent result: null",
        "[DL-SINGLE] event: " + a,
        "[DL-PARSE] " + a,
        "[DL-PARSE] setPendingPublish: a",
        "[DL-OPEN] onOpenUrl: " + a,
        "[DL-DOUBLON] déjà traité, ignoré: " + a,
        "[DL-SINGLE] event: " + a,
        "[DL-PARSE] " + a,
        "[DL-PARSE] setPendingPublish: a",
        "[DL-SINGLE] event: " + b,
        "[DL-PARSE] " + b,
        "[DL-PARSE] setPendingPublish: b",
        "[DL-OPEN] onOpenUrl: " + a,
        "[DL-PARSE] " + a,
        "[DL-PARSE] setPendingPublish: a",
    };
    // Service arrivals write an onOpenUrl line before the filter, shell arrivals a single-event
    // line; the drop is traced after onOpenUrl.
    EXPECT_EQ(messages(), expected);
}

// A link found in the launch arguments is parsed at mount without a single-event or open line and
// without entering the filter, so the same link from the shell 10 ms later is handled; the service
// copy 10 ms after that falls inside the shell copy's window and is dropped.
TEST_F(DeepLinkListenerTest, AStartUpUrlIsHandledOutsideTheFilter)
{
    const QString link = QStringLiteral("vellumo://open?project=p1");
    service.setLaunchArguments({PROGRAM, link});
    listener.mount(&service);
    // The second mount writes nothing: the expected trace holds one mount line and one cold read.
    listener.mount(&service); // once per page life
    now += 10;
    listener.onDeepLinkReceived(link);
    now += 10;
    listener.onNewUrls({link});

    const QStringList expected{
        "[DL] Listener monté",
        "[DL-COLD] getCurrent result: [\"" + link + "\"]",
        "[DL-PARSE] " + link,
        "[DL-PARSE] setPendingOpenProject: p1",
        "[DL-SINGLE] event: " + link,
        "[DL-PARSE] " + link,
        "[DL-PARSE] setPendingOpenProject: p1",
        "[DL-OPEN] onOpenUrl: " + link,
        "[DL-DOUBLON] déjà traité, ignoré: " + link,
    };
    EXPECT_EQ(messages(), expected);
}

// Each row starts from a fresh model with a publish for "old" and a fallback mask, so the state
// line shows what a link sets, what it clears and what it leaves: an open link replaces the
// fallback, with null when it gives no mode, while publish and import keep it, and a refused link
// changes nothing.
TEST_F(DeepLinkListenerTest, EachKindOfLinkSetsItsRequestsAndNothingElse)
{
    struct Row
    {
        const char* url;
        QStringList trace; // after "[DL-PARSE] <url>"
        const char* state;
    };
    // Each row starts from a pending publish and a fallback mask.
    const Row rows[] = {
        {"vellumo://publish?event_id=ev2&event_name=Salon%2520pro", {"[DL-PARSE] setPendingPublish: ev2"},
         "publish=ev2|Salon pro open=null import=null secours=old/m0/gif"},
        {"vellumo://open?project=p1&event_id=ev1&mask_id=m1&mode=video", {"[DL-PARSE] setPendingOpenProject: p1"},
         "publish=old| open=p1 import=null secours=ev1/m1/video"},
        {"vellumo://open?project=p1&event_id=ev1&mask_id=m1", {"[DL-PARSE] setPendingOpenProject: p1"},
         "publish=old| open=p1 import=null secours=null"},
        {"vellumo://import-mask?event_id=ev1&mask_id=m1&mode=photo_no_ai",
         {"[DL-PARSE] setPendingImportMasque: ev1/m1"},
         "publish=old| open=null import=ev1/m1/photo_no_ai:png secours=old/m0/gif"},
        {"vellumo://publish/open?event_id=ev3&project=p3",
         {"[DL-PARSE] setPendingPublish: ev3", "[DL-PARSE] setPendingOpenProject: p3"},
         "publish=ev3| open=p3 import=null secours=null"},
        {"vellumo://publish?event_id=42&event_name=100%25", {"[DL-PARSE] Erreur parsing: URI malformed"},
         "publish=old| open=null import=null secours=old/m0/gif"},
        {"https://orlane.example/?evenement=3", {}, "publish=old| open=null import=null secours=old/m0/gif"},
        {"vellumo://settings", {}, "publish=old| open=null import=null secours=old/m0/gif"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        const QString url = QString::fromUtf8(r.url);
        QFile::remove(traceFile());
        DeepLinkModel state;
        state.setPendingPublish({QStringLiteral("old"), QString()});
        state.setMasqueDeSecours(MaskReference{"old", "", "m0", CaptureMode::Gif});
        // A new listener per row, so no repeat window carries over from the row before, though the
        // log is shared.
        DeepLinkListener handler(state, log, nullptr, [this] { return now; });
        handler.mount(&service);
        handler.onDeepLinkReceived(url);

        // The three skipped lines are the mount, the cold read and the single-event line.
        QStringList trace = messages().mid(3); // after mount and "[DL-SINGLE] event: "
        ASSERT_FALSE(trace.isEmpty());
        EXPECT_EQ(trace.takeFirst(), "[DL-PARSE] " + url);
        EXPECT_EQ(trace, r.trace);
        EXPECT_EQ(describe(state), r.state);
    }
}

TEST_F(DeepLinkListenerTest, ALinkCannotForgeTraceLines)
{
    listener.mount(&service);
    const QString forged = QStringLiteral("vellumo://publish?event_id=ev1%0A2024-01-01T00:00:00.000Z%20[DL-PARSE]%20x");
    listener.onDeepLinkReceived(forged);
    listener.onDeepLinkReceived(QStringLiteral("vellumo://publish?event_id=a\r\nb\x1b[2J"));
    const QString huge = QStringLiteral("vellumo://publish?event_id=") + QString(5000, QLatin1Char('x'));
    listener.onDeepLinkReceived(huge);

    const QStringList expected{
        "[DL] Listener monté",
        "[DL-COLD] getCurrent result: null",
        "[DL-SINGLE] event: " + forged,
        "[DL-PARSE] " + forged,
        "[DL-PARSE] setPendingPublish: ev1\\n2024-01-01T00:00:00.000Z [DL-PARSE] x",
        "[DL-SINGLE] event: vellumo://publish?event_id=a\\r\\nb\\u001b[2J",
        "[DL-PARSE] vellumo://publish?event_id=a\\r\\nb\\u001b[2J",
        "[DL-PARSE] Erreur parsing: caractère de contrôle U+000D à la position 28",
        "[DL-SINGLE] event: " + huge.left(512) + "…(5027 caractères)",
        "[DL-PARSE] " + huge.left(512) + "…(5027 caractères)",
        "[DL-PARSE] Erreur parsing: URL trop longue : 5027 caractères (au plus 4096)",
    };
    EXPECT_EQ(messages(), expected);
    // The publish id itself is kept as the link gave it.
    EXPECT_EQ(model.pendingPublish()->eventId, QStringLiteral("ev1\n2024-01-01T00:00:00.000Z [DL-PARSE] x"));
}

// Without a service the mount logs that the service is absent and later links change nothing; with
// a deny-all service only the start-up read is refused by the ACL.
TEST_F(DeepLinkListenerTest, StaysDeafWithoutItsServiceAndLogsWhatTheServiceRefuses)
{
    listener.mount(nullptr);
    listener.onDeepLinkReceived(QStringLiteral("vellumo://open?project=p1"));
    EXPECT_EQ(messages(), (QStringList{"[DL] Listener monté",
                              "[DL] Chargement des modules impossible : service des liens profonds absent"}));
    EXPECT_FALSE(model.pendingOpenProject().has_value());

    QFile::remove(traceFile());
    DeepLinkService refused(std::make_shared<const CapabilitySet>(CapabilitySet::denyAll()), {"vellumo"}, nullptr);
    DeepLinkListener other(model, log, nullptr, [this] { return now; });
    other.mount(&refused);
    EXPECT_EQ(messages(), (QStringList{"[DL] Listener monté",
                              "[DL-COLD] getCurrent() erreur: Command plugin:deep-link|get_current not allowed by ACL"}));
    // It still listens: only the start-up URLs were refused.
    refused.handleArguments({PROGRAM, "vellumo://open?project=p2"});
    // Arguments handed to the refused service after mount still reach the model, so the listener
    // stays connected to it.
    EXPECT_EQ(model.pendingOpenProject(), QStringLiteral("p2"));
}

// Three hundred lines with one flush check that buffering keeps their order and that each line
// carries a UTC stamp with milliseconds.
TEST(DeepLinkLog, LinesCarryTheUtcTimeAndKeepTheirOrder)
{
    ScratchRoot scratch;
    DeepLinkLog log(fileSystem());
    for (int i = 0; i < 300; ++i)
        log.logDeepLink(QStringLiteral("line %1").arg(i));
    log.flush();
    const QStringList lines = traceLines();
    ASSERT_EQ(lines.size(), 300);
    static const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z line (\d+)$)"));
    for (int i = 0; i < 300; ++i) {
        const auto match = stamp.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(match.captured(1).toInt(), i);
    }
}

// A link's text reaches the trace with every character that would break a
// line, hide text or reorder what a reader sees written out as \uXXXX (the
// halves of a character past U+FFFF each on its own), the rest as it came.
TEST(DeepLinkLog, CharactersThatHideOrReorderTextAreWrittenOut)
{
    ScratchRoot scratch;
    const struct
    {
        const char* name;
        QString text;
        QString written;
    } rows[] = {
        {"right-to-left override", QStringLiteral("photo\u202Egnp.exe"), QStringLiteral("photo\\u202egnp.exe")},
        {"isolates and embeddings", QStringLiteral("\u2066a\u2069\u202Ab\u202C"),
         QStringLiteral("\\u2066a\\u2069\\u202ab\\u202c")},
        {"invisible marks", QStringLiteral("a\u200Fb\u200Ec\u061Cd\u200Be\uFEFF"),
         QStringLiteral("a\\u200fb\\u200ec\\u061cd\\u200be\\ufeff")},
        {"line and paragraph separators", QStringLiteral("a\u2028b\u2029c\u0085d"),
         QStringLiteral("a\\u2028b\\u2029c\\u0085d")},
        {"controls", QStringLiteral("a\tb\x7f\x1b"), QStringLiteral("a\\tb\\u007f\\u001b")},
        {"an invisible tag past U+FFFF", QString::fromUcs4(U"a\U000E0041b"), QStringLiteral("a\\udb40\\udc41b")},
        {"half of a pair", QString(QChar(0xD83D)) + QStringLiteral("x"), QStringLiteral("\\ud83dx")},
        {"letters and emoji stay", QStringLiteral("Fête ערב 🎉 👩‍👩‍👧"), QStringLiteral("Fête ערב 🎉 👩\\u200d👩\\u200d👧")},
    };
    // A fixed clock makes every stamp the same, so each whole line can be compared.
    DeepLinkLog log(fileSystem(), [] { return QDateTime(QDate(2024, 6, 12), QTime(10, 0), Qt::UTC); });
    for (const auto& row : rows)
        log.logDeepLink(row.text);
    log.flush();
    QFile file(traceFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString trace = QString::fromUtf8(file.readAll());
    QStringList lines = trace.split(QLatin1Char('\n'));
    // One item more than the rows, because the final line feed leaves an empty tail after the
    // split.
    ASSERT_EQ(lines.size(), qsizetype(std::size(rows)) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(lines[qsizetype(i)], "2024-06-12T10:00:00.000Z " + rows[i].written) << rows[i].name;
}

// Three ways of failing, each writing no file and raising nothing: a capability set that denies
// all, no file system at all, and a folder where the file should be.
TEST(DeepLinkLog, FailuresAreIgnored)
{
    ScratchRoot scratch;
    DeepLinkLog refused(fileSystem(std::make_shared<const CapabilitySet>(CapabilitySet::denyAll())));
    refused.logDeepLink(QStringLiteral("refused"));
    refused.flush();
    DeepLinkLog without(nullptr);
    without.logDeepLink(QStringLiteral("nowhere"));
    without.flush();
    EXPECT_FALSE(QFile::exists(traceFile()));

    // A folder where the file should be: the write fails, quietly.
    QDir().mkpath(traceFile());
    DeepLinkLog blocked(fileSystem());
    blocked.logDeepLink(QStringLiteral("blocked"));
    blocked.flush();
    EXPECT_TRUE(QFileInfo(traceFile()).isDir());
}

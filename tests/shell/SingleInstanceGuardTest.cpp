/*
 * Tests the hand-over frame codec and the single-instance guard built on it. The frame tests feed
 * encoded messages to handover::Decoder split at every byte, check that malformed input ends as
 * Invalid, and check that encode refuses messages above the cap. The guard tests use a data folder
 * inside the scratch root and short time-outs. Each sets up a guard, connects a QLocalSocket peer
 * to its serverName, and checks the secondInstance signal, the acknowledgement byte, dropped peers
 * and the Standalone result when a lock is held but nobody answers.
 */
#include "shell/HandoverFrame.h"
#include "shell/SingleInstanceGuard.h"
#include "support/ScratchRoot.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vellumo;
using vellumo::test::ScratchRootTest;

namespace {

using State = handover::Decoder::State;

// One argument holds a non-ASCII character, so each round trip also exercises the UTF-8 encoding
// of the payload.
const HandoverMessage SAMPLE{QStringLiteral("/home/ana/Bureau"),
                             {QStringLiteral("/opt/vellumo/vellumo"), QStringLiteral("vellumo://open?path=é")}};

// Builds a frame by hand, so tests can send payloads encode would never produce: a 4-byte
// big-endian length, then the payload. For example, "nonsense" (8 bytes) gives 00 00 00 08
// followed by the text.
QByteArray frameOf(const QByteArray& payload)
{
    QByteArray frame(4, '\0');
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

TEST(HandoverFrame, ArrivesWholeInAnySplit)
{
    const QByteArray frame = handover::encode(SAMPLE);
    ASSERT_FALSE(frame.isEmpty());
    // Cut 0 sends an empty first piece. Cut == size sends the whole frame first and an empty
    // second piece, and that second feed must still answer Complete.
    for (qsizetype cut = 0; cut <= frame.size(); ++cut) {
        handover::Decoder decoder;
        const State first = decoder.feed(frame.left(cut));
        // Only a strict prefix must ask for more; when the first feed already holds the whole
        // frame, its answer is not checked.
        if (cut < frame.size()) {
            EXPECT_EQ(first, State::NeedMore) << "cut at " << cut;
        }
        EXPECT_EQ(decoder.feed(frame.mid(cut)), State::Complete) << "cut at " << cut;
        ASSERT_TRUE(decoder.message());
        EXPECT_EQ(*decoder.message(), SAMPLE);
    }
}

TEST(HandoverFrame, RefusesWhatIsNotOneWellFormedFrame)
{
    // A header alone, announcing MAX_PAYLOAD + 1 bytes; the decoder must refuse it from the four
    // length bytes without waiting for a payload.
    QByteArray tooLong(4, '\0');
    qToBigEndian(quint32(handover::MAX_PAYLOAD + 1), tooLong.data());
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"length above the cap, refused before its payload arrives", tooLong},
        {"bytes after the frame", handover::encode(SAMPLE) + "x"},
        {"not JSON", frameOf("{\"cwd\":")},
        {"not an object", frameOf("[\"a\"]")},
        {"no working folder", frameOf("{\"args\":[\"a\"]}")},
        {"an argument that is not text", frameOf("{\"cwd\":\"/\",\"args\":[\"a\",1]}")},
        {"arguments not a list", frameOf("{\"cwd\":\"/\",\"args\":\"a\"}")},
        {"invalid UTF-8", frameOf("{\"cwd\":\"\xff\",\"args\":[]}")},
    };
    for (const Case& c : cases) {
        handover::Decoder decoder;
        EXPECT_EQ(decoder.feed(c.bytes), State::Invalid) << c.name;
        EXPECT_FALSE(decoder.message()) << c.name;
    }
}

TEST(HandoverFrame, AMessageAboveTheCapIsNotSent)
{
    HandoverMessage huge = SAMPLE;
    // One argument of MAX_PAYLOAD characters pushes the encoded message above the cap, so encode
    // answers an empty array.
    huge.arguments.append(QString(handover::MAX_PAYLOAD, QLatin1Char('a')));
    EXPECT_TRUE(handover::encode(huge).isEmpty());
}

TEST(SingleInstanceGuard, NamedAfterIdentifierUserAndDataFolder)
{
    const QString base = SingleInstanceGuard::instanceName(QStringLiteral("com.kestrane.vellumo"), QStringLiteral("1000"),
                                                           QStringLiteral("/home/ana/.local/share/com.kestrane.vellumo"));
    // The name starts with the identifier and the user joined by dashes. A trailing slash on the
    // data folder gives the same name, while a different identifier, user or folder each gives
    // another one.
    EXPECT_TRUE(base.startsWith(QLatin1String("com.kestrane.vellumo-1000-")));
    EXPECT_EQ(base, SingleInstanceGuard::instanceName(QStringLiteral("com.kestrane.vellumo"), QStringLiteral("1000"),
                                                      QStringLiteral("/home/ana/.local/share/com.kestrane.vellumo/")));
    EXPECT_NE(base, SingleInstanceGuard::instanceName(QStringLiteral("com.kestrane.other"), QStringLiteral("1000"),
                                                      QStringLiteral("/home/ana/.local/share/com.kestrane.vellumo")));
    EXPECT_NE(base, SingleInstanceGuard::instanceName(QStringLiteral("com.kestrane.vellumo"), QStringLiteral("1001"),
                                                      QStringLiteral("/home/ana/.local/share/com.kestrane.vellumo")));
    EXPECT_NE(base, SingleInstanceGuard::instanceName(QStringLiteral("com.kestrane.vellumo"), QStringLiteral("1000"),
                                                      QStringLiteral("/tmp/scratch/AppData/com.kestrane.vellumo")));
}

class GuardTest : public ScratchRootTest
{
protected:
    // Short time-outs let tests that wait on a silent server or on a half-sent frame end within a
    // fraction of a second.
    static SingleInstanceGuard::Options fast()
    {
        SingleInstanceGuard::Options o;
        o.connectTimeoutMs = 100;
        o.ackTimeoutMs = 100;
        o.peerTimeoutMs = 200;
        return o;
    }
    // The data folder sits inside the test's scratch root, so lock path and server name come from
    // it.
    QString dataRoot() const { return scratch.path() + QStringLiteral("/AppData/com.kestrane.vellumo"); }
};

TEST_F(GuardTest, TheRunningInstanceAcknowledgesAFrameSentInPieces)
{
    SingleInstanceGuard guard(QStringLiteral("com.kestrane.vellumo"), dataRoot(), fast(), nullptr);
    // An empty message is enough here: with no other instance, setUp answers Running and the guard
    // listens on serverName.
    ASSERT_EQ(guard.setUp(HandoverMessage{}), SingleInstanceGuard::Outcome::Running);
    QSignalSpy second(&guard, &SingleInstanceGuard::secondInstance);

    QLocalSocket peer;
    peer.connectToServer(guard.serverName());
    ASSERT_TRUE(peer.waitForConnected(2000));
    const QByteArray frame = handover::encode(SAMPLE);
    // The frame goes in three pieces: 3 bytes (short of the 4-byte header), then 10, then the
    // rest. Events are processed in between, so the guard reads each piece separately, and no
    // signal may fire before the last piece.
    peer.write(frame.left(3));
    peer.flush();
    QCoreApplication::processEvents();
    peer.write(frame.mid(3, 10));
    peer.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(second.count(), 0);
    peer.write(frame.mid(13));
    peer.flush();

    ASSERT_TRUE(second.wait(2000));
    // The signal carries the arguments first, then the working folder.
    EXPECT_EQ(second.at(0).at(0).toStringList(), SAMPLE.arguments);
    EXPECT_EQ(second.at(0).at(1).toString(), SAMPLE.workingFolder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.bytesAvailable() > 0; }, 2000));
    // The acknowledgement is a single handover::ACK byte written back to the peer.
    EXPECT_EQ(peer.read(1), QByteArray(1, handover::ACK));
}

TEST_F(GuardTest, APeerSendingGarbageOrNothingIsDroppedUnanswered)
{
    SingleInstanceGuard guard(QStringLiteral("com.kestrane.vellumo"), dataRoot(), fast(), nullptr);
    ASSERT_EQ(guard.setUp(HandoverMessage{}), SingleInstanceGuard::Outcome::Running);
    QSignalSpy second(&guard, &SingleInstanceGuard::secondInstance);

    // Three inputs: a header announcing 0xFFFFFFFF bytes, above the cap; a well-framed payload
    // that is not JSON; and two bytes, half a header, which only the peer time-out can end.
    for (const QByteArray& bytes : {QByteArray("\xff\xff\xff\xff", 4), frameOf("nonsense"), QByteArray("\0\0", 2)}) {
        QLocalSocket peer;
        peer.connectToServer(guard.serverName());
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(bytes);
        peer.flush();
        // Refused at once, or dropped when the peer time-out ends a partial frame.
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.state() == QLocalSocket::UnconnectedState; }, 5000));
        // A dropped peer gets nothing back, in particular no ACK.
        EXPECT_EQ(peer.readAll(), QByteArray());
    }
    EXPECT_EQ(second.count(), 0);
}

TEST_F(GuardTest, ALockWithNobodyAnsweringLetsTheLaunchRunOnItsOwn)
{
    SingleInstanceGuard guard(QStringLiteral("com.kestrane.vellumo"), dataRoot(), fast(), nullptr);
    // Holding the lock through another QLockFile makes setUp behave as though another instance
    // runs, so it tries to hand over.
    QLockFile heldElsewhere(guard.lockPath());
    ASSERT_TRUE(heldElsewhere.tryLock(0));

    // Nothing listens.
    EXPECT_EQ(guard.setUp(SAMPLE), SingleInstanceGuard::Outcome::Standalone);

    // Something listens but never acknowledges.
    QLocalServer silent;
    // removeServer clears any leftover socket of that name, so listen does not fail on it.
    QLocalServer::removeServer(guard.serverName());
    ASSERT_TRUE(silent.listen(guard.serverName()));
    // A fresh guard for the second attempt. The silent server accepts the connection but never
    // writes an ACK, and setUp still answers Standalone.
    SingleInstanceGuard again(QStringLiteral("com.kestrane.vellumo"), dataRoot(), fast(), nullptr);
    EXPECT_EQ(again.setUp(SAMPLE), SingleInstanceGuard::Outcome::Standalone);
}

TEST_F(GuardTest, TwoDataFoldersNeverMeet)
{
    SingleInstanceGuard first(QStringLiteral("com.kestrane.vellumo"), dataRoot(), fast(), nullptr);
    SingleInstanceGuard other(QStringLiteral("com.kestrane.vellumo"), scratch.path() + QStringLiteral("/Other"), fast(),
                              nullptr);
    // Both answer Running: different data folders give different lock paths and server names, so
    // neither finds the other.
    EXPECT_EQ(first.setUp(HandoverMessage{}), SingleInstanceGuard::Outcome::Running);
    EXPECT_EQ(other.setUp(HandoverMessage{}), SingleInstanceGuard::Outcome::Running);
}

} // namespace

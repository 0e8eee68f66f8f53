#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumo {

// What a second launch hands to the running instance.
struct HandoverMessage
{
    QString workingFolder;
    QStringList arguments; // the program's path first

    bool operator==(const HandoverMessage&) const = default;
};

// The wire form of a hand-over: a 4-byte big-endian length, then that many
// bytes of compact JSON {"cwd": "…", "args": ["…", …]}. The running instance
// answers a whole, valid frame with the single byte ACK.
namespace handover {

inline constexpr char ACK = '\x06';
// Far above any real command line of a deep link, far below what a peer
// could make us buffer.
inline constexpr qsizetype MAX_PAYLOAD = 1024 * 1024;

// Empty when the message does not fit in MAX_PAYLOAD.
QByteArray encode(const HandoverMessage& message);

// Collects the bytes of one frame as they arrive, in any split.
class Decoder
{
public:
    enum class State { NeedMore, Complete, Invalid };

    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // Set once the state is Complete.
    const std::optional<HandoverMessage>& message() const { return m_message; }

private:
    State finish();

    QByteArray m_buffer;
    std::optional<qsizetype> m_length;
    State m_state = State::NeedMore;
    std::optional<HandoverMessage> m_message;
};

} // namespace handover
} // namespace vellumo

/*
 * Builds and reads the hand-over frame: encode writes a big-endian length prefix followed by
 * compact JSON, and Decoder gathers bytes until the prefix is read and exactly that many payload
 * bytes are present, then checks them. A decoder settles once, in Complete or Invalid, and later
 * feeds return that state unchanged.
 */
#include "shell/HandoverFrame.h"

#include "core/Json.h"
#include "core/JsonWriter.h"

#include <QtEndian>

namespace vellumo::handover {

QByteArray encode(const HandoverMessage& message)
{
    Json args = Json::array();
    for (const QString& argument : message.arguments)
        args.push_back(argument.toStdString());
    Json body = Json::object();
    jsonSet(body, "cwd", message.workingFolder.toStdString());
    jsonSet(body, "args", std::move(args));
    const std::string payload = toJsonText(body, 0);
    // Checked before framing, so the 4-byte length never exceeds what a decoder accepts.
    if (payload.size() > static_cast<std::size_t>(MAX_PAYLOAD))
        return {};

    // Four zero bytes are reserved and then overwritten with the length: a 10-byte payload gives
    // 00 00 00 0A.
    QByteArray frame(4, '\0');
    qToBigEndian(static_cast<quint32>(payload.size()), frame.data());
    frame.append(payload.data(), static_cast<qsizetype>(payload.size()));
    return frame;
}

Decoder::State Decoder::feed(const QByteArray& bytes)
{
    if (m_state != State::NeedMore)
        return m_state;
    m_buffer.append(bytes);
    // An empty m_length means the prefix is still unread; once parsed, its four bytes are removed,
    // so the buffer holds payload only.
    if (!m_length && m_buffer.size() >= 4) {
        const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
        if (length > static_cast<quint32>(MAX_PAYLOAD)) {
            m_buffer.clear();
            return m_state = State::Invalid;
        }
        m_length = static_cast<qsizetype>(length);
        m_buffer.remove(0, 4);
    }
    // Bytes past the declared length, even within the same chunk, make the frame invalid.
    if (m_length && m_buffer.size() > *m_length)
        return m_state = State::Invalid; // one frame per connection
    if (m_length && m_buffer.size() == *m_length)
        return m_state = finish();
    return m_state;
}

Decoder::State Decoder::finish()
{
    const std::string_view text(m_buffer.constData(), static_cast<std::size_t>(m_buffer.size()));
    if (!isValidUtf8(text))
        return State::Invalid;
    const Json body = Json::parse(text, nullptr, false);
    if (!body.is_object())
        return State::Invalid;
    const auto cwd = jsonString(body, "cwd");
    const Json* args = jsonFind(body, "args");
    if (!cwd || !jsonIsArray(args))
        return State::Invalid;

    HandoverMessage message;
    message.workingFolder = QString::fromStdString(*cwd);
    // A single non-string argument rejects the whole message.
    for (const Json& argument : *args) {
        if (!argument.is_string())
            return State::Invalid;
        message.arguments.append(QString::fromStdString(argument.get<std::string>()));
    }
    m_message = std::move(message);
    m_buffer.clear();
    return State::Complete;
}

} // namespace vellumo::handover

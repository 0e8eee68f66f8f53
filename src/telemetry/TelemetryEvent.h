#pragma once

#include "core/Json.h"

#include <QString>

#include <memory>
#include <string>

namespace vellumo {

// Who records: the same for every event of a run.
struct TelemetryIdentity
{
    QString version;
    QString installationId;
    QString sessionId;
};

// One recorded event, one line of the event file and one element of an
// upload. Cheap to make: the text is written by whoever stores it.
struct TelemetryEvent
{
    static constexpr int SCHEMA = 1;

    qint64 timestampMs = 0; // milliseconds since the epoch, UTC
    std::shared_ptr<const TelemetryIdentity> identity;
    QString type;
    Json payload = Json::object();

    // Compact JSON without a line feed, keys in this order: schema,
    // timestamp (ISO 8601 UTC with milliseconds), session_id,
    // installation_id, version, type, payload.
    std::string toJsonLine() const;
};

} // namespace vellumo

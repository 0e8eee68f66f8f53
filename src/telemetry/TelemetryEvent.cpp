/*
 * Serialises one event into a single compact JSON line, formatting the UTC timestamp by hand. When
 * the identity is missing, its three fields are written as empty strings. A payload that is not an
 * object is written as an empty object.
 */
#include "telemetry/TelemetryEvent.h"

#include "core/JsonWriter.h"

namespace vellumo {

namespace {

// Writes digits least significant first into a buffer, then copies them out reversed, padding with
// zeros up to width. 7 with width 2 gives "07"; 12345 with width 4 gives all five digits.
void appendDigits(std::string& out, long long value, int width)
{
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 || n < width);
    while (n > 0)
        out += buffer[--n];
}

// 2024-05-01T09:30:00.123Z, written directly: formatting through QDateTime
// cost more than everything else of a line.
std::string isoUtc(qint64 ms)
{
    long long days = ms / 86400000;
    long long rest = ms % 86400000;
    // Division truncates toward zero, so before the epoch the remainder is negative; borrowing a
    // day keeps rest within 0..86399999. Example: ms = -1 gives days -1 and rest 86399999.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    // Days since 1970-01-01 to a civil date (proleptic Gregorian).
    const long long z = days + 719468;
    // Splits the day count into 146097-day (400-year Gregorian) cycles. doe is the day within the
    // cycle, yoe the year within it.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    // Months are counted from March, so the leap day falls at the year's end. mp 10 and 11 are
    // January and February, which also moves the year up by one.
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    std::string out;
    out.reserve(24);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
    out += 'T';
    // Example: rest 3723004 gives 01:02:03.004.
    appendDigits(out, rest / 3600000, 2);
    out += ':';
    appendDigits(out, rest / 60000 % 60, 2);
    out += ':';
    appendDigits(out, rest / 1000 % 60, 2);
    out += '.';
    appendDigits(out, rest % 1000, 3);
    out += 'Z';
    return out;
}

} // namespace

std::string TelemetryEvent::toJsonLine() const
{
    const QString none;
    const TelemetryIdentity* id = identity.get();
    std::string out;
    out.reserve(256);
    JsonWriter w(out, 0);
    w.beginObject();
    w.key("schema");
    w.numberValue(SCHEMA);
    w.key("timestamp");
    w.stringValue(isoUtc(timestampMs));
    w.key("session_id");
    w.stringValue((id ? id->sessionId : none).toStdString());
    w.key("installation_id");
    w.stringValue((id ? id->installationId : none).toStdString());
    w.key("version");
    w.stringValue((id ? id->version : none).toStdString());
    w.key("type");
    w.stringValue(type.toStdString());
    w.key("payload");
    w.value(payload.is_object() ? payload : Json::object());
    w.endObject();
    return out;
}

} // namespace vellumo

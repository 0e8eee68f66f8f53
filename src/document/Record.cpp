/*
 * Record keeps a JSON object in shared, immutable Data, with string values under "src" and
 * "previewImage" held as ImageSource objects so that large image text is shared, not copied. The
 * field keeps its key with a null value, so write and toJson put each source back at its original
 * position. Copies share Data; with() copies it, applies a Patch and returns a new Record. A
 * record read from a non-object value is foreign and keeps that value as it is.
 */
#include "document/Record.h"

#include "core/JsonWriter.h"

namespace vellumo {

bool Record::isSourceKey(std::string_view key)
{
    return key == "src" || key == "previewImage";
}

std::shared_ptr<const Record::Data> Record::hoist(Json fields, bool keepForeign)
{
    auto d = std::make_shared<Data>();
    if (!fields.is_object()) {
        // Only asRead keeps a non-object value; the constructor replaces it with an empty object.
        if (!keepForeign)
            fields = Json::object();
        d->fields = std::move(fields);
        return d;
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (isSourceKey(it.key()) && it.value().is_string()) {
            // The string is moved into a source and the field set to null, which keeps the key's
            // place in the object's order.
            d->sources.emplace_back(it.key(), ImageSource::make(std::move(it.value().get_ref<std::string&>())));
            it.value() = nullptr;
        }
    }
    d->fields = std::move(fields);
    return d;
}

Record::Record()
    : Record(Json::object())
{
}

Record::Record(Json fields)
    : m_d(hoist(std::move(fields), false))
{
}

Record Record::asRead(Json value)
{
    return Record(hoist(std::move(value), true));
}

Json Record::toJson() const
{
    // Sources are set back as text on a copy of the fields.
    Json out = m_d->fields;
    for (const auto& [key, src] : m_d->sources)
        jsonSet(out, key, src->toText());
    return out;
}

void Record::write(JsonWriter& writer) const
{
    // A foreign value is written exactly as read.
    if (isForeign()) {
        writer.value(m_d->fields);
        return;
    }
    writer.beginObject();
    for (auto it = m_d->fields.begin(); it != m_d->fields.end(); ++it) {
        writer.key(it.key());
        // A null field that has a source is written as that source; any other field, null
        // included, is written as is.
        if (const ImageSourcePtr s = source(it.key()))
            s->write(writer);
        else
            writer.value(it.value());
    }
    writer.endObject();
}

bool Record::has(std::string_view key) const
{
    return jsonHas(m_d->fields, key);
}

const Json* Record::get(std::string_view key) const
{
    return jsonFind(m_d->fields, key);
}

std::optional<double> Record::number(std::string_view key) const
{
    return jsonNumber(m_d->fields, key);
}

double Record::numberOr(std::string_view key, double fallback) const
{
    return jsonNumberOr(m_d->fields, key, fallback);
}

std::optional<std::string> Record::string(std::string_view key) const
{
    // Sources are checked first because their fields hold null.
    if (const ImageSourcePtr s = source(key))
        return s->toText();
    return jsonString(m_d->fields, key);
}

std::string Record::stringOr(std::string_view key, std::string_view fallback) const
{
    auto s = string(key);
    return s ? std::move(*s) : std::string(fallback);
}

std::optional<bool> Record::boolean(std::string_view key) const
{
    return jsonBool(m_d->fields, key);
}

bool Record::isTrue(std::string_view key) const
{
    return jsonIsTrue(m_d->fields, key);
}

bool Record::isFalse(std::string_view key) const
{
    return jsonIsFalse(m_d->fields, key);
}

ImageSourcePtr Record::source(std::string_view key) const
{
    for (const auto& [k, src] : m_d->sources)
        if (k == key)
            return src;
    return nullptr;
}

std::vector<std::string> Record::keys() const
{
    std::vector<std::string> out;
    // A foreign record has no keys.
    if (isForeign())
        return out;
    for (auto it = m_d->fields.begin(); it != m_d->fields.end(); ++it)
        out.push_back(it.key());
    return out;
}

Record Record::with(const Patch& patch) const
{
    // An empty patch or a foreign record returns a copy sharing the same Data.
    if (patch.empty() || isForeign())
        return *this;
    // Copies the Data; the copied sources still point to the same ImageSource objects.
    auto d = std::make_shared<Data>(*m_d);
    const auto dropSource = [&](const std::string& key) {
        std::erase_if(d->sources, [&](const auto& p) { return p.first == key; });
    };
    for (const Patch::Op& op : patch.ops()) {
        switch (op.kind) {
        case Patch::Kind::Set:
            // Every op first drops any source held for the key, so a key never has two.
            dropSource(op.key);
            // Setting a string on a source key hoists it as the constructor does.
            if (isSourceKey(op.key) && op.value.is_string()) {
                d->sources.emplace_back(op.key, ImageSource::make(op.value.get<std::string>()));
                jsonSet(d->fields, op.key, nullptr);
            } else {
                jsonSet(d->fields, op.key, op.value);
            }
            break;
        case Patch::Kind::SetSource:
            dropSource(op.key);
            if (op.source) {
                d->sources.emplace_back(op.key, op.source);
                jsonSet(d->fields, op.key, nullptr);
            } else {
                jsonErase(d->fields, op.key);
            }
            break;
        case Patch::Kind::Unset:
            dropSource(op.key);
            jsonErase(d->fields, op.key);
            break;
        }
    }
    return Record(std::shared_ptr<const Data>(std::move(d)));
}

bool Record::operator==(const Record& other) const
{
    // Shared Data is equal at once, without comparing contents.
    if (m_d == other.m_d)
        return true;
    // Fields compare their null values too, so source keys must match by position; the sources are
    // then compared by text.
    if (m_d->fields != other.m_d->fields || m_d->sources.size() != other.m_d->sources.size())
        return false;
    for (const auto& [key, src] : m_d->sources) {
        const ImageSourcePtr o = other.source(key);
        if (!o || !src->sameText(*o))
            return false;
    }
    return true;
}

} // namespace vellumo

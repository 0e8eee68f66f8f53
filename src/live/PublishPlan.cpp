/*
 * Works out which masks a publish replaces and which mask ids to keep afterwards. Ids are keyed by
 * capture mode. They come from the mask the document was opened from, from the document metadata
 * (valid only when lastPublishedEventId matches the current event) and from publish results. A
 * Video publish covers VideoHd too: it replaces both masks, and a successful one drops the VideoHd
 * id. Helpers also classify publish errors, strip a message tag, fold accents and format ISO
 * dates.
 */
#include "live/PublishPlan.h"

#include "config/ServiceError.h"
#include "live/PublishRules.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>

namespace vellumo {

namespace {

std::optional<CaptureMode> modeOf(const std::string& key)
{
    return fromString<CaptureMode>(key);
}

QString publishPlanText(const Json& metadata, std::string_view key)
{
    const Json* v = jsonFind(metadata, key);
    // A missing or non-string value reads as empty text.
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// The remembered ids, when they belong to `eventId`.
MaskIds rememberedFor(const Json& metadata, const QString& eventId)
{
    MaskIds out;
    // An empty eventId gives nothing, even when the stored event id is empty as well.
    if (eventId.isEmpty() || publishPlanText(metadata, "lastPublishedEventId") != eventId)
        return out;
    const Json* ids = jsonFind(metadata, "lastPublishedMaskIds");
    if (!jsonIsObject(ids))
        return out;
    for (auto it = ids->begin(); it != ids->end(); ++it) {
        const auto mode = modeOf(it.key());
        // Keys that name no mode, and ids that are empty or not strings, are dropped.
        if (mode && it.value().is_string() && !it.value().get<std::string>().empty())
            out[*mode] = QString::fromStdString(it.value().get<std::string>());
    }
    return out;
}

void applySuccesses(MaskIds& ids, const std::vector<PublishResult>& results)
{
    for (const PublishResult& r : results) {
        if (!r.success)
            continue;
        if (!r.maskId.isEmpty())
            ids[r.mode] = r.maskId;
        // A successful Video result removes any VideoHd id, even when the result carries no mask
        // id of its own.
        if (r.mode == CaptureMode::Video)
            ids.erase(CaptureMode::VideoHd);
    }
}

} // namespace

MaskIds masquesDOrigine(const std::optional<MasqueDOrigine>& origin, const QString& templateId, const QString& eventId)
{
    // Origin ids count only for the same template and the same event; empty ids are skipped.
    if (!origin || origin->templateId != templateId || origin->eventId != eventId)
        return {};
    MaskIds out;
    for (const auto& [mode, id] : origin->maskIds)
        if (!id.isEmpty())
            out[mode] = id;
    return out;
}

std::vector<CaptureMode> modesInitiaux(const MaskIds& origin, const std::vector<CaptureMode>& offered, int zoneCount)
{
    std::vector<CaptureMode> out;
    for (const auto& [stored, id] : origin) {
        // A VideoHd id is offered as Video; origin ids for both Video and VideoHd give Video once,
        // because of the duplicate check below.
        const CaptureMode mode = stored == CaptureMode::VideoHd ? CaptureMode::Video : stored;
        if (std::find(offered.begin(), offered.end(), mode) == offered.end())
            continue;
        if (!nombreDeZonesAccepte(mode, zoneCount) || std::find(out.begin(), out.end(), mode) != out.end())
            continue;
        out.push_back(mode);
    }
    return out;
}

MaskIds masquesConnus(const MaskIds& origin, const Json& metadata, const QString& eventId,
    const std::vector<CaptureMode>& chosen)
{
    MaskIds known = origin;
    // Metadata from another event, or an empty event id, leaves the origin ids as they are.
    if (publishPlanText(metadata, "lastPublishedEventId") != eventId || eventId.isEmpty())
        return known;
    // When the per-mode object exists, it takes precedence over lastPublishedMaskId even if it
    // yields no id; its ids override origin ids for the same mode.
    if (jsonIsObject(jsonFind(metadata, "lastPublishedMaskIds"))) {
        for (const auto& [mode, id] : rememberedFor(metadata, eventId))
            known[mode] = id;
        return known;
    }
    const QString single = publishPlanText(metadata, "lastPublishedMaskId");
    // Without that object, the one stored id is assumed for every chosen mode.
    if (!single.isEmpty())
        for (CaptureMode mode : chosen)
            known[mode] = single;
    return known;
}

std::vector<QString> masquesARemplacer(CaptureMode mode, const MaskIds& known)
{
    std::vector<QString> out;
    // An id already listed is skipped, so Video and VideoHd sharing one id give a single entry.
    auto add = [&](CaptureMode m) {
        const auto it = known.find(m);
        if (it != known.end() && !it->second.isEmpty() && std::find(out.begin(), out.end(), it->second) == out.end())
            out.push_back(it->second);
    };
    add(mode);
    if (mode == CaptureMode::Video)
        add(CaptureMode::VideoHd);
    return out;
}

MaskIds masquesApresPublication(const Json& metadata, const QString& eventId, const std::vector<PublishResult>& results)
{
    // Starts from the remembered metadata ids only; origin ids are not merged here.
    MaskIds ids = rememberedFor(metadata, eventId);
    applySuccesses(ids, results);
    return ids;
}

MasqueDOrigine origineApresPublication(MasqueDOrigine origin, const std::vector<PublishResult>& results)
{
    applySuccesses(origin.maskIds, results);
    return origin;
}

Json maskIdsToJson(const MaskIds& ids)
{
    Json out = Json::object();
    for (const auto& [mode, id] : ids)
        out[std::string(toString(mode))] = id.toStdString();
    return out;
}

bool refusParLaPortee(const std::exception_ptr& error)
{
    // No error is no refusal, and any exception other than ServiceError also gives false.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        return isScopeRefusal(e);
    } catch (...) {
        return false;
    }
}

bool sansReponseDuMoteur(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        // Network failures count here only when they are not scope refusals, so this and
        // refusParLaPortee never both return true.
        return e.kind() == ServiceError::Kind::Network && !isScopeRefusal(e);
    } catch (...) {
        return false;
    }
}

QString messageSansEtiquette(const QString& message)
{
    // Removes one leading bracketed tag and the spaces after it; e.g. "[E_X] Échec" gives "Échec".
    static const QRegularExpression tag(QStringLiteral("^\\[[A-Za-z0-9_-]+\\]\\s*"));
    QString out = message;
    return out.remove(tag);
}

QString plierAccents(const QString& text)
{
    // Form D splits an accented letter into its base letter and combining marks; the loop drops
    // marks in U+0300–U+036F, so "Été" ends as "ete".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar ch : decomposed)
        if (ch.unicode() < 0x0300 || ch.unicode() > 0x036F)
            out.append(ch);
    return out.toLower();
}

QString formatIsoDate(const QString& text, const QString& language)
{
    // The day must be followed by the end of the text, T or whitespace, so a timestamp passes but
    // extra digits after the day do not.
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:$|[T\\s])"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Out-of-range parts such as month 13 give an empty result.
    if (!date.isValid())
        return {};
    // Only the first two letters count, so "en-US" gets month first, "de" gets dots, and any other
    // language gets day/month/year.
    const QString lang = language.left(2).toLower();
    if (lang == QLatin1String("en"))
        return date.toString(QStringLiteral("MM/dd/yyyy"));
    if (lang == QLatin1String("de"))
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

} // namespace vellumo

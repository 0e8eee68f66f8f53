#pragma once

// The bookkeeping of a publication: which masks of the project an event
// still holds, which of them a new mask replaces, the mask ids the project
// remembers afterwards, and the small text rules of the publish dialog.
// Pure functions.
//
// Mask ids are only meaningful within their event (an engine may number
// masks per event), so the project's remembered ids are used and carried
// only for the event they were published to. An empty id is never kept.

#include "core/Json.h"
#include "live/DeepLinkModel.h"

#include <QString>

#include <exception>

#include <map>
#include <optional>
#include <vector>

namespace vellumo {

using MaskIds = std::map<CaptureMode, QString>;

// One mode's outcome in a publish run.
struct PublishResult
{
    CaptureMode mode = CaptureMode::PhotoNoAi;
    bool success = false;
    QString maskId;          // on success; may be empty when the engine named none
    QString error;           // on failure
    bool scopeRefused = false; // the failure was the URL scope's refusal
    bool noAnswer = false;     // the engine did not answer (no explanation of its own)
    bool ancienNonRetire = false;
};

// The masks a layout was opened from, for that layout and event; empty otherwise.
MaskIds masquesDOrigine(const std::optional<MasqueDOrigine>& origin, const QString& templateId, const QString& eventId);

// The modes ticked when an event is chosen: those of its origin masks
// ("video_hd" read as "video"), kept when offered and accepted for the zone
// count, without repeats, in mode order.
std::vector<CaptureMode> modesInitiaux(
    const MaskIds& origin, const std::vector<CaptureMode>& offered, int zoneCount);

// The project's masks that `eventId` may still hold, by mode: the origin
// masks, overlaid by the project's remembered ids when they were published
// to that event (`lastPublishedMaskIds`, else the single
// `lastPublishedMaskId` for every chosen mode).
MaskIds masquesConnus(const MaskIds& origin, const Json& metadata, const QString& eventId,
    const std::vector<CaptureMode>& chosen);

// The masks to test for `mode`: "video" also replaces the "video_hd" one.
std::vector<QString> masquesARemplacer(CaptureMode mode, const MaskIds& known);

// The project's mask ids after a run: those remembered for the same event,
// with each success's new id, and no "video_hd" once "video" succeeded.
MaskIds masquesApresPublication(const Json& metadata, const QString& eventId, const std::vector<PublishResult>& results);

// An origin record whose ids follow the run's successes.
MasqueDOrigine origineApresPublication(MasqueDOrigine origin, const std::vector<PublishResult>& results);

// {"photo_ia": "…", …}
Json maskIdsToJson(const MaskIds& ids);

// The URL scope refused the request itself (it never left). An engine
// message that merely quotes the refusal's words is not one.
bool refusParLaPortee(const std::exception_ptr& error);

// The engine did not answer: the connection failed or was dropped before a
// full answer came (the transport's own text says nothing to an operator).
bool sansReponseDuMoteur(const std::exception_ptr& error);

// The error text shown for a failed mode: without a leading "[tag]" and the
// blanks after it.
QString messageSansEtiquette(const QString& message);

// Canonical decomposition, combining marks U+0300 to U+036F removed, lower case.
QString plierAccents(const QString& text);

// "YYYY-MM-DD" (then the end, "T" or a blank) of an existing date, in the
// language's short form (fr 05/03/2024, en 03/05/2024, de 05.03.2024);
// empty for anything else.
QString formatIsoDate(const QString& text, const QString& language);

} // namespace vellumo

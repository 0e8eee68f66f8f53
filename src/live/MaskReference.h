#pragma once

// The program's reference to one mask on the live engine, carried by deep
// links and by the mask-to-edit flow. Ids that come from outside (a link)
// must pass the checks below before a reference exists: they end up in
// engine paths.

#include "document/Enums.h"

#include <QString>

#include <optional>

namespace vellumo {

struct MaskReference
{
    QString eventId;
    QString eventName; // as the link gave it; may be ""
    QString maskId;
    CaptureMode mode = CaptureMode::PhotoIa;

    // A reference from outside texts: the event id 1 to 50 and the mask id
    // 1 to 64 letters, digits, "_" or "-", the mode exactly one of the six
    // wire texts. Nothing when any check fails.
    static std::optional<MaskReference> fromTexts(
        const QString& eventId, const QString& eventName, const QString& maskId, const QString& mode);

    friend bool operator==(const MaskReference&, const MaskReference&) = default;
};

bool isLinkEventId(const QString& id);
bool isLinkMaskId(const QString& id);

} // namespace vellumo

#include "live/MaskReference.h"

#include <QRegularExpression>

namespace vellumo {

// Anchored patterns: a plain "$" would also match before a final line feed,
// so "ev1\n" would pass.
bool isLinkEventId(const QString& id)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,50}")));
    return pattern.match(id).hasMatch();
}

bool isLinkMaskId(const QString& id)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    return pattern.match(id).hasMatch();
}

std::optional<MaskReference> MaskReference::fromTexts(
    const QString& eventId, const QString& eventName, const QString& maskId, const QString& mode)
{
    const auto captureMode = fromString<CaptureMode>(mode.toStdString());
    if (!isLinkEventId(eventId) || !isLinkMaskId(maskId) || !captureMode)
        return std::nullopt;
    return MaskReference{eventId, eventName, maskId, *captureMode};
}

} // namespace vellumo

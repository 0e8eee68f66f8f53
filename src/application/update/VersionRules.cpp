/*
 * Applies the version rules: ordering goes through the core comparison, the update status follows
 * from whether an update exists and from the minimum, and display text is collapsed and capped at
 * 32 characters.
 */
#include "application/update/VersionRules.h"

#include "platform/VersionOrder.h"

namespace vellumo {

namespace {

constexpr qsizetype VERSION_SHOWN_MAX = 32;

} // namespace

bool versionInferieure(QStringView a, QStringView b)
{
    return compareVersionCore(a, b) < 0;
}

QString toString(StatutMaj statut)
{
    switch (statut) {
    case StatutMaj::Optional:
        return QStringLiteral("optional");
    case StatutMaj::Required:
        return QStringLiteral("required");
    case StatutMaj::None:
        break;
    }
    return QStringLiteral("none");
}

StatutMaj statutMiseAJour(const QString& running, const std::optional<QString>& minimum, bool hasUpdate)
{
    if (!hasUpdate)
        return StatutMaj::None;
    if (minimum && versionInferieure(running, *minimum))
        return StatutMaj::Required;
    return StatutMaj::Optional;
}

QString versionAffichee(const QString& version)
{
    QString shown = version.simplified();
    if (shown.size() > VERSION_SHOWN_MAX) {
        // Example: 40 characters keep the first 31 plus the ellipsis, 32 in all; one fewer when
        // the cut would split a surrogate pair.
        qsizetype cut = VERSION_SHOWN_MAX - 1;
        if (shown.at(cut - 1).isHighSurrogate())
            --cut;
        shown = shown.left(cut) + QChar(0x2026);
    }
    return shown;
}

} // namespace vellumo

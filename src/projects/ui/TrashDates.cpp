#include "projects/ui/TrashDates.h"

#include <QDateTime>

namespace vellumo {

namespace {

// Fixed per language rather than the locale's short format, which varies
// with the system (two-digit years, missing leading zeros).
QString patternFor(const QString& language)
{
    const QString base = language.section(QLatin1Char('-'), 0, 0).toLower();
    if (base == QLatin1String("en"))
        return QStringLiteral("MM/dd/yyyy");
    if (base == QLatin1String("de"))
        return QStringLiteral("dd.MM.yyyy");
    // fr, es, it, pt
    return QStringLiteral("dd/MM/yyyy");
}

QDateTime readUtc(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm"}) {
        QDateTime at = QDateTime::fromString(t, QString::fromLatin1(format));
        if (at.isValid()) {
            at.setTimeZone(QTimeZone::utc());
            return at;
        }
    }
    QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (iso.isValid() && iso.timeSpec() == Qt::LocalTime)
        iso.setTimeZone(QTimeZone::utc()); // no zone written: the database's UTC
    return iso;
}

} // namespace

QString trashDate(const QString& deletedAt, const QString& language, const QTimeZone& zone)
{
    const QDateTime at = readUtc(deletedAt);
    if (!at.isValid())
        return {};
    return at.toTimeZone(zone).toString(patternFor(language));
}

} // namespace vellumo

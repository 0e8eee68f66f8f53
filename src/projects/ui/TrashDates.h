#pragma once

#include <QString>
#include <QTimeZone>

namespace vellumo {

// The day a project went to the trash, as the interface language writes a
// date: two-digit day and month and four-digit year, in that language's
// order ("05/03/2024" in French, "03/05/2024" in English, "05.03.2024" in
// German). `deletedAt` is the database's UTC text ("2024-03-05 00:30:00",
// ISO forms accepted); the day is the one in `zone`. Empty when the text is
// not a date.
QString trashDate(const QString& deletedAt, const QString& language, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace vellumo

#include "live/DeepLinkLog.h"

#include "core/IsoTime.h"
#include "platform/FileSystemService.h"
#include "platform/PlatformPaths.h"

#include <QDateTime>

namespace vellumo {

DeepLinkLog::DeepLinkLog(std::shared_ptr<const FileSystemService> files, std::function<QDateTime()> now)
    : m_files(std::move(files))
    , m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
    // One thread: lines reach the file in the order they were handed over.
    m_writer.setMaxThreadCount(1);
}

DeepLinkLog::~DeepLinkLog()
{
    flush();
}

void DeepLinkLog::flush()
{
    m_writer.waitForDone();
}

QString DeepLinkLog::filePath() const
{
    return PlatformPaths::appData() + QLatin1Char('/') + QLatin1String(RELATIVE_PATH);
}

void DeepLinkLog::logDeepLink(const QString& message)
{
    if (!m_files)
        return;
    const QString line = QString::fromStdString(toIsoUtc(m_now())) + QLatin1Char(' ') + escapeControls(message) +
        QLatin1Char('\n');
    const QString file = filePath();
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    m_writer.start([files = m_files, folder, file, line] {
        try {
            files->mkdir(folder, true);
            files->writeTextFile(file, line, WriteMode::Append);
        } catch (...) {
        }
    });
}

QString DeepLinkLog::escapeControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (category != QChar::Other_Control && category != QChar::Separator_Line &&
            category != QChar::Separator_Paragraph) {
            out += c;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else {
            out += QLatin1String("\\u") + QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
        }
    }
    return out;
}

QString DeepLinkLog::shownText(const QString& text)
{
    if (text.size() <= SHOWN_LENGTH)
        return text;
    // Never half of a surrogate pair.
    const qsizetype cut = text[SHOWN_LENGTH - 1].isHighSurrogate() ? SHOWN_LENGTH - 1 : SHOWN_LENGTH;
    return text.left(cut) + QStringLiteral("…(%1 caractères)").arg(text.size());
}

} // namespace vellumo

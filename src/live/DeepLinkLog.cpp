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

namespace {

// Characters that would break a trace line, or hide or reorder what a reader
// of it sees: controls, line and paragraph separators, format characters
// (bidirectional overrides and isolates, invisible marks and joiners), and
// halves of a surrogate pair without the other half.
bool writtenOut(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString DeepLinkLog::escapeControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        char32_t code = c.unicode();
        qsizetype width = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[i + 1]);
            width = 2;
        }
        if (!writtenOut(code)) {
            out += QStringView(text).mid(i, width);
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\r')) {
            out += QLatin1String("\\r");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1String("\\t");
        } else {
            for (qsizetype k = i; k < i + width; ++k)
                out += QLatin1String("\\u") + QString::number(text[k].unicode(), 16).rightJustified(4, QLatin1Char('0'));
        }
        i += width - 1;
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

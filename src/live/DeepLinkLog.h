#pragma once

// The trace file of incoming links, "logs/vellumo-deeplink.log" in the
// application-data folder: one line per step, "<UTC time with
// milliseconds> <message>". Callers never wait for it: lines are appended
// through the file-system service by one background writer, in call order,
// and every failure is ignored (a trace must never stop a link).
//
// Links are outside input: control, separator and format characters in a
// message (the bidirectional overrides among them) are written out as
// "\uXXXX", so that a link can neither forge lines nor hide or reorder what
// a reader sees; shownText() shortens a long text.

#include <QDateTime>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace vellumo {

class FileSystemService;

class DeepLinkLog
{
public:
    static constexpr const char* RELATIVE_PATH = "logs/vellumo-deeplink.log";
    // How much of a text from outside a trace line shows.
    static constexpr qsizetype SHOWN_LENGTH = 512;

    // Without a file-system service nothing is written. `now` gives the
    // line's time (UTC); tests fix it.
    explicit DeepLinkLog(std::shared_ptr<const FileSystemService> files,
        std::function<QDateTime()> now = {});
    // Waits for the lines already handed over.
    ~DeepLinkLog();
    DeepLinkLog(const DeepLinkLog&) = delete;
    DeepLinkLog& operator=(const DeepLinkLog&) = delete;

    // Appends one line for `message`; returns at once.
    void logDeepLink(const QString& message);
    // Blocks until every line handed over so far is written (tests, exit).
    void flush();

    QString filePath() const;

    // `text` past SHOWN_LENGTH characters cut, with its length:
    // "…(5000 caractères)".
    static QString shownText(const QString& text);
    // Control, separator and format characters written out ("\n",
    // "\u0007", "\u202e"), nothing cut.
    static QString escapeControls(const QString& text);

private:
    std::shared_ptr<const FileSystemService> m_files;
    std::function<QDateTime()> m_now;
    QThreadPool m_writer;
};

} // namespace vellumo

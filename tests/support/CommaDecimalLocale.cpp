/*
 * Switches the C library's LC_NUMERIC to a locale whose decimal point is a comma for as long as
 * the object lives. It first tries a few installed French and German names, then compiles a
 * minimal locale with localedef into the temporary directory and points LOCPATH there. The
 * previous LC_NUMERIC name and LOCPATH state are recorded before either attempt so the destructor
 * can put both back.
 */
#include "support/CommaDecimalLocale.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>

namespace vellumo::test {

namespace {

// A locale holding only a number format, and a character map holding only
// the characters that format uses: enough for localedef, which then needs
// none of the system's locale sources.
constexpr const char* LOCALE_SOURCE = "LC_NUMERIC\n"
                                      "decimal_point \",\"\n"
                                      "thousands_sep \"\"\n"
                                      "grouping -1\n"
                                      "END LC_NUMERIC\n";
constexpr const char* CHARMAP = "<code_set_name> VELLUMO-TEST\n"
                                "<comment_char> %\n"
                                "<escape_char> /\n"
                                "CHARMAP\n"
                                "<U002C> /x2c COMMA\n"
                                "<U002E> /x2e FULL STOP\n"
                                "END CHARMAP\n";
constexpr const char* BUILT_NAME = "xx_COMMA";

bool decimalIsComma()
{
    const std::lconv* conv = std::localeconv();
    // A locale that loads but still reports "." or a longer separator is refused.
    return conv && conv->decimal_point && std::string(conv->decimal_point) == ",";
}

bool writeFile(const QString& path, const char* text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) > 0;
}

} // namespace

CommaDecimalLocale::CommaDecimalLocale()
{
    // The name is copied at once because a later setlocale call may overwrite the string returned
    // here.
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    m_previous = current ? current : "C";
    // Set-but-empty and unset are kept apart so the destructor can restore either state exactly.
    m_hadLocPath = qEnvironmentVariableIsSet("LOCPATH");
    m_previousLocPath = qgetenv("LOCPATH");
    // Building runs only when no installed name worked.
    m_active = tryInstalled() || tryBuilt();
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::setlocale(LC_NUMERIC, m_previous.c_str());
    if (m_hadLocPath)
        qputenv("LOCPATH", m_previousLocPath);
    else
        qunsetenv("LOCPATH");
}

bool CommaDecimalLocale::tryInstalled()
{
    // Tried in order; a failed setlocale leaves the locale unchanged, so each name starts from the
    // same state.
    for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_NUMERIC, name) && decimalIsComma()) {
            m_name = name;
            return true;
        }
    return false;
}

bool CommaDecimalLocale::tryBuilt()
{
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty() || !m_dir.isValid())
        return false;
    const QString source = m_dir.filePath(QStringLiteral("source"));
    const QString charmap = m_dir.filePath(QStringLiteral("charmap"));
    if (!writeFile(source, LOCALE_SOURCE) || !writeFile(charmap, CHARMAP))
        return false;
    // -c: the other categories are missing on purpose.
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(localedef, {QStringLiteral("-c"), QStringLiteral("-i"), source, QStringLiteral("-f"), charmap,
                                 m_dir.filePath(QString::fromLatin1(BUILT_NAME))});
    // The exit status is not read; the build is judged only by whether setlocale can load the
    // result below.
    process.waitForFinished();
    // LOCPATH makes the C library look up locale names in the temporary directory, where localedef
    // wrote xx_COMMA; it stays set, for child processes too, until the destructor.
    qputenv("LOCPATH", m_dir.path().toLocal8Bit());
    if (!std::setlocale(LC_NUMERIC, BUILT_NAME) || !decimalIsComma())
        return false;
    m_name = BUILT_NAME;
    return true;
}

} // namespace vellumo::test

#pragma once

// Switches the C library's number format (LC_NUMERIC) to one whose decimal
// separator is a comma, as a French or German desktop session does once
// QApplication has adopted the user's locale. Restores the previous format
// on destruction. Number texts read or written with strtod or printf change
// under it; texts of the program's files and CSS must not.

#include <QByteArray>
#include <QTemporaryDir>

#include <string>

namespace vellumo::test {

class CommaDecimalLocale
{
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // False when no such locale could be installed or built (no localedef).
    bool active() const { return m_active; }
    // The locale's name, for a child process's LC_NUMERIC (LOCPATH, set
    // here when the locale was built, is inherited with the environment).
    const std::string& name() const { return m_name; }

private:
    bool tryInstalled();
    bool tryBuilt();

    QTemporaryDir m_dir;
    std::string m_previous;
    std::string m_name;
    QByteArray m_previousLocPath;
    bool m_hadLocPath = false;
    bool m_active = false;
};

} // namespace vellumo::test

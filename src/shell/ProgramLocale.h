#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>

class QTranslator;

namespace vellumo {

// Makes Qt speak the interface's language while it lives: QLocale's default
// (what Qt formats by itself, such as the names of file types), and Qt's
// translations of its own texts (standard buttons, the file dialog, the
// menus of text fields), read from the system's Qt translation files
// (Debian's qt6-translations-l10n; without them Qt's texts stay English).
// It follows every language change of the installed translations; with
// none installed it changes nothing. Its end puts back Qt's locale and
// texts as they were.
class ProgramLocale : public QObject
{
    Q_OBJECT
public:
    explicit ProgramLocale(QObject* parent = nullptr);
    ~ProgramLocale() override;

    // The language Qt follows now; empty before any.
    QString language() const { return m_language; }

private:
    void follow();

    QLocale m_before;
    QTranslator* m_texts = nullptr;
    QString m_language;
    // Every locale made the default so far, kept alive: a thread copying
    // the default as it is replaced never holds a locale already freed.
    QHash<QString, QLocale> m_defaults;
};

} // namespace vellumo

#pragma once

#include "kit/Tr.h"

#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace vellumo {

class LocalStorage;

// The program's translations: resources/i18n/<language>/<owner>.json, each
// owner (the folder of the subsystem that owns the top-level keys) adding
// its part of one tree per language. A text is named by its path
// ("update.required.title"); a missing text comes from the base language of a
// regional code ("en-US" → "en") and then from French, which is complete.
class I18n : public QObject
{
    Q_OBJECT
public:
    struct Language
    {
        const char* code;
        const char* label;
    };
    // The interface languages in display order.
    static constexpr std::array<Language, 6> LANGUAGES = {{
        {"fr", "Français"},
        {"en", "English"},
        {"de", "Deutsch"},
        {"es", "Español"},
        {"it", "Italiano"},
        {"pt", "Português"},
    }};
    static constexpr const char* FALLBACK_LANGUAGE = "fr";
    static constexpr const char* STORAGE_KEY = "vellumo-language";
    static constexpr const char* RESOURCE_ROOT = ":/i18n";

    // Translations read from `resourceRoot`/<language>/*.json, in French
    // until a language is chosen; the chosen language is remembered in
    // `storage`, which outlives them.
    I18n(QString resourceRoot, LocalStorage& storage, QObject* parent = nullptr);

    // Makes a set of translations the program's current one while it
    // lives: t(), the bindings and the current language read it, from any
    // thread. Its end puts back the one installed before. The page root
    // holds the program's (compiled-in resources, language detected); the
    // test main one for the whole run, back in French before each test.
    class Install
    {
    public:
        explicit Install(I18n& i18n);
        ~Install();
        Install(const Install&) = delete;
        Install& operator=(const Install&) = delete;

    private:
        I18n& m_i18n;
        I18n* m_previous;
    };
    // The installed translations; null when none are.
    static I18n* installed();
    // The text of `key` in the installed translations' language; the key
    // itself when none are installed.
    static QString t(const QString& key, const TrParams& params = {});
    // The installed translations' language and locale (French when none).
    static QString currentLanguage();
    static QLocale currentLocale();
    // Calls `changed` at each language change of the installed translations
    // while `context` lives (never without installed translations).
    static QMetaObject::Connection onLanguageChanged(QObject* context, std::function<void()> changed);

    QString language() const;
    // The locale of number and date formatting, following the language.
    QLocale locale() const { return QLocale(language()); }
    // Switches the language, remembers it under "vellumo-language" and, when
    // it differs, announces it with languageChanged().
    void changeLanguage(const QString& code);
    // The stored language, else the system's; remembered under
    // "vellumo-language".
    void detectLanguage();
    // The language remembered under "vellumo-language"; none before any.
    std::optional<QString> storedLanguage() const;

    QString translate(const QString& key, const TrParams& params = {}) const;
    // Whether `language` (or the languages it falls back on) has `key`.
    bool hasKey(const QString& key) const;
    // Every key of one language's resources, plural forms included.
    QStringList keys(const QString& language) const;
    // Every language folder found under the resource root.
    QStringList availableLanguages() const;
    // The raw text of `key` in exactly `language` (no fallback).
    std::optional<QString> rawText(const QString& language, const QString& key) const;

    // The detection rule: a stored code wins, else the system's locale name
    // ("de_DE" → "de-DE"), else French.
    static QString detect(const std::optional<QString>& stored, const QString& systemLocaleName);
    // Whether `count` takes the _one form in `language` (French and
    // Portuguese: 0 and 1 and anything between; the others: exactly 1).
    static bool takesOne(const QString& language, double count);
    // Fills {{name}} placeholders with the values as they are, unescaped.
    static QString interpolate(const QString& text, const TrParams& params);

    // Keep a widget's text in the current language: applied now and again at
    // each language change while the widget lives. Binding the same role of
    // the same widget again replaces the previous binding. Labels show plain
    // text only; buttons show "&" as typed.
    static void bindText(QLabel* label, Tr text);
    static void bindText(QAbstractButton* button, Tr text);
    static void bindPlaceholder(QLineEdit* edit, Tr text);
    static void bindToolTip(QWidget* widget, Tr text);
    static void bindAccessibleName(QWidget* widget, Tr text);
    static void bindWindowTitle(QWidget* widget, Tr text);
    // Runs `apply` now and at each language change while `owner` lives.
    // Deleting the returned object ends the binding.
    static QObject* bind(QObject* owner, std::function<void()> apply);
    // For buttons: "&" is otherwise read as a shortcut marker.
    static QString buttonText(const QString& text);

signals:
    void languageChanged(const QString& language);

private:
    using TextMap = QHash<QString, QString>;
    const TextMap& textsLocked(const QString& language) const;
    TextMap load(const QString& language) const;
    std::optional<QString> lookupLocked(const QString& key, const TrParams& params) const;
    QStringList chain(const QString& language) const;

    QString m_root;
    LocalStorage& m_storage;
    mutable QMutex m_mutex;
    QString m_language = QString::fromLatin1(FALLBACK_LANGUAGE);
    mutable QHash<QString, TextMap> m_texts;
    mutable QSet<QString> m_warned;
};

} // namespace vellumo

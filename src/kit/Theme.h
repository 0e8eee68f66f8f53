#pragma once

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace vellumo {

class DesignTokens;
class LocalStorage;

// Dark or light, chosen per machine (local storage "vellumo-theme", dark when
// absent). Applying a theme sets the application's generated style sheet,
// palette and font; apply it before the main window first shows.
class Theme : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* STORAGE_KEY = "vellumo-theme";
    static constexpr const char* DARK = "dark";
    static constexpr const char* LIGHT = "light";

    // The choice is kept in `storage`, which outlives the theme.
    explicit Theme(LocalStorage& storage, QObject* parent = nullptr);
    ~Theme() override;

    // Makes a theme the program's current one while it lives: the static
    // functions below and the painters read it. Its end puts back the theme
    // installed before, and the application's look from before the
    // installed theme applied anything. The page root holds the program's;
    // the test main one per test.
    class Install
    {
    public:
        explicit Install(Theme& theme);
        ~Install();
        Install(const Install&) = delete;
        Install& operator=(const Install&) = delete;

    private:
        Theme& m_theme;
        Theme* m_previous;
    };
    // The installed theme; null when none is.
    static Theme* installed();
    // Calls `changed` at each themeChanged() of the installed theme while
    // `context` lives (never without an installed theme).
    static QMetaObject::Connection onChanged(QObject* context, std::function<void()> changed);

    // The installed theme's stored choice, else "dark".
    static QString getTheme();
    // Applies the stored theme to the application.
    static void applyTheme();
    // Applies `theme` and stores it in the installed theme's storage;
    // themeChosen() tells whoever keeps the setting of the same name.
    // Without an installed theme nothing happens.
    static void setTheme(const QString& theme);
    // The theme last applied ("dark" before any).
    static QString current();

    // The application's style sheet for `theme`: every resources/styles/*.qss
    // (base.qss first) with the tokens resolved; made once per theme.
    static QString styleSheet(const QString& theme);
    // The same from given tokens and sheets, for checks. Unknown tokens are
    // listed in `unknown`.
    static QString generate(const DesignTokens& tokens, const QString& theme, const QStringList& sheets,
        QStringList* unknown = nullptr);
    // The raw sheets in the order they are joined.
    static QStringList styleSources();

    // A colour token of the current theme, for code that paints.
    static QColor color(const QString& token);
    // A pixel-length token ("--radius-md" → 8).
    static int pixels(const QString& token, int fallback = 0);

signals:
    // The applied theme changed: painters read their colours again.
    void themeChanged(const QString& theme);
    // The user chose a theme through setTheme().
    void themeChosen(const QString& theme);

private:
    void apply(const QString& theme);
    // Puts back the application's look from before this theme's first apply.
    void restoreLook();

    struct Look
    {
        QString styleSheet;
        QPalette palette;
        QFont font;
        QVariant themeProperty;
    };
    LocalStorage& m_storage;
    QString m_current = QString::fromLatin1(DARK);
    std::optional<Look> m_before;
    // Fusion under the style sheet this class set.
    bool m_fusionSet = false;
};

} // namespace vellumo

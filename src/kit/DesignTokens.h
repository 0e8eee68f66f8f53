#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vellumo {

struct Rgba;

// The design tokens: CSS custom properties with their dark values under
// ":root" and the light overrides under "[data-theme=light]". Values are read
// with var(--…) resolved and every CSS colour turned into the form Qt's style
// sheets read ("#rrggbb", or "#aarrggbb" when translucent: Qt reads eight hex
// digits with the alpha first, CSS with the alpha last).
class DesignTokens
{
public:
    static constexpr const char* DARK = "dark";
    static constexpr const char* LIGHT = "light";

    static DesignTokens parse(const QString& css);
    // The program's tokens (resources/styles/tokens.css).
    static const DesignTokens& builtIn();

    QStringList names() const;
    // The value in `theme`, ready for a Qt style sheet; nullopt when unknown.
    std::optional<QString> value(const QString& theme, const QString& name) const;
    std::optional<QColor> color(const QString& theme, const QString& name) const;
    // A pixel length ("12px" → 12).
    std::optional<int> pixels(const QString& theme, const QString& name) const;

    // A Qt style sheet written with CSS colours and var(--…) turned into one
    // that Qt reads. Unknown tokens are left as written and listed in
    // `unknown`.
    QString expand(const QString& theme, const QString& sheet, QStringList* unknown = nullptr) const;

    // One CSS colour in Qt's form.
    static QString qtColor(const Rgba& color);
    // Every CSS colour inside a declaration value turned into Qt's form.
    static QString convertColors(const QString& value);

private:
    std::optional<QString> raw(const QString& theme, const QString& name, int depth, QStringList* unknown) const;
    QString substitute(const QString& theme, const QString& text, int depth, QStringList* unknown) const;

    QHash<QString, QString> m_root;
    QHash<QString, QString> m_light;
};

} // namespace vellumo

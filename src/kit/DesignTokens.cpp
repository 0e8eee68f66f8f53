/*
 * Reads design tokens out of a CSS text and returns them resolved for a theme. parse puts custom
 * properties from the :root block, and from any block whose selector names the light theme, into
 * two maps. raw and substitute call each other to resolve var() references, under a depth cap.
 * value, color and pixels each return one resolved token in a given shape. expand rewrites every
 * declaration block of a whole Qt style sheet, and convertColors turns CSS colours into Qt's hex
 * form.
 */
#include "kit/DesignTokens.h"

#include "core/CssColor.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Bounds the mutual recursion of raw and substitute, which add one level per call. A chain deeper
// than this, or a token that cites itself, resolves to nullopt instead of recursing forever.
constexpr int kMaxDepth = 16;

QString stripComments(const QString& text)
{
    // Non-greedy and spanning lines, so each comment ends at its first closing marker. The pattern
    // is static, so it is compiled once.
    static const QRegularExpression comment(QStringLiteral(R"(/\*.*?\*/)"),
        QRegularExpression::DotMatchesEverythingOption);
    return QString(text).remove(comment);
}

QString hex2(int v)
{
    // Two lowercase hex digits, zero-padded: 10 gives 0a.
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0'));
}

} // namespace

DesignTokens DesignTokens::parse(const QString& css)
{
    DesignTokens tokens;
    const QString text = stripComments(css);
    qsizetype pos = 0;
    while (true) {
        // Blocks are read flat. The text up to the next opening brace is the selector, and the
        // first closing brace after it ends the block; nesting is not tracked.
        const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open);
        if (close < 0)
            break;
        QString selector = text.mid(pos, open - pos).simplified();
        // Quotes are dropped so that [data-theme="light"] and [data-theme='light'] both pass the
        // test below.
        selector.remove(QLatin1Char('"')).remove(QLatin1Char('\''));
        QHash<QString, QString>* target = nullptr;
        if (selector == QLatin1String(":root"))
            target = &tokens.m_root;
        else if (selector.contains(QLatin1String("[data-theme=light]")))
            target = &tokens.m_light;
        if (target) {
            for (const QString& declaration : text.mid(open + 1, close - open - 1).split(QLatin1Char(';'))) {
                const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
                if (colon < 0)
                    continue;
                const QString name = declaration.left(colon).trimmed();
                // Only custom properties are kept. A later duplicate in the same map replaces the
                // earlier one.
                if (name.startsWith(QLatin1String("--")))
                    target->insert(name, declaration.mid(colon + 1).simplified());
            }
        }
        // Blocks with other selectors are skipped whole, but pos still moves past them.
        pos = close + 1;
    }
    return tokens;
}

const DesignTokens& DesignTokens::builtIn()
{
    // Loaded once, on the first call, as a function-local static. A missing resource gives an
    // empty set, so every lookup then returns nullopt.
    static const DesignTokens tokens = [] {
        QFile file(QStringLiteral(":/styles/tokens.css"));
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning() << "[theme] jetons de style introuvables :" << file.fileName();
            return DesignTokens();
        }
        return parse(QString::fromUtf8(file.readAll()));
    }();
    return tokens;
}

QStringList DesignTokens::names() const
{
    // Root names first, then names that only the light theme defines, so each name appears once
    // before sorting.
    QStringList out = m_root.keys();
    for (auto it = m_light.cbegin(); it != m_light.cend(); ++it)
        if (!m_root.contains(it.key()))
            out << it.key();
    out.sort();
    return out;
}

std::optional<QString> DesignTokens::raw(const QString& theme, const QString& name, int depth, QStringList* unknown) const
{
    if (depth > kMaxDepth) {
        qWarning().noquote() << "[theme] jeton qui se cite lui-même :" << name;
        return std::nullopt;
    }
    const QString* value = nullptr;
    // The light theme looks up its override first and falls back to the root value. Any other
    // theme name reads only the root map.
    if (theme == QLatin1String(LIGHT)) {
        if (auto it = m_light.constFind(name); it != m_light.cend())
            value = &*it;
    }
    if (!value) {
        if (auto it = m_root.constFind(name); it != m_root.cend())
            value = &*it;
    }
    if (!value)
        return std::nullopt;
    // The stored value is resolved again one level deeper, so tokens that cite other tokens unfold
    // fully.
    return substitute(theme, *value, depth + 1, unknown);
}

QString DesignTokens::substitute(const QString& theme, const QString& text, int depth, QStringList* unknown) const
{
    // Text with no var( is returned unchanged; this also ends the recursion.
    if (!text.contains(QLatin1String("var(")))
        return text;
    // var(--name) or var(--name, fallback)
    static const QRegularExpression var(QStringLiteral(R"(var\(\s*(--[A-Za-z0-9_-]+)\s*(?:,\s*([^()]*))?\))"));
    QString out;
    qsizetype last = 0;
    // The fallback may not contain parentheses, so var(--a, rgb(0,0,0)) does not match and is kept
    // as written.
    auto it = var.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        // A known token wins. Otherwise a non-empty fallback is resolved in turn: var(--gap, 4px)
        // with --gap undefined gives 4px. Otherwise the reference is kept verbatim and its name is
        // recorded once in unknown.
        if (auto value = raw(theme, m.captured(1), depth, unknown)) {
            out += *value;
        } else if (m.capturedLength(2) > 0) {
            out += substitute(theme, m.captured(2).trimmed(), depth + 1, unknown);
        } else {
            if (unknown && !unknown->contains(m.captured(1)))
                unknown->append(m.captured(1));
            out += m.captured(0);
        }
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

std::optional<QString> DesignTokens::value(const QString& theme, const QString& name) const
{
    // No unknown list is passed here, so unresolved references simply stay in the returned text.
    auto text = raw(theme, name, 0, nullptr);
    if (!text)
        return std::nullopt;
    // Colours are converted only here, after resolution, so a colour reached through a chain of
    // tokens is converted once.
    return convertColors(*text);
}

std::optional<QColor> DesignTokens::color(const QString& theme, const QString& name) const
{
    auto text = raw(theme, name, 0, nullptr);
    if (!text)
        return std::nullopt;
    // The whole resolved value must be one colour that parseCssColor accepts; anything else gives
    // nullopt.
    const auto c = parseCssColor(text->toStdString());
    if (!c)
        return std::nullopt;
    QColor color(c->r, c->g, c->b);
    color.setAlphaF(static_cast<float>(c->a));
    return color;
}

std::optional<int> DesignTokens::pixels(const QString& theme, const QString& name) const
{
    auto text = raw(theme, name, 0, nullptr);
    // Only px values count: 12px gives 12, 12.6px rounds to 13, and a value in any other unit
    // gives nullopt.
    if (!text || !text->endsWith(QLatin1String("px")))
        return std::nullopt;
    bool ok = false;
    const double v = text->chopped(2).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int>(std::lround(v));
}

QString DesignTokens::qtColor(const Rgba& color)
{
    QString rgb = hex2(color.r) + hex2(color.g) + hex2(color.b);
    // Alpha is clamped to 0..1 and scaled. For r 255, g 0, b 0, a 0.5: lround(127.5) is 128, hex
    // 80, so the result is #80ff0000. A fully opaque colour drops the alpha digits.
    const int alpha = static_cast<int>(std::lround(std::clamp(color.a, 0.0, 1.0) * 255));
    if (alpha == 255)
        return QLatin1Char('#') + rgb;
    return QLatin1Char('#') + hex2(alpha) + rgb;
}

QString DesignTokens::convertColors(const QString& value)
{
    // A hex run must not continue into a name character, and a colour function may hold no nested
    // parentheses. Matches that parseCssColor rejects are copied unchanged.
    static const QRegularExpression colour(QStringLiteral(
        R"(#[0-9A-Fa-f]{3,8}(?![0-9A-Za-z_-])|\b(?:rgba?|hsla?)\([^()]*\))"));
    QString out;
    qsizetype last = 0;
    auto it = colour.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(value).mid(last, m.capturedStart() - last);
        if (auto c = parseCssColor(m.captured(0).toStdString()))
            out += qtColor(*c);
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += QStringView(value).mid(last);
    return out;
}

QString DesignTokens::expand(const QString& theme, const QString& source, QStringList* unknown) const
{
    // Only declaration blocks are rewritten: outside them "#name" is an
    // object-name selector, not a colour.
    const QString sheet = stripComments(source);
    QString out;
    out.reserve(sheet.size());
    qsizetype pos = 0;
    // Between blocks the selector text is copied as is. Inside a block, var() references are
    // resolved first and colours converted after. The comments stripped above stay out of the
    // output.
    while (pos < sheet.size()) {
        const qsizetype open = sheet.indexOf(QLatin1Char('{'), pos);
        if (open < 0) {
            out += QStringView(sheet).mid(pos);
            break;
        }
        const qsizetype close = sheet.indexOf(QLatin1Char('}'), open);
        // An unmatched opening brace ends the rewrite, and the rest is copied unchanged.
        if (close < 0) {
            out += QStringView(sheet).mid(pos);
            break;
        }
        out += QStringView(sheet).mid(pos, open + 1 - pos);
        out += convertColors(substitute(theme, sheet.mid(open + 1, close - open - 1), 0, unknown));
        out += QLatin1Char('}');
        pos = close + 1;
    }
    return out;
}

} // namespace vellumo

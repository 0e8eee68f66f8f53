/*
 * Rules for pattern backgrounds and for the generic background choices. It names a pattern's type
 * for display and gives, for each GenericType, its stored word, label key, thumbnail colour,
 * lightening amount and default options. It also finds texture files among records and builds the
 * BackgroundValue a choice writes, where the texture kinds need what findGenericTextures found.
 * All of these are free functions with no shared state.
 */
#include "controls/FondRules.h"

#include "core/HexDigit.h"
#include "kit/I18n.h"
#include "render/GradientStyles.h"

#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vellumo {

namespace {

// Lower-cases the text byte by byte with std::tolower.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Only the haystack is lower-cased, so the needle must already be lower case, as every needle
// passed in this file is.
bool contains(std::string_view haystack, std::string_view needle)
{
    return lower(haystack).find(needle) != std::string::npos;
}

} // namespace

std::string fondTypeWord(const Json& fond)
{
    const std::string type = jsonStringOr(fond, "type", "");
    if (type != "texture")
        return type;
    const std::string base = jsonStringOr(fond, "base", "");
    // Only the file name counts: "fonds/a_b_lin.png" splits into "a", "b" and "lin.png", which
    // gives "lin".
    const QString file = QFileInfo(QString::fromStdString(base)).fileName();
    const QStringList parts = file.split(QLatin1Char('_'));
    if (parts.size() >= 3) {
        // The part may carry the file's extension when it is the last one.
        const QString word = parts[2].section(QLatin1Char('.'), 0, 0);
        if (!word.isEmpty())
            return word.toStdString();
    }
    // A name with fewer than three parts, or with an empty third part, reads as "texture".
    return "texture";
}

QString fondTypeName(const std::string& word)
{
    const QString key = QStringLiteral("background.fondType.") + QString::fromStdString(word);
    // When no translation exists the word is shown with its first letter raised: "rayures" gives
    // "Rayures".
    if (const I18n* i18n = I18n::installed(); i18n && i18n->hasKey(key))
        return I18n::t(key);
    QString shown = QString::fromStdString(word);
    if (!shown.isEmpty())
        shown[0] = shown[0].toUpper();
    return shown;
}

std::string_view toString(GenericType type)
{
    switch (type) {
    case GenericType::Uni: return "uni";
    case GenericType::Degrade: return "degrade";
    case GenericType::Aura: return "aura";
    case GenericType::Rayures: return "rayures";
    case GenericType::Carreaux: return "carreaux";
    case GenericType::Aquarelle: return "aquarelle";
    case GenericType::Lin: return "lin";
    }
    // Reached only for a value outside the enum.
    return "uni";
}

const char* genericLabelKey(GenericType type)
{
    switch (type) {
    case GenericType::Uni: return "background.solidLabel";
    case GenericType::Degrade: return "background.gradientLabel";
    case GenericType::Aura: return "background.fondType.aura";
    case GenericType::Rayures: return "background.fondType.rayures";
    case GenericType::Carreaux: return "background.fondType.carreaux";
    case GenericType::Aquarelle: return "background.fondType.aquarelle";
    case GenericType::Lin: return "background.fondType.lin";
    }
    return "background.solidLabel";
}

std::string genericThumbnailColour(GenericType type)
{
    switch (type) {
    case GenericType::Uni: return "#dcbbaa";
    case GenericType::Degrade: return "#9db4c4";
    case GenericType::Aura: return "#e2b4c1";
    case GenericType::Rayures: return "#c3a97b";
    case GenericType::Carreaux: return "#9fb2a0";
    case GenericType::Aquarelle: return "#e6bac2";
    case GenericType::Lin: return "#d9ccb3";
    }
    return "#dcbbaa";
}

// Degrade gives 0.55, Carreaux 0.82, and every other type 0.78.
double secondColourLightening(GenericType type)
{
    switch (type) {
    case GenericType::Degrade: return 0.55;
    case GenericType::Carreaux: return 0.82;
    default: return 0.78;
    }
}

bool isTextureType(GenericType type)
{
    return type == GenericType::Aquarelle || type == GenericType::Lin;
}

std::string lightenForSecondColour(std::string_view colour, double t)
{
    // A colour the rule cannot read lightens a warm beige instead.
    return lightenColor(sixHexDigits(colour) ? colour : std::string_view("#b0a08c"), t);
}

GenericOptions genericDefaults(GenericType type)
{
    GenericOptions o;
    // Carreaux default to 6 cells and every other type to 8. Degrade defaults to 135 degrees and
    // every other type to 90.
    o.nb = type == GenericType::Carreaux ? 6 : 8;
    o.angle = type == GenericType::Degrade ? 135 : 90;
    return o;
}

GenericTextures findGenericTextures(const std::vector<TextureRecord>& records)
{
    GenericTextures found;
    // The first matching base wins for each texture, and records whose type is not "texture" are
    // skipped.
    for (const TextureRecord& r : records) {
        if (jsonStringOr(r.fond, "type", "") != "texture")
            continue;
        const std::string base = jsonStringOr(r.fond, "base", "");
        if (!found.aquarelle && contains(base, "aquarelle"))
            found.aquarelle = base;
        // Lin is recognised by any of three substrings, aquarelle by one.
        if (!found.lin && (contains(base, "_lin_") || contains(base, "/lin") || contains(base, "boheme-sauvage_lin")))
            found.lin = base;
    }
    return found;
}

std::optional<BackgroundValue> genericValue(const GenericChoice& choice, const GenericTextures& textures)
{
    const std::string& c = choice.colour;
    const std::string& c2 = choice.second;
    BackgroundValue v;
    // The colour is written for every choice, patterns included.
    v.backgroundColor = c;
    Json record = Json::object();
    switch (choice.type) {
    case GenericType::Uni:
        // Uni leaves the gradient and the pattern empty, so those stored fields are left untouched
        // rather than removed.
        v.backgroundFill = choice.options.halo ? "presque-plat" : "solid";
        return v;
    // A gradient fills backgroundGradient and returns before the pattern branch, so the stored
    // pattern is left untouched.
    case GenericType::Degrade:
        jsonSet(record, "type", "linear");
        jsonSet(record, "angle", choice.options.angle);
        jsonSet(record, "from", c);
        jsonSet(record, "to", c2);
        v.backgroundFill = "gradient";
        v.backgroundGradient = std::move(record);
        return v;
    case GenericType::Aura:
        jsonSet(record, "type", "aura");
        jsonSet(record, "couleur", c);
        jsonSet(record, "intensite", choice.options.intensite);
        break;
    case GenericType::Rayures:
        jsonSet(record, "type", "rayures");
        jsonSet(record, "from", c);
        jsonSet(record, "to", c2);
        jsonSet(record, "nb", choice.options.nb);
        jsonSet(record, "angle", choice.options.angle);
        break;
    case GenericType::Carreaux:
        jsonSet(record, "type", "carreaux");
        jsonSet(record, "from", c);
        jsonSet(record, "to", c2);
        jsonSet(record, "nb", choice.options.nb);
        break;
    case GenericType::Aquarelle:
    case GenericType::Lin: {
        const std::optional<std::string>& base = choice.type == GenericType::Aquarelle ? textures.aquarelle : textures.lin;
        // When no matching texture was found there is nothing to write, and the whole choice gives
        // nullopt.
        if (!base)
            return std::nullopt;
        jsonSet(record, "type", "texture");
        jsonSet(record, "base", *base);
        jsonSet(record, "couleur", c);
        break;
    }
    }
    // Every pattern type (aura, stripes, checks and the two textures) ends up here.
    v.backgroundFill = "fond";
    v.backgroundFond = std::move(record);
    return v;
}

} // namespace vellumo

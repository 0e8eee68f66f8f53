#pragma once

// The rules of the pattern backgrounds' editors: a pattern's shown name, the
// generic backgrounds' types, suggestions and defaults, the lightening of a
// second colour, which catalogue textures serve, and the value each type
// places on the canvas. Pure functions, tested by tables.

#include "controls/BackgroundValue.h"
#include "core/Json.h"

#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// The word naming a pattern: its type, or for a texture the third
// "_"-separated part of its base's file name ("texture" when there is none).
std::string fondTypeWord(const Json& fond);
// The translated name of `word` (background.fondType.<word>), else the word
// with its first letter in upper case.
QString fondTypeName(const std::string& word);

// Stripes' angle buttons: 90, 0, 45, 135 with their signs.
struct AngleChoice
{
    int angle;
    const char* sign;
};
inline constexpr std::array<AngleChoice, 4> FOND_ANGLES = {{{90, "▎▎"}, {0, "☰"}, {45, "╱"}, {135, "╲"}}};

inline constexpr int FOND_NB_MIN = 2;
inline constexpr int FOND_NB_MAX = 24;
inline constexpr double DEFAULT_AURA_INTENSITY = 0.66;

// The generic backgrounds.
enum class GenericType { Uni, Degrade, Aura, Rayures, Carreaux, Aquarelle, Lin };
inline constexpr std::array<GenericType, 7> GENERIC_TYPES = {GenericType::Uni, GenericType::Degrade, GenericType::Aura,
    GenericType::Rayures, GenericType::Carreaux, GenericType::Aquarelle, GenericType::Lin};
std::string_view toString(GenericType type);  // "uni", "degrade", …
// Its label's translation key.
const char* genericLabelKey(GenericType type);
// The thumbnail colour of each type.
std::string genericThumbnailColour(GenericType type);
// How far the second colour is lightened from the first.
double secondColourLightening(GenericType type);
bool isTextureType(GenericType type);

inline constexpr std::array<const char*, 10> SUGGESTED_COLOURS = {"#e3a892", "#879786", "#7aa0c4", "#c0714f",
    "#2e4a6b", "#b89a61", "#c7b8de", "#9a9186", "#2a2a2a", "#f2ece0"};

// Each channel moved towards white: round(c + (255 - c) t). A text that is
// not a six-digit hex colour reads as (176, 160, 140).
std::string lightenForSecondColour(std::string_view colour, double t);

struct GenericOptions
{
    double intensite = DEFAULT_AURA_INTENSITY;
    int nb = 8;
    int angle = 90;
    bool halo = true;
};
// A type's defaults: 6 stripes for checks, angle 135 for a gradient.
GenericOptions genericDefaults(GenericType type);

// A catalogue record offering a texture: its path and its pattern.
struct TextureRecord
{
    std::string path;
    Json fond;
};
struct GenericTextures
{
    std::optional<std::string> aquarelle;  // the texture's base path
    std::optional<std::string> lin;
};
GenericTextures findGenericTextures(const std::vector<TextureRecord>& records);

struct GenericChoice
{
    GenericType type = GenericType::Uni;
    std::string colour;
    std::string second;
    GenericOptions options;
};
// What placing a generic background writes; nothing for a texture type
// whose texture is missing.
std::optional<BackgroundValue> genericValue(const GenericChoice& choice, const GenericTextures& textures);

} // namespace vellumo

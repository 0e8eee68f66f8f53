#pragma once

// The instructions sent to the image service with each request. The print
// texts are in English (the engines follow them more closely); the screen
// text is French, as the service's screen presets are.

#include <QString>

#include <array>
#include <string_view>

namespace vellumo {

// Heads of the print prompts, one entry per line; the last line is the one
// the theme is appended to.
inline constexpr std::array<std::string_view, 6> CONSIGNE_MASQUE_FENETRES = {
    "This image is a photobooth print template. The flat gray rounded rectangles are PHOTO WINDOWS: they will be "
    "cut out later and replaced by the guests' photos. Redesign only the background and decoration of this "
    "template, following the theme below.",
    "Strict rules:",
    "- Keep exactly the same format, framing and aspect ratio as the reference image.",
    "- Keep every gray photo window at exactly the same position, size and shape, filled with flat uniform gray, "
    "with nothing drawn over it. The windows must stay perfectly flat: no border, outline, frame, bevel, shadow or "
    "glow around them. Decoration may surround the windows but must never overlap them.",
    "- Do not add any text, letters, numbers, logo or watermark.",
    "Theme: ",
};

inline constexpr std::array<std::string_view, 7> CONSIGNE_MASQUE_RECOUVERT = {
    "This image is a photobooth print template. The flat gray rounded rectangles mark where the guests' photos "
    "will be placed ON TOP later: those areas will be completely hidden. Redesign the whole background and "
    "decoration of this template, following the theme below.",
    "Strict rules:",
    "- Keep exactly the same format, framing and aspect ratio as the reference image.",
    "- Do NOT keep the gray rectangles and do not draw any frame, border or shadow for them: simply continue the "
    "background (color, texture, soft gradient) seamlessly through those areas, as if the rectangles were not "
    "there.",
    "- Place NO important element, subject, flower, object or detail inside those areas: they will be hidden. Put "
    "all the decoration around them, where it stays visible.",
    "- Do not add any text, letters, numbers, logo or watermark.",
    "Theme: ",
};

inline constexpr std::string_view CONSIGNE_ECRAN =
    "Crée un fond d’interface sur le thème {theme}, au format {format}. Répartis le décor en périphérie selon la "
    "composition, en préservant une grande zone centrale dégagée et homogène. Garde les quatre angles sobres pour "
    "les commandes. Éléments reconnaissables mais discrets, contraste modéré, sans détails envahissants ni points "
    "lumineux dominants. Aucun texte ni logo.";

inline constexpr std::string_view CONSIGNE_SECONDE_PASSE =
    "Edit this image. Replace every flat gray rounded rectangle with a natural continuation of the surrounding "
    "background (same paper, texture, colors and lighting), as if the rectangles had never been there. Do not add "
    "any object, flower, text, frame or border inside them. Keep everything else in the image exactly unchanged.";

enum class TypeConsigne { Masque, Ecran };

// "paysage 1920×1080", "portrait 1080×1920", "carré 800×800".
QString descriptionDuFormat(int largeur, int hauteur);

// The prompt of a first pass; the theme is trimmed.
QString construireConsigne(TypeConsigne type, const QString& theme, int largeur, int hauteur, std::string_view moteurId);

} // namespace vellumo

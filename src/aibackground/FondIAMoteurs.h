#pragma once

// The image engines the maker's service runs, what a generation costs on
// each, and the framing sent with a request: the ratio whose padded box
// wastes the least area around the work area.

#include "document/Enums.h"

#include <QString>

#include <array>
#include <string_view>

namespace vellumo {

struct MoteurFondIA
{
    std::string_view id;
    std::string_view provider;
    std::string_view modele;
    std::string_view cleLibelle;
    int credits = 0;
    int dureeIndicativeS = 0;
    int passesMasque = 1;
    int dureeMasqueS = 0;
};

inline constexpr std::array<MoteurFondIA, 2> MOTEURS_FOND_IA = { {
    { "gemini", "gemini", "gemini-3.1-flash-image", "fondIA.moteur.gemini", 15, 15, 2, 40 },
    { "gpt", "openai", "gpt-image-2", "fondIA.moteur.gpt", 25, 75, 1, 75 },
} };

// Throws std::invalid_argument "Moteur de fond IA inconnu : <id>".
const MoteurFondIA& moteurParId(std::string_view id);
int nombreDePasses(const MoteurFondIA& moteur, ContentType contentType);
int coutEnCredits(const MoteurFondIA& moteur, ContentType contentType);
// Seconds.
int dureeIndicative(const MoteurFondIA& moteur, ContentType contentType);

inline constexpr std::array<std::string_view, 10> RATIOS_FOND_IA = {
    "1:1", "16:9", "9:16", "4:3", "3:4", "3:2", "2:3", "5:4", "4:5", "21:9"};

// The box of `ratio` padded around the work area, and where the area sits in it.
struct Cadrage
{
    QString ratio;
    int largeur = 0;
    int hauteur = 0;
    int x = 0;
    int y = 0;
    int largeurUtile = 0;
    int hauteurUtile = 0;
};

// The ratio whose box around a work area of that size has the smallest area
// (the first listed on a tie), the area centred in it.
Cadrage choisirRatio(int largeur, int hauteur);

} // namespace vellumo

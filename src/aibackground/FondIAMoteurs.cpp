/*
 * Lookups and arithmetic over the constant engine and ratio tables, plus the choice of framing box
 * for a work area.
 */
#include "aibackground/FondIAMoteurs.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace vellumo {

// The scan is linear and returns the first engine whose id matches.
const MoteurFondIA& moteurParId(std::string_view id)
{
    for (const MoteurFondIA& m : MOTEURS_FOND_IA)
        if (m.id == id)
            return m;
    throw std::invalid_argument("Moteur de fond IA inconnu : " + std::string(id));
}

// Only layout content uses the engine's mask pass count; every other content type takes one pass.
// Example: gemini on a layout costs 15 × 2 = 30 credits, and gpt costs 25.
int nombreDePasses(const MoteurFondIA& moteur, ContentType contentType)
{
    return contentType == ContentType::Layout ? moteur.passesMasque : 1;
}

int coutEnCredits(const MoteurFondIA& moteur, ContentType contentType)
{
    return moteur.credits * nombreDePasses(moteur, contentType);
}

int dureeIndicative(const MoteurFondIA& moteur, ContentType contentType)
{
    return contentType == ContentType::Layout ? moteur.dureeMasqueS : moteur.dureeIndicativeS;
}

// For each ratio a:b, one side of the area is stretched to reach the ratio and the other is kept.
// Example for 1000×1500: with 1:1, 1×1500 ≥ 1×1000 gives w = 1500 and an area of 2,250,000; with
// 2:3, 2×1500 ≥ 3×1000 gives w = (3000+2)/3 = 1000 and an area of 1,500,000, so 2:3 wins. The
// strict < keeps the earlier ratio on a tie.
Cadrage choisirRatio(int largeur, int hauteur)
{
    Cadrage best;
    qint64 bestArea = -1;
    for (std::string_view ratio : RATIOS_FOND_IA) {
        const size_t colon = ratio.find(':');
        const qint64 a = std::stoi(std::string(ratio.substr(0, colon)));
        const qint64 b = std::stoi(std::string(ratio.substr(colon + 1)));
        qint64 w = largeur;
        qint64 h = hauteur;
        // Integer ceilings: an exact quotient computed in floating point can
        // land a hair above the integer and gain a pixel.
        if (a * hauteur >= b * largeur)
            w = (qint64(hauteur) * a + b - 1) / b;
        else
            h = (qint64(largeur) * b + a - 1) / a;
        const qint64 area = w * h;
        if (bestArea < 0 || area < bestArea) {
            bestArea = area;
            best.ratio = QString::fromLatin1(ratio.data(), qsizetype(ratio.size()));
            best.largeur = int(w);
            best.hauteur = int(h);
        }
    }
    best.largeurUtile = largeur;
    best.hauteurUtile = hauteur;
    // Integer division floors, so odd padding leaves the extra pixel on the right or bottom.
    best.x = (best.largeur - largeur) / 2;
    best.y = (best.hauteur - hauteur) / 2;
    return best;
}

} // namespace vellumo

#pragma once

// Bringing a mask of the live engine back as a layout. The engine keeps only
// the mask's PNG, so the layout is rebuilt from its pixels: transparent
// windows become locked photo zones, the drawing one locked full-size image,
// and small opaque pieces standing apart from the main drawing (stickers,
// texts, ornaments) are lifted off into movable images.
//
// The pixel work runs on flat arrays and on spans of pixels (regions are
// joined span by span) and costs a few passes over the image; call
// analyserMasque from a worker thread.

#include "document/Enums.h"
#include "document/Template.h"
#include "live/PublishRules.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumo {

class LiveEngineClient;

// Why a mask could not be opened.
enum class RaisonEchecMasque { Introuvable, Injoignable, Illisible };

// "introuvable", "injoignable", "illisible".
QString toString(RaisonEchecMasque raison);
// "masqueAEditer.raisonIntrouvable", …
QString raisonKey(RaisonEchecMasque raison);
// "E_MASQUE_INTROUVABLE", …
QString raisonCode(RaisonEchecMasque raison);

// The mask could not be read or fetched; the message is the technical cause.
class EchecDuMasque : public std::runtime_error
{
public:
    static constexpr const char* NAME = "EchecDuMasque";
    EchecDuMasque(RaisonEchecMasque raison, const QString& message)
        : std::runtime_error(message.toStdString())
        , m_raison(raison)
    {
    }
    RaisonEchecMasque raison() const { return m_raison; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    RaisonEchecMasque m_raison;
};

struct ParametresDeSeparation
{
    int plafond = 40;             // most pieces lifted off
    int pixelsMin = 25;           // smallest piece, in ink pixels
    int ecartDeRegroupement = 2;  // marks closer than this are one piece
};
ParametresDeSeparation parametresDeSeparation(int width, int height);

// The windows of straight-alpha pixels of four bytes, the alpha last
// (alpha under 128 is transparent): boxes (x1, y1 exclusive) at least 100 × 100, none inside
// another, largest first (equal areas: lower first, then further right).
// Throws std::invalid_argument when `byteCount` is short of width × height × 4.
std::vector<ZoneBox> zonesTransparentes(const uchar* rgba, qsizetype byteCount, int width, int height);

// One piece lifted off the main layer, at its place on the mask.
struct CalqueSepare
{
    QImage image; // its box, in the mask's format
    int x = 0;
    int y = 0;
};

struct Separation
{
    QImage principal; // the mask with the lifted pixels cleared
    std::vector<CalqueSepare> calques; // top to bottom, then left to right
};

// Lifts the pieces standing apart from the main drawing off `rgba`
// (Format_RGBA8888, or Format_ARGB32 on a little-endian machine: straight
// pixels whose last byte is the alpha); the pieces come in its format.
// Nothing when there is no ink or no piece big enough.
// A mask handed over (moved in) becomes the principal image, cleared in
// place: no second copy of a large mask.
std::optional<Separation> separerCalques(QImage rgba, const std::vector<ZoneBox>& windows,
    const std::optional<ParametresDeSeparation>& options = std::nullopt);

struct CalqueAnalyse
{
    QString source; // PNG data URL
    int x = 0;
    int y = 0;
    int largeur = 0;
    int hauteur = 0;
};

struct MasqueAnalyse
{
    QString source; // the main layer as a data URL
    int largeur = 0;
    int hauteur = 0;
    std::vector<ZoneBox> zones;
    std::vector<CalqueAnalyse> calques;
};

// Reads a mask file. Throws EchecDuMasque "illisible" for anything that is
// not a readable image with a size, or one larger than a render may be. A
// separation that fails is logged and the mask kept as one block.
MasqueAnalyse analyserMasque(const QByteArray& file);

// Fetches a mask's PNG; fails with EchecDuMasque "introuvable" when the
// engine no longer has it and "injoignable" for any other failure.
QFuture<QByteArray> lireMasque(const LiveEngineClient& engine, const QString& eventId, const QString& maskId);

// The layout of an analysed mask: zones, then the locked mask image, then
// the pieces. `nouvelId` gives identifiers (random UUIDs when empty); the
// document's is asked for last.
Template projetDepuisMasque(const MasqueAnalyse& analyse, const QString& nom, CaptureMode mode,
    const std::function<std::string()>& nouvelId = {});

} // namespace vellumo

#pragma once

// What a layout may be published to the live engine as, and the geometry of
// its photo windows as the engine is told about them. Pure functions of the
// document and of what the engine answered; the publish dialog asks them.
//
// A photo zone becomes one pierced piece of the mask, or two on a mirrored
// two-cut sheet: the second lies over the copy the renderer draws on the
// other half, moved by the same shift (twoCutMirroring).

#include "document/Enums.h"
#include "document/Template.h"
#include "live/LiveRecords.h"
#include "live/MaskZone.h"

#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vellumo {

// One capture mode the dialog offers.
struct PublishMode
{
    CaptureMode mode;
    const char* labelKey; // "publish.mode.…"
};

// In display order.
extern const std::array<PublishMode, 5> PUBLISH_MODES;

// An event holding this many masks of a mode takes no more of that mode.
inline constexpr int MAX_MASQUES_PAR_MODE = 20;

// The engine version from which the zones description is understood.
inline constexpr const char* VERSION_ZONES_MOTEUR = "0.9.38";

// Video content: gif, boomerang and video; anything else: all five.
std::vector<PublishMode> modesPourContenu(ContentType contentType);
// A print layout published as a moving mask: worth a word of advice.
bool conseilMasqueVideo(ContentType contentType, CaptureMode mode);
// Whether a mode takes that many pierced zones.
bool nombreDeZonesAccepte(CaptureMode mode, int count);
// The events a user may publish to, in the engine's order: neither archived
// nor bundled with the engine.
std::vector<LiveEvent> evenementsProposes(const std::vector<LiveEvent>& events);

using ZoneBox = std::array<int, 4>; // x0, y0, x1, y1

// The photo zone a piece was cut from.
struct ZoneCadre
{
    double cx = 0; // moved by the half's shift
    double cy = 0;
    double largeur = 0; // inside the border
    double hauteur = 0;
    double rotation = 0;
};

// One pierced piece of a photo zone.
struct ZonePercee
{
    ZoneBox bornes{};
    std::vector<QPointF> reste; // the outline after clipping
    ZoneCadre cadre;
    // half index × element count + stacking rank: orders the pieces the way
    // they are drawn (first half bottom to top, then the second half).
    int ordreDePercage = 0;
};

struct ZoneProblem
{
    enum class Type { Aucune, TropNombreuses, Zone1TropPetite, TropPetite, SeTouchent };
    Type type = Type::Aucune;
    int nombre = 0;   // TropNombreuses
    int index = 0;    // TropPetite
    ZoneBox bornes{}; // Zone1TropPetite, TropPetite
    int a = 0;        // SeTouchent, a < b
    int b = 0;
    friend bool operator==(const ZoneProblem&, const ZoneProblem&) = default;
};

// "aucune", "trop_nombreuses", "zone1_trop_petite", "trop_petite", "se_touchent".
QString toString(ZoneProblem::Type type);

// Every visible photo zone's pieces, largest box first (equal areas: lower
// on the page first, then further right).
std::vector<ZonePercee> geometrieDesZones(const Template& layout);

// What makes a list of boxes (in the order above) unsafe to describe.
std::vector<ZoneProblem> problemesDesZones(const std::vector<ZoneBox>& boxes);

struct AnalyseDesZones
{
    std::vector<ZoneBox> zones;
    std::vector<ZoneProblem> problemes;
};
// The boxes of geometrieDesZones and their problems. The number of boxes is
// the zone count the capture modes are weighed against.
AnalyseDesZones analyserZones(const Template& layout);

struct ZonesDeclarees
{
    std::vector<MaskZone> zones;
    std::vector<ZoneProblem> problemes;
};
ZonesDeclarees zonesDeclarees(const Template& layout);

// `version` reads as an optional "v" and two or more dot-separated groups of
// digits and is not below `minimum` (read the same way); anything else,
// null included, is false.
bool versionAuMoins(const std::optional<QString>& version, const QString& minimum);

// The zones to send with a mask: none for an engine older than
// VERSION_ZONES_MOTEUR or when a problem other than touching zones exists,
// so that the engine finds the windows from the transparent pixels itself.
std::optional<std::vector<MaskZone>> zonesPourMoteur(const Template& layout, const std::optional<QString>& version);

// "mask_" + the name made safe and cut to 40 characters + "_" + `nowMs` + ".png".
QString nomFichierMasque(const QString& projectName, qint64 nowMs);

// Rounds to `decimals` places, halves towards positive infinity.
double arrondiDecimal(double value, int decimals);

} // namespace vellumo

/*
 * Turns each entry of the template catalog into a project document and writes it as a file.
 * builtinTemplateDocument sorts an entry into one of four classes, then builds metadata, a canvas
 * and one photo zone per catalog zone, each shaped by that class. builtinTemplateText serializes
 * the result, and writeBuiltinTemplates saves every catalog entry under the given folder. Ids are
 * name-based version 5 UUIDs and both timestamps are a fixed stamp, so the same catalog gives the
 * same text on every run. Zone geometry comes in as fractions of the canvas side and leaves as
 * pixels rounded to multiples of five.
 */
#include "BuiltinTemplateDocuments.h"

#include "newproject/TemplateCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <cmath>
#include <map>
#include <stdexcept>

namespace vellumo {

namespace {

// A fixed stamp for created_at and updated_at keeps the generated text identical between runs.
constexpr const char* STAMP = "2025-01-15T09:00:00.000Z";
constexpr const char* ZONE_COLOR = "#ff6b6b";

// The documents fall in four classes whose metadata and canvas differ: the
// large print formats, the small 3.5 × 5 papers (drawn earlier, without
// author or status), the two-cut strips and the videos.
enum class DocumentClass { Print, Small, Strip, Video };

// The checks run in order: video first, then strip, then the 3.5x5 paper. An entry matching
// several conditions takes the first.
DocumentClass classOf(const TemplateCatalogEntry& e)
{
    if (e.contentType == "video")
        return DocumentClass::Video;
    if (e.orientation == "strip")
        return DocumentClass::Strip;
    if (e.paperSize == "3.5x5")
        return DocumentClass::Small;
    return DocumentClass::Print;
}

std::string nameUuid(const std::string& name)
{
    // The namespace itself is a version 5 UUID derived from a fixed name under the null UUID.
    // Every id is then derived from its name inside that namespace, so the same name always gives
    // the same id.
    static const QUuid ns = QUuid::createUuidV5(QUuid(), QByteArrayLiteral("com.kestrane.vellumo/builtin-templates"));
    return QUuid::createUuidV5(ns, QByteArray::fromStdString(name)).toString(QUuid::WithoutBraces).toStdString();
}

// "4x6" → "4×6", "3.5x5" → "3,5×5".
std::string formatLabel(const std::string& format)
{
    std::string out;
    // Only 'x' and '.' are replaced. The "×" is appended as a string because it takes more than
    // one byte in UTF-8.
    for (char c : format) {
        if (c == 'x')
            out += "×";
        else if (c == '.')
            out += ',';
        else
            out += c;
    }
    return out;
}

std::string arrangementLabel(const std::string& reference)
{
    static const std::map<std::string, std::string> labels = {
        {"H1A", "1 photo pleine page"},
        {"H1B", "1 photo bord à bord + bandeau"},
        {"H1C", "1 photo + bandeau"},
        {"H1D", "1 photo à droite + colonne"},
        {"H2A", "2 photos côte à côte"},
        {"H3A", "1 grande photo + 2 petites"},
        {"H3B", "3 photos en ligne"},
        {"H3C", "3 photos hautes"},
        {"P1A", "1 photo pleine page"},
        {"P1C", "1 photo + bandeau haut"},
        {"P1D", "1 photo encadrée"},
        {"P2A", "2 photos superposées"},
        {"P2B", "2 photos inclinées"},
        {"P3A", "3 photos en colonne"},
        {"P3B", "1 grande photo + 2 petites"},
        {"P3D", "3 photos inclinées"},
        {"P4A", "4 photos en grille"},
        {"B3A", "3 photos + bandeau bas"},
        {"B3B", "3 photos + titre"},
        {"VH-A", "plein cadre"},
        {"VH-B", "cadre arrondi en haut"},
        {"VC-A", "photo + bandeau"},
        {"VC-B", "cadre arrondi"},
        {"VC-C", "cercle"},
        {"VP-A", "cadre"},
        {"VP-B", "photo + bandeau"},
        {"VS-A", "grand cadre"},
        {"VS-B", "photo + bandeau"},
    };
    // at() throws std::out_of_range for a reference missing from this table. A catalog entry with
    // such a reference stops the generator.
    return labels.at(reference);
}

std::string videoLabel(const std::string& videoFormat)
{
    if (videoFormat == "video-landscape")
        return "Vidéo paysage";
    if (videoFormat == "video-square")
        return "Vidéo carrée";
    if (videoFormat == "video-portrait")
        return "Vidéo portrait";
    // Any video format other than these three falls through to "Story".
    return "Story";
}

// The small papers keep the short codes they were drawn with ("P-1photo-A").
std::string documentName(const TemplateCatalogEntry& e, DocumentClass c)
{
    switch (c) {
    case DocumentClass::Small:
        // An id of the form "<prefix>-1photo-A" in portrait becomes "P-1photo-A". If the id has no
        // '-', find returns npos, npos + 1 wraps to 0, and the whole id is kept.
        return (e.orientation == "portrait" ? "P-" : "H-") + e.id.substr(e.id.find('-') + 1);
    case DocumentClass::Video:
        return videoLabel(e.format) + " — " + arrangementLabel(e.reference);
    case DocumentClass::Print:
    case DocumentClass::Strip:
        break;
    }
    // For example, format "4x6" with reference "H1A" gives "4×6 — 1 photo pleine page".
    return formatLabel(e.format) + " — " + arrangementLabel(e.reference);
}

Json metadataOf(const TemplateCatalogEntry& e, DocumentClass c)
{
    Json m = Json::object();
    jsonSet(m, "id", nameUuid(e.id));
    jsonSet(m, "name", documentName(e, c));
    jsonSet(m, "created_at", STAMP);
    jsonSet(m, "updated_at", STAMP);
    // The small papers get an empty author and no status key at all.
    jsonSet(m, "author", c == DocumentClass::Small ? "" : "Vellumo");
    jsonSet(m, "event_code", nullptr);
    jsonSet(m, "tags", Json::array());
    if (c != DocumentClass::Small)
        jsonSet(m, "status", "template");
    if (c == DocumentClass::Print || c == DocumentClass::Strip)
        jsonSet(m, "twoCutEnabled", c == DocumentClass::Strip);
    if (c == DocumentClass::Video)
        jsonSet(m, "content_type", "video");
    return m;
}

// The bleed margin is shown on the large print layouts and the strips, except
// where one photo covers the whole page and the outline would only sit on it.
bool showsMargins(const TemplateCatalogEntry& e, DocumentClass c)
{
    return (c == DocumentClass::Print || c == DocumentClass::Strip) && e.groupe != "PLEIN";
}

// The small papers were drawn with their printer's bleed: a hairline where
// the photo covers the page, 20 px on the framed portraits. A strip never
// carries one: it would move the mirrored copy of its sheet.
std::optional<int> marginSizeOf(const TemplateCatalogEntry& e, DocumentClass c)
{
    if (c != DocumentClass::Small)
        return std::nullopt;
    // Worked cases: a full-page small paper gets 1, a small portrait gets 20, a small landscape
    // gets none.
    if (e.groupe == "PLEIN")
        return 1;
    if (e.orientation == "portrait")
        return 20;
    return std::nullopt;
}

Json canvasOf(const TemplateCatalogEntry& e, DocumentClass c)
{
    Json canvas = Json::object();
    jsonSet(canvas, "width", e.width);
    jsonSet(canvas, "height", e.height);
    jsonSet(canvas, "backgroundColor", "#ffffff");
    if (c == DocumentClass::Strip) {
        // Strips turn on both the two-cut split and its mirroring.
        jsonSet(canvas, "twoCutEnabled", true);
        jsonSet(canvas, "twoCutMirror", true);
    }
    if (showsMargins(e, c))
        jsonSet(canvas, "showMargins", true);
    if (const auto margin = marginSizeOf(e, c))
        jsonSet(canvas, "marginSize", *margin);
    // The side-by-side pair was laid out freely, off the grid.
    if (c == DocumentClass::Print && e.orientation == "landscape" && e.reference == "H2A") {
        jsonSet(canvas, "showGrid", false);
        jsonSet(canvas, "snapToGrid", false);
    }
    return canvas;
}

Json zoneOf(const TemplateCatalogEntry& e, DocumentClass c, size_t index)
{
    // For each coordinate, x and width are snapped against the canvas width and y and height
    // against its height.
    const TemplateZone& z = e.zones[index];
    const bool video = c == DocumentClass::Video;
    Json zone = Json::object();
    jsonSet(zone, "id", nameUuid(e.id + "/zone-" + std::to_string(index + 1)));
    jsonSet(zone, "type", "photo_zone");
    jsonSet(zone, "x", snapToFive(z.x, e.width));
    jsonSet(zone, "y", snapToFive(z.y, e.height));
    jsonSet(zone, "width", snapToFive(z.w, e.width));
    jsonSet(zone, "height", snapToFive(z.h, e.height));
    if (z.rotation != 0)
        jsonSet(zone, "rotation", z.rotation);
    // The stacking order follows catalog order, starting at 1.
    jsonSet(zone, "zIndex", static_cast<int>(index) + 1);
    jsonSet(zone, "backgroundColor", ZONE_COLOR);
    if (video)
        jsonSet(zone, "borderWidth", 0);

    // Radii in whole pixels, back from the index's fractions of the width.
    const auto px = [&](double fraction) { return std::round(fraction * e.width); };
    // Explicit corner radii run top-left, top-right, bottom-right, bottom-left. The overall
    // borderRadius copies the top-left corner, and the corners are marked unlinked.
    if (z.radii) {
        jsonSet(zone, "borderRadius", px((*z.radii)[0]));
        jsonSet(zone, "borderRadiusLinked", false);
        jsonSet(zone, "borderRadiusTopLeft", px((*z.radii)[0]));
        jsonSet(zone, "borderRadiusTopRight", px((*z.radii)[1]));
        jsonSet(zone, "borderRadiusBottomRight", px((*z.radii)[2]));
        jsonSet(zone, "borderRadiusBottomLeft", px((*z.radii)[3]));
    } else if (!video || z.r.value_or(0) > 0) {
        const double r = px(z.r.value_or(0));
        jsonSet(zone, "borderRadius", r);
        if (!video)
            jsonSet(zone, "borderRadiusLinked", true);
        jsonSet(zone, "borderRadiusTopLeft", r);
        jsonSet(zone, "borderRadiusTopRight", r);
        jsonSet(zone, "borderRadiusBottomRight", r);
        jsonSet(zone, "borderRadiusBottomLeft", r);
    }
    // Full-frame video zones follow the frame rather than a photo's shape.
    if (!video || z.r.value_or(0) > 0 || z.radii)
        jsonSet(zone, "lockAspectRatio", true);
    return zone;
}

} // namespace

double snapToFive(double fraction, double side)
{
    // For example, fraction 0.333 on a side of 1000 gives 333, then 333 / 5 = 66.6, which rounds
    // to 67, times 5 is 335.
    return std::round(fraction * side / 5) * 5;
}

ProjectFile builtinTemplateDocument(const TemplateCatalogEntry& entry)
{
    const DocumentClass c = classOf(entry);
    ProjectFile file;
    file.metadata = metadataOf(entry, c);
    file.canvas = Canvas(canvasOf(entry, c));
    // Zones keep catalog order, which also fixes their zIndex and zone ids.
    for (size_t i = 0; i < entry.zones.size(); ++i)
        file.elements.emplace_back(zoneOf(entry, c, i));
    return file;
}

std::string builtinTemplateText(const TemplateCatalogEntry& entry)
{
    return projectFileText(builtinTemplateDocument(entry));
}

int writeBuiltinTemplates(const QString& folder)
{
    int written = 0;
    for (const TemplateCatalogEntry& entry : TEMPLATE_CATALOG) {
        const QString path = QDir(folder).filePath(QString::fromStdString(entry.file));
        // entry.file may hold subfolders, so they are created before saving.
        QDir().mkpath(QFileInfo(path).absolutePath());
        const std::string text = builtinTemplateText(entry);
        // QSaveFile writes to a temporary file and replaces the target only on commit. A failed
        // write or commit throws with the path and QSaveFile's error, and leaves any earlier file
        // in place.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size())
            || !out.commit())
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + out.errorString().toStdString());
        ++written;
    }
    // If nothing throws, the count equals the number of catalog entries.
    return written;
}

} // namespace vellumo

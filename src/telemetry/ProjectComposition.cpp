/*
 * Summarises a template as JSON for telemetry. It walks the canvas and then each element once to
 * produce element counts per type, the built-in font names used, the number of other font
 * families, the features used and the catalogue element ids. Features are kept as flags and listed
 * in the Feature order.
 */
#include "telemetry/ProjectComposition.h"

#include "document/Template.h"
#include "fonts/BuiltinFonts.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace vellumo {

namespace {

void addOnce(std::vector<std::string>& list, const std::string& value)
{
    // A linear search keeps first-seen order and drops duplicates.
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

// The value as stored, when it is a text other than `expected`.
bool differsFrom(const Element& e, std::string_view key, std::string_view expected)
{
    const std::optional<std::string> value = e.string(key);
    return value && *value != expected;
}

bool hasObject(const Record& record, std::string_view key)
{
    return jsonIsObject(record.get(key));
}

} // namespace

Json projectComposition(const Template& document)
{
    // The five known types start at 0 so they appear even when absent; any other type text is
    // added the first time it is seen, with a count of 1.
    Json elements{{"photo_zone", 0}, {"image", 0}, {"text", 0}, {"shape", 0}, {"emoji", 0}};
    std::vector<std::string> embedded;
    std::vector<std::string> imported;
    std::vector<std::string> catalogue;
    enum Feature { Gradient, Lock, Hidden, Crop, Preview, StrokeStyle, TwoCut, FeatureCount };
    static constexpr std::array<const char*, FeatureCount> featureNames
        = {"gradient", "lock", "hidden", "crop", "preview", "stroke_style", "two_cut"};
    // Value-initialised, so every feature starts false.
    std::array<bool, FeatureCount> features{};

    features[Gradient] = hasObject(document.canvas, "backgroundGradient");
    features[TwoCut] = document.canvas.twoCutEnabled();

    for (const Element& e : document.elements) {
        const std::string type = e.typeText();
        if (!type.empty()) {
            const Json* count = jsonFind(elements, type);
            jsonSet(elements, type, count ? count->get<int>() + 1 : 1);
        }
        features[Lock] = features[Lock] || e.locked();
        features[Hidden] = features[Hidden] || e.hidden();
        if (differsFrom(e, "borderStyle", "solid"))
            features[StrokeStyle] = true;

        const std::optional<ElementType> kind = e.type();
        if (kind == ElementType::Text) {
            // A text without a font family counts as "Arial", which is then checked against the
            // built-in list like any other family.
            const std::string family = e.stringOr("fontFamily", "Arial");
            const auto builtin = std::find_if(BUILTIN_FONTS.begin(), BUILTIN_FONTS.end(),
                [&](const BuiltinFont& f) { return f.family == family; });
            if (builtin != BUILTIN_FONTS.end())
                addOnce(embedded, std::string(builtin->name));
            else
                addOnce(imported, family);
        } else if (kind == ElementType::Image) {
            if (hasObject(e, "crop"))
                features[Crop] = true;
            // A missing or empty catalogue id is not recorded.
            if (const auto id = e.string("catalogElementId"); id && !id->empty())
                addOnce(catalogue, *id);
        } else if (kind == ElementType::PhotoZone) {
            // Only a preview image whose size is above zero marks the preview feature.
            if (const ImageSourcePtr preview = e.previewImage(); preview && preview->size() > 0)
                features[Preview] = true;
        } else if (kind == ElementType::Shape) {
            if (hasObject(e, "backgroundGradient"))
                features[Gradient] = true;
            // lineStyle is checked only on shapes whose shapeType is "line".
            if (e.stringOr("shapeType", "") == "line" && differsFrom(e, "lineStyle", "solid"))
                features[StrokeStyle] = true;
        }
    }

    Json featureList = Json::array();
    // The output order follows the Feature enum, which matches featureNames entry by entry.
    for (int f = 0; f < FeatureCount; ++f)
        if (features[f])
            featureList.push_back(featureNames[f]);
    return Json{{"elements", std::move(elements)},
        {"fonts", Json{{"embedded", embedded}, {"imported_count", imported.size()}}},
        {"features", std::move(featureList)}, {"catalogue_elements", catalogue}};
}

} // namespace vellumo

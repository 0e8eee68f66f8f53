#pragma once

// What "Décliner…" offers for a design, worked out without a widget: every
// built-in layout ranked by how well the design's photo line fits it, the
// print formats a layout can be taken in, and the two batches (every layout
// of the design's groups; one starting layout per group plus both screens).

#include "document/Template.h"
#include "editor/state/FormatAdaptation.h"
#include "newproject/TemplateCatalogEntry.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vellumo {

// The shape of the source design and of each built-in layout.
LayoutDescriptor designProfile(const Template& source);
LayoutDescriptor designProfile(const TemplateCatalogEntry& entry);

// "duplicateFormat.qualityExact", "…qualityClose", "…qualityFar".
QString qualityLabelKey(LayoutMatch quality);
// 0 exact, 1 close, 2 far.
int qualityRank(LayoutMatch quality);

// "portrait", "paysage", "bandelette" or "video".
std::string duplicateBucketOf(const TemplateCatalogEntry& entry);

// Whether a document already is a built-in layout (same canvas, same photo
// zones): the group batch leaves such layouts out.
using MatchesLayout = std::function<bool(const Template&, const TemplateCatalogEntry&)>;

// One target handed back to the toolbar.
struct DuplicateTarget
{
    enum class Kind { Layout, Screen, Canvas };
    Kind kind = Kind::Layout;
    TemplateCatalogEntry entry;  // Layout
    // Screen and Canvas.
    double width = 0;
    double height = 0;
    std::string formatId;        // Canvas: "screen-landscape", "screen-portrait"
    QString label;
};

struct DuplicateCard
{
    // The first entry of its reference, in catalogue order.
    TemplateCatalogEntry entry;
    LayoutMatch quality = LayoutMatch::Eloigne;
};

struct DuplicateBucket
{
    std::string name;
    std::vector<DuplicateCard> cards;
};

struct DuplicateScreen
{
    const char* formatId;
    const char* labelKey;
    int width;
    int height;
};
inline constexpr DuplicateScreen DUPLICATE_SCREENS[] = {
    {"screen-landscape", "screen.landscape", 1920, 1080},
    {"screen-portrait", "screen.portrait", 1080, 1920},
};

class DuplicateFormatPlan
{
public:
    // `entries` in catalogue order; without `matches`, no entry counts as the
    // source itself.
    DuplicateFormatPlan(const Template& source, const std::vector<TemplateCatalogEntry>& entries,
        const MatchesLayout& matches = {});

    // Print formats of the source's orientation, by area, each once.
    const std::vector<std::string>& outputFormats() const { return m_outputFormats; }
    // The listed format of the source's own size, else the second, else the
    // first; none without formats.
    const std::optional<std::string>& defaultFormat() const { return m_defaultFormat; }
    // `selected` when listed, else the default.
    std::optional<std::string> effectiveFormat(const std::optional<std::string>& selected) const;

    // Non-empty buckets in display order, each by quality then reference.
    const std::vector<DuplicateBucket>& buckets() const { return m_buckets; }

    // The entry of `reference` in `format`, else its smallest; none for an
    // unknown reference.
    std::optional<TemplateCatalogEntry> resolve(const std::string& reference,
        const std::optional<std::string>& format) const;
    // The layout target of a card for the selected format.
    DuplicateTarget layoutTarget(const std::string& reference, const std::optional<std::string>& selected) const;

    // Every entry of the groups where the source fits exactly, the source's
    // own layout left out.
    const std::vector<TemplateCatalogEntry>& groupBatch() const { return m_groupBatch; }
    int groupBatchReferenceCount() const { return m_groupBatchReferences; }
    std::vector<DuplicateTarget> groupBatchTargets() const;

    // One leading layout per group resolved for the selected format, then the
    // two screens, labelled by `screenLabel` of their key.
    std::vector<DuplicateTarget> perGroupBatch(const std::optional<std::string>& selected,
        const std::function<QString(const char* key)>& screenLabel) const;

private:
    std::vector<std::string> m_outputFormats;
    std::optional<std::string> m_defaultFormat;
    std::vector<DuplicateBucket> m_buckets;
    // By reference, smallest area first.
    std::map<std::string, std::vector<TemplateCatalogEntry>> m_byReference;
    // The reference of each group's leading entry, groups in catalogue order.
    std::vector<std::string> m_groupLeaders;
    std::vector<TemplateCatalogEntry> m_groupBatch;
    int m_groupBatchReferences = 0;
};

// "4x6" → "4×6": the first "x" only.
QString formatDisplayName(const std::string& format);

} // namespace vellumo

/*
 * Works out everything the duplicate dialog offers from a source template and a catalogue. That
 * covers the formats the output may take, one card per reference sorted into buckets by match
 * quality, the group leaders for the per-group batch, and the entries of the group batch. Matching
 * compares LayoutDescriptors that designProfile builds from either a template or a catalogue
 * entry. All of this is computed once in the constructor; the const methods then resolve a
 * reference and a chosen format to one entry.
 */
#include "editor/panels/DuplicateFormatPlan.h"

#include <algorithm>
#include <set>

namespace vellumo {

namespace {

// The buckets appear in this order; cards in a bucket not named here are never shown.
const char* const BUCKET_ORDER[] = {"portrait", "paysage", "bandelette", "video"};

double area(const TemplateCatalogEntry& e)
{
    // Converting to double before multiplying keeps large sizes from overflowing int.
    return double(e.width) * double(e.height);
}

bool isVideoEntry(const TemplateCatalogEntry& e)
{
    return e.contentType && *e.contentType == "video";
}

} // namespace

LayoutDescriptor designProfile(const Template& source)
{
    LayoutDescriptor d;
    const double w = source.canvas.width();
    const double h = source.canvas.height();
    // A square canvas counts as portrait.
    d.portrait = h >= w;
    d.twoCut = source.canvas.twoCutEnabled();
    // The guard keeps a zero height from dividing by zero; ligneBasse then stays empty.
    if (h > 0) {
        for (const Element& e : source.elements) {
            if (!e.is(ElementType::PhotoZone))
                continue;
            // The bottom edge is taken as a fraction of the height: y 1200 plus height 300 on 1800
            // gives 0.833. The largest value across photo zones is kept.
            const double bottom = (e.y() + e.height()) / h;
            d.ligneBasse = d.ligneBasse ? std::max(*d.ligneBasse, bottom) : bottom;
        }
    }
    return d;
}

LayoutDescriptor designProfile(const TemplateCatalogEntry& entry)
{
    LayoutDescriptor d;
    d.portrait = entry.height >= entry.width;
    d.twoCut = entry.twoCutEnabled;
    for (const TemplateZone& z : entry.zones)
        d.ligneBasse = d.ligneBasse ? std::max(*d.ligneBasse, z.y + z.h) : z.y + z.h;
    return d;
}

QString qualityLabelKey(LayoutMatch quality)
{
    switch (quality) {
    case LayoutMatch::Exact: return QStringLiteral("duplicateFormat.qualityExact");
    case LayoutMatch::Proche: return QStringLiteral("duplicateFormat.qualityClose");
    case LayoutMatch::Eloigne: break;
    }
    // Eloigne, and any value outside the cases, falls to the far key.
    return QStringLiteral("duplicateFormat.qualityFar");
}

int qualityRank(LayoutMatch quality)
{
    switch (quality) {
    case LayoutMatch::Exact: return 0;
    case LayoutMatch::Proche: return 1;
    case LayoutMatch::Eloigne: break;
    }
    return 2;
}

std::string duplicateBucketOf(const TemplateCatalogEntry& entry)
{
    // Video is tested first, so a video strip goes to "video".
    if (isVideoEntry(entry))
        return "video";
    if (entry.orientation == "strip")
        return "bandelette";
    if (entry.orientation == "portrait")
        return "portrait";
    return "paysage";
}

QString formatDisplayName(const std::string& format)
{
    QString text = QString::fromStdString(format);
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    if (x >= 0)
        text.replace(x, 1, QStringLiteral("×"));
    return text;
}

DuplicateFormatPlan::DuplicateFormatPlan(const Template& source, const std::vector<TemplateCatalogEntry>& entries,
    const MatchesLayout& matches)
{
    const LayoutDescriptor profile = designProfile(source);
    const double width = source.canvas.width();
    const double height = source.canvas.height();

    // Output formats. Only these are searched for the source's own size: a
    // 1920 × 1080 screen must not find a video entry outside the list and
    // fall back to the smallest layouts.
    std::map<std::string, double> formatArea;
    std::vector<std::string> formats;
    for (const TemplateCatalogEntry& e : entries) {
        // Only print entries (no content type) that are not strips and share the source's
        // orientation give output formats.
        if (e.contentType || e.orientation == "strip" || (e.orientation == "portrait") != profile.portrait)
            continue;
        // The first entry of a format sets its area; later ones are ignored.
        if (formatArea.emplace(e.format, area(e)).second)
            formats.push_back(e.format);
        // The first entry with exactly the source's width and height makes its format the default.
        if (!m_defaultFormat && e.width == width && e.height == height)
            m_defaultFormat = e.format;
    }
    // Smallest area first; equal areas keep catalogue order.
    std::stable_sort(formats.begin(), formats.end(),
        [&](const std::string& a, const std::string& b) { return formatArea[a] < formatArea[b]; });
    m_outputFormats = formats;
    if (!m_defaultFormat && !formats.empty())
        m_defaultFormat = formats.size() >= 2 ? formats[1] : formats[0];

    // References, each smallest first; buckets from each reference's first entry.
    std::vector<const TemplateCatalogEntry*> firstOfReference;
    for (const TemplateCatalogEntry& e : entries) {
        auto& list = m_byReference[e.reference];
        if (list.empty())
            firstOfReference.push_back(&e);
        list.push_back(e);
    }
    for (auto& [reference, list] : m_byReference)
        std::stable_sort(list.begin(), list.end(),
            [](const TemplateCatalogEntry& a, const TemplateCatalogEntry& b) { return area(a) < area(b); });

    std::map<std::string, std::vector<DuplicateCard>> byBucket;
    for (const TemplateCatalogEntry* e : firstOfReference)
        byBucket[duplicateBucketOf(*e)].push_back({*e, layoutMatchQuality(profile, designProfile(*e))});
    for (const char* name : BUCKET_ORDER) {
        auto found = byBucket.find(name);
        if (found == byBucket.end() || found->second.empty())
            continue;
        std::vector<DuplicateCard>& cards = found->second;
        // Exact before Proche before Eloigne; ties are ordered by reference, compared by locale.
        std::stable_sort(cards.begin(), cards.end(), [](const DuplicateCard& a, const DuplicateCard& b) {
            const int ra = qualityRank(a.quality), rb = qualityRank(b.quality);
            if (ra != rb)
                return ra < rb;
            return QString::fromStdString(a.entry.reference)
                       .localeAwareCompare(QString::fromStdString(b.entry.reference))
                < 0;
        });
        m_buckets.push_back({name, std::move(cards)});
    }

    // Groups in catalogue order of their first entry; each is led by its
    // first "chef de groupe", else by its first entry.
    std::map<std::string, std::string> leaderOf;
    std::set<std::string> ledByChief;
    for (const TemplateCatalogEntry& e : entries) {
        if (e.groupe.empty())
            continue;
        // The first reference seen leads the group until an entry marked chefDeGroupe appears;
        // only the first such entry takes over.
        if (leaderOf.emplace(e.groupe, e.reference).second)
            m_groupLeaders.push_back(e.groupe);
        if (e.chefDeGroupe && ledByChief.insert(e.groupe).second)
            leaderOf[e.groupe] = e.reference;
    }
    // Group names are replaced in place by their leaders' references.
    for (std::string& group : m_groupLeaders)
        group = leaderOf[group];

    // Group batch: a print source never batches video entries, nor the reverse.
    const bool sourceIsVideo = source.contentType == ContentType::Video;
    std::set<std::string> exactGroups;
    for (const TemplateCatalogEntry& e : entries)
        if (bool(e.contentType) == sourceIsVideo && !e.groupe.empty()
            && layoutMatchQuality(profile, designProfile(e)) == LayoutMatch::Exact)
            exactGroups.insert(e.groupe);
    std::set<std::string> references;
    for (const TemplateCatalogEntry& e : entries) {
        if (bool(e.contentType) != sourceIsVideo || !exactGroups.count(e.groupe))
            continue;
        // Entries that the caller's matches callback accepts are left out.
        if (matches && matches(source, e))
            continue;
        m_groupBatch.push_back(e);
        references.insert(e.reference);
    }
    // Distinct references, used in the batch button text.
    m_groupBatchReferences = int(references.size());
}

std::optional<std::string> DuplicateFormatPlan::effectiveFormat(const std::optional<std::string>& selected) const
{
    // A selection missing from the output list falls back to the default, which may be empty.
    if (selected && std::find(m_outputFormats.begin(), m_outputFormats.end(), *selected) != m_outputFormats.end())
        return selected;
    return m_defaultFormat;
}

std::optional<TemplateCatalogEntry> DuplicateFormatPlan::resolve(const std::string& reference,
    const std::optional<std::string>& format) const
{
    auto found = m_byReference.find(reference);
    // An unknown reference resolves to nothing.
    if (found == m_byReference.end() || found->second.empty())
        return std::nullopt;
    if (format)
        for (const TemplateCatalogEntry& e : found->second)
            if (e.format == *format)
                return e;
    // With no format, or when the reference lacks it, the smallest entry is used, since each list
    // is sorted by area.
    return found->second.front();
}

DuplicateTarget DuplicateFormatPlan::layoutTarget(const std::string& reference,
    const std::optional<std::string>& selected) const
{
    DuplicateTarget target;
    // When nothing resolves, the target stays default-built with an empty label.
    if (auto entry = resolve(reference, effectiveFormat(selected))) {
        target.entry = *entry;
        target.label = QString::fromStdString(entry->reference + "@" + entry->format);
    }
    return target;
}

std::vector<DuplicateTarget> DuplicateFormatPlan::groupBatchTargets() const
{
    std::vector<DuplicateTarget> targets;
    for (const TemplateCatalogEntry& e : m_groupBatch) {
        DuplicateTarget t;
        t.entry = e;
        targets.push_back(std::move(t));
    }
    return targets;
}

std::vector<DuplicateTarget> DuplicateFormatPlan::perGroupBatch(const std::optional<std::string>& selected,
    const std::function<QString(const char* key)>& screenLabel) const
{
    std::vector<DuplicateTarget> targets;
    const std::optional<std::string> format = effectiveFormat(selected);
    for (const std::string& reference : m_groupLeaders) {
        DuplicateTarget t;
        // A leader that does not resolve still adds an empty target, so the count stays leaders
        // plus screens.
        if (auto entry = resolve(reference, format))
            t.entry = *entry;
        targets.push_back(std::move(t));
    }
    for (const DuplicateScreen& screen : DUPLICATE_SCREENS) {
        DuplicateTarget t;
        t.kind = DuplicateTarget::Kind::Canvas;
        t.formatId = screen.formatId;
        t.width = screen.width;
        t.height = screen.height;
        // Without a label callback, the raw key is used as the label.
        t.label = screenLabel ? screenLabel(screen.labelKey) : QString::fromLatin1(screen.labelKey);
        targets.push_back(std::move(t));
    }
    return targets;
}

} // namespace vellumo

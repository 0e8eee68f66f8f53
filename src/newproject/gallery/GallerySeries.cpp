/*
 * Builds the collection series the galleries list from the collection items. Print series group
 * template items by collection slug, keep one card per layout id and take as cover the card of the
 * default layout. Digital series gather, per slug, video members (video kind only) and then screen
 * or video formats not already stood for by a member, and take as cover a fixed format when
 * present. Both kinds are then sorted by name with a locale collator. The theme, occasion and
 * filter helpers work only on the shared heading part, through pointers into the series vectors,
 * so those vectors must outlive what they return.
 */
#include "newproject/gallery/GallerySeries.h"

#include "library/TemplateCollectionParsers.h"
#include "newproject/TemplateCatalog.h"
#include "newproject/gallery/GalleryRules.h"

#include <QCollator>
#include <QLocale>

#include <map>

namespace vellumo {

namespace {

constexpr const char* MEMBER_PREFIX = "member:";
constexpr const char* SUPPORT_PREFIX = "support:";

// Appends only the occasions not yet in `into`, so the list keeps the order of first appearance.
// The match is exact and case-sensitive.
void addOccasions(QStringList& into, const QStringList& occasions)
{
    for (const QString& occasion : occasions) {
        if (!into.contains(occasion))
            into << occasion;
    }
}

template <class Series>
void sortByName(std::vector<Series>& series, const QString& language)
{
    // Numeric mode puts "Série 2" before "Série 10". The stable sort keeps the input order for
    // names the collator counts as equal, such as names differing only in case.
    QCollator collator{QLocale(language)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(series.begin(), series.end(),
        [&](const Series& a, const Series& b) { return collator.compare(a.name, b.name) < 0; });
}

template <class Item>
CollectionSeriesHeading headingFrom(const Item& item, const QString& language)
{
    // Serves both item kinds, which share these fields. The name goes through localizedText with
    // the item's i18n and collectionNom for `language`. Occasions are left empty here and filled
    // by the callers.
    CollectionSeriesHeading heading;
    heading.slug = item.collectionSlug;
    heading.name = localizedText(item.i18n, item.collectionNom, language);
    heading.theme = item.themeNom;
    heading.themeSlug = item.themeSlug;
    return heading;
}

} // namespace

std::vector<TemplateCatalogEntry> PrintCollectionSeries::entries() const
{
    // The entries follow the card order, so defaultLayout sees the layouts in the order the items
    // came.
    std::vector<TemplateCatalogEntry> list;
    list.reserve(cards.size());
    for (const CollectionTemplateItem& item : cards)
        list.push_back(item.entry);
    return list;
}

const CollectionTemplateItem* PrintCollectionSeries::card(const std::string& layoutId) const
{
    // A linear search that returns the first card with that id, or null when none has it.
    for (const CollectionTemplateItem& item : cards) {
        if (item.entry.id == layoutId)
            return &item;
    }
    return nullptr;
}

std::vector<PrintCollectionSeries> printCollectionSeries(
    const std::vector<CollectionTemplateItem>& items, const QString& language)
{
    std::vector<PrintCollectionSeries> series;
    std::map<QString, size_t> bySlug;
    for (const CollectionTemplateItem& item : items) {
        // Any entry that carries a content type is skipped, so only entries with none become print
        // cards.
        if (item.entry.contentType)
            continue;
        // The map stores the index the new series will take rather than a pointer, because
        // push_back can move the vector's elements.
        auto [at, added] = bySlug.try_emplace(item.collectionSlug, series.size());
        if (added) {
            PrintCollectionSeries one;
            static_cast<CollectionSeriesHeading&>(one) = headingFrom(item, language);
            series.push_back(std::move(one));
        }
        PrintCollectionSeries& one = series[at->second];
        // A layout id met again in the same collection is dropped with its occasions; the first
        // item wins.
        if (one.card(item.entry.id))
            continue;
        one.cards.push_back(item);
        addOccasions(one.occasions, item.occasions);
    }
    for (PrintCollectionSeries& one : series) {
        // Each series has at least one card, because a new series always receives the item that
        // created it. The card lookup therefore finds the cover that defaultLayout picked among
        // these same entries. With no default, the first card is the cover.
        const std::optional<TemplateCatalogEntry> cover = defaultLayout(one.entries());
        one.cover = cover ? *one.card(cover->id) : one.cards.front();
    }
    sortByName(series, language);
    return series;
}

const DigitalVariant* DigitalCollectionSeries::variant(const QString& key) const
{
    for (const DigitalVariant& one : variants) {
        if (one.key == key)
            return &one;
    }
    return nullptr;
}

std::vector<DigitalCollectionSeries> digitalCollectionSeries(DigitalCanvasKind kind,
    const std::vector<CollectionTemplateItem>& items, const std::vector<CollectionFormatItem>& screens,
    const std::vector<CollectionFormatItem>& videos, const QString& language)
{
    // Variants per collection, in the order the collections first appear.
    std::vector<QString> order;
    std::map<QString, std::vector<DigitalVariant>> bySlug;
    // Records a slug's place in `order` the first time it is seen. A variant whose key is already
    // in that collection is dropped, so the first variant with a given key wins.
    const auto add = [&](DigitalVariant variant) {
        auto [at, added] = bySlug.try_emplace(variant.slug);
        if (added)
            order.push_back(variant.slug);
        for (const DigitalVariant& known : at->second) {
            if (known.key == variant.key)
                return;
        }
        at->second.push_back(std::move(variant));
    };

    if (kind == DigitalCanvasKind::Video) {
        for (const CollectionTemplateItem& item : items) {
            // Only video layouts become members. Their format is the entry's videoFormat when set,
            // else its format.
            if (item.entry.contentType != "video")
                continue;
            DigitalVariant variant;
            variant.key = QLatin1String(MEMBER_PREFIX) + QString::fromStdString(item.entry.id);
            variant.slug = item.collectionSlug;
            variant.formatId = QString::fromStdString(item.entry.videoFormat.value_or(item.entry.format));
            variant.width = item.entry.width;
            variant.height = item.entry.height;
            variant.member = item;
            add(std::move(variant));
        }
    }
    // Members are added before any format, so for each collection this check sees every member. A
    // format with the same id as a member is left out, and the member stands for it.
    for (const CollectionFormatItem& format : kind == DigitalCanvasKind::Video ? videos : screens) {
        const auto found = bySlug.find(format.collectionSlug);
        if (found != bySlug.end()) {
            const bool covered = std::any_of(found->second.begin(), found->second.end(),
                [&](const DigitalVariant& v) { return v.isMember() && v.formatId == format.formatId; });
            if (covered)
                continue;
        }
        DigitalVariant variant;
        variant.key = QLatin1String(SUPPORT_PREFIX) + format.formatId;
        variant.slug = format.collectionSlug;
        variant.formatId = format.formatId;
        variant.width = int(format.width);
        variant.height = int(format.height);
        variant.format = format;
        add(std::move(variant));
    }

    // The cover is the first variant of this format. When there is none, the first variant is the
    // cover. Each slug in `order` has at least one variant, because its first add always pushes.
    const QString coverFormat = kind == DigitalCanvasKind::Video ? QStringLiteral("video-story") : QStringLiteral("screen-landscape");
    std::vector<DigitalCollectionSeries> series;
    for (const QString& slug : order) {
        DigitalCollectionSeries one;
        // Each slug appears once in `order`, so moving its vector out of the map is done only
        // once.
        one.variants = std::move(bySlug[slug]);
        const auto cover = std::find_if(one.variants.begin(), one.variants.end(),
            [&](const DigitalVariant& v) { return v.formatId == coverFormat; });
        one.cover = cover != one.variants.end() ? *cover : one.variants.front();
        // By construction every variant has a member or a format, so one of the two dereferences
        // applies.
        static_cast<CollectionSeriesHeading&>(one)
            = one.cover.member ? headingFrom(*one.cover.member, language) : headingFrom(*one.cover.format, language);
        for (const DigitalVariant& variant : one.variants)
            addOccasions(one.occasions, variant.member ? variant.member->occasions : variant.format->occasions);
        series.push_back(std::move(one));
    }
    sortByName(series, language);
    return series;
}

std::vector<SeriesFilterOption> seriesThemes(const std::vector<const CollectionSeriesHeading*>& series)
{
    std::vector<SeriesFilterOption> themes;
    for (const CollectionSeriesHeading* one : series) {
        // Themes are deduplicated by slug. An empty theme name falls back to the slug as the
        // label.
        const bool known = std::any_of(
            themes.begin(), themes.end(), [&](const SeriesFilterOption& t) { return t.value == one->themeSlug; });
        if (!known)
            themes.push_back({one->themeSlug, one->theme.isEmpty() ? one->themeSlug : one->theme});
    }
    // Unlike sortByName, this collator uses the default locale, not an interface language.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(themes.begin(), themes.end(),
        [&](const SeriesFilterOption& a, const SeriesFilterOption& b) { return collator.compare(a.label, b.label) < 0; });
    return themes;
}

QStringList seriesOccasions(const std::vector<const CollectionSeriesHeading*>& series)
{
    QStringList occasions;
    for (const CollectionSeriesHeading* one : series)
        addOccasions(occasions, one->occasions);
    return occasions;
}

bool passesSeriesFilters(const CollectionSeriesHeading& series, const QString& theme, const QString& occasion)
{
    const QLatin1String all(FILTER_ALL);
    // FILTER_ALL acts as a wildcard for either filter. The theme is compared with the slug, not
    // with the name.
    if (theme != all && series.themeSlug != theme)
        return false;
    return occasion == all || series.occasions.contains(occasion);
}

} // namespace vellumo

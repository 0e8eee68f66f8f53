#pragma once

// The collection series the galleries list: the print designs of the
// template collections grouped by collection, and for screens and videos the
// variants (a video member, or a screen or video format) of each collection.
// Sorted by name in the interface language; filtered by theme and occasion.

#include "library/TemplateCollectionItems.h"
#include "newproject/BlankCanvasOptions.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace vellumo {

// What every series shows on its card and is filtered by.
struct CollectionSeriesHeading
{
    QString slug;
    // The collection's name in the interface language.
    QString name;
    QString theme;
    QString themeSlug;
    // Every occasion of its items, each once.
    QStringList occasions;
};

struct PrintCollectionSeries : CollectionSeriesHeading
{
    // One item per layout.
    std::vector<CollectionTemplateItem> cards;
    // The item of the default layout of the cards.
    CollectionTemplateItem cover;

    std::vector<TemplateCatalogEntry> entries() const;
    const CollectionTemplateItem* card(const std::string& layoutId) const;
};

// Items whose layout is a video layout are left to the digital galleries.
std::vector<PrintCollectionSeries> printCollectionSeries(
    const std::vector<CollectionTemplateItem>& items, const QString& language);

// One choice in a screen or video collection.
struct DigitalVariant
{
    // "member:" and the layout id, or "support:" and the format id.
    QString key;
    QString slug;
    QString formatId;
    int width = 0;
    int height = 0;
    // A video member: the print-style item of its layout.
    std::optional<CollectionTemplateItem> member;
    // A screen or video format.
    std::optional<CollectionFormatItem> format;

    bool isMember() const { return member.has_value(); }
    QString thumbnail() const { return member ? member->thumbnail : format->thumbnail; }
};

struct DigitalCollectionSeries : CollectionSeriesHeading
{
    std::vector<DigitalVariant> variants;
    DigitalVariant cover;

    const DigitalVariant* variant(const QString& key) const;
};

std::vector<DigitalCollectionSeries> digitalCollectionSeries(DigitalCanvasKind kind,
    const std::vector<CollectionTemplateItem>& items, const std::vector<CollectionFormatItem>& screens,
    const std::vector<CollectionFormatItem>& videos, const QString& language);

// One option of a series filter: its value and what it reads.
struct SeriesFilterOption
{
    QString value;
    QString label;
    bool operator==(const SeriesFilterOption&) const = default;
};

// The themes of the series, each once, by name.
std::vector<SeriesFilterOption> seriesThemes(const std::vector<const CollectionSeriesHeading*>& series);
// The occasions of the series, each once, in their first order.
QStringList seriesOccasions(const std::vector<const CollectionSeriesHeading*>& series);
// "all" lets every series through.
bool passesSeriesFilters(const CollectionSeriesHeading& series, const QString& theme, const QString& occasion);

template <class Series>
std::vector<const CollectionSeriesHeading*> headingsOf(const std::vector<Series>& series)
{
    std::vector<const CollectionSeriesHeading*> headings;
    for (const Series& one : series)
        headings.push_back(&one);
    return headings;
}

template <class Series>
std::vector<const Series*> filterSeries(const std::vector<Series>& series, const QString& theme, const QString& occasion)
{
    std::vector<const Series*> kept;
    for (const Series& one : series) {
        if (passesSeriesFilters(one, theme, occasion))
            kept.push_back(&one);
    }
    return kept;
}

} // namespace vellumo

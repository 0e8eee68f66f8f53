#pragma once

// The rules of the new-project galleries that need no widget: which starting
// point shows, which layouts pass the filters, what a selection becomes when
// a filter changes, what can be created and what a layout is called. The
// pages hold one state value each and change it only through these.

#include "document/Enums.h"
#include "kit/Tr.h"
#include "newproject/BlankCanvasOptions.h"
#include "newproject/TemplateCatalogEntry.h"

#include <QHash>
#include <QString>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellumo {

enum class GallerySource { Collections, Blank, Canvas };

// The user's explicit choice holds (a chosen "collections" with nothing left
// shows "blank"); without one, "collections" as soon as there is one.
GallerySource effectiveSource(std::optional<GallerySource> chosen, bool hasCollections);

inline constexpr const char* FILTER_ALL = "all";

struct PrintFilters
{
    std::string paper = "6x4";
    // "all", "landscape", "portrait", "strip", ...
    std::string orientation = FILTER_ALL;
    // "all", "1", "2", "3" or "4+".
    std::string photos = FILTER_ALL;

    bool operator==(const PrintFilters&) const = default;
};

bool passesPrintFilters(const TemplateCatalogEntry& entry, const PrintFilters& filters);
std::vector<TemplateCatalogEntry> filterLayouts(const std::vector<TemplateCatalogEntry>& entries, const PrintFilters& filters);
// The papers of the print entries, in their first order.
std::vector<std::string> papersOf(const std::vector<TemplateCatalogEntry>& entries);
// The orientations present on `paper`, in their first order.
std::vector<std::string> orientationsOf(const std::vector<TemplateCatalogEntry>& entries, const std::string& paper);
// "6x4" reads "6×4".
QString paperLabel(const std::string& paper);

// The print entries of the built-in templates and of a collection.
std::vector<TemplateCatalogEntry> printEntries(const std::vector<TemplateCatalogEntry>& entries);

// What the print page has chosen. Where it stands (source, open
// collection, creating, error) is its GalleryFlow's.
struct PrintGalleryState
{
    std::optional<std::string> layoutId;
    bool emptyPage = true;
    PrintFilters filters;
    BlankCanvas canvas = DEFAULT_BLANK_CANVAS;
    // The layout last chosen in each collection, for the life of the dialog.
    QHash<QString, QString> memory;
};

// Selecting a layout: the empty page goes off, the paper follows the layout,
// the other filters return to "all"; inside a collection (`collection` not
// empty) the collection remembers it.
void selectLayout(PrintGalleryState& state, const TemplateCatalogEntry& entry, const QString& collection = {});
// Opening a collection selects its remembered layout when it still has it,
// else its default layout.
void openCollection(PrintGalleryState& state, const QString& slug, const std::vector<TemplateCatalogEntry>& entries);
enum class PrintFilter { Paper, Orientation, Photos };
// A new paper resets the orientation; the current layout stays when it
// passes, else the default layout of those that pass (none when none pass).
void changeFilter(PrintGalleryState& state, PrintFilter filter, const std::string& value,
    const std::vector<TemplateCatalogEntry>& entries);
// The "blank" tab: no layout, the empty page, every filter back.
void resetToBlank(PrintGalleryState& state);

// `collection`: the one open in the page, if any.
bool canCreatePrint(const PrintGalleryState& state, GallerySource source, const std::optional<QString>& collection);

// What the create button asks of the caller.
struct CreateBlank
{
    BlankCanvas canvas;
    std::optional<ContentType> kind;
    bool operator==(const CreateBlank&) const = default;
};
struct CreateFromTemplate
{
    TemplateCatalogEntry entry;
};
struct CreateFromCollection
{
    std::string slug;
    std::string templateId;
    bool operator==(const CreateFromCollection&) const = default;
};
struct CreateFromCollectionFormat
{
    std::string slug;
    std::string formatId;
    bool video = false;
    bool operator==(const CreateFromCollectionFormat&) const = default;
};
using GalleryCreation = std::variant<std::monostate, CreateBlank, CreateFromTemplate, CreateFromCollection, CreateFromCollectionFormat>;

// `entries`: those the page shows (the collection's, or the built-in ones).
GalleryCreation printCreation(const PrintGalleryState& state, GallerySource source,
    const std::vector<TemplateCatalogEntry>& entries, const std::optional<QString>& collection);

// "landscape" → newProject.filterLandscape, and so on; other words as they are.
Tr orientationWord(const std::string& orientation);
// The label of a layout button and of the selection line.
Tr layoutLabel(const TemplateCatalogEntry& entry);
// The layout carrying the "most chosen" badge.
bool isMostPopular(const TemplateCatalogEntry& entry);

// The thumbnail slider: 100 to 150 % in steps of 5.
inline constexpr int THUMBNAIL_SIZE_MIN = 100;
inline constexpr int THUMBNAIL_SIZE_MAX = 150;
inline constexpr int THUMBNAIL_SIZE_STEP = 5;
inline constexpr int THUMBNAIL_SIZE_DEFAULT = 120;

struct ThumbnailSizeStyle
{
    int seriesWidth = 270;
    int coverHeight = 315;
    int layoutButtonWidth = 145;
    int layoutButtonHeight = 173;
    int videoLayoutArt = 135;
    bool operator==(const ThumbnailSizeStyle&) const = default;
};
ThumbnailSizeStyle thumbnailSizeStyle(int value);

// Landscape when wider than tall; a square counts as portrait.
Orientation canvasOrientation(const BlankCanvas& canvas);

} // namespace vellumo

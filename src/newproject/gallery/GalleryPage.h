#pragma once

// What the print and the screen-and-video pages of the new-project dialog
// share: where they stand (a GalleryFlow, which the page only shows and
// forwards to), the environment they read (collections, previews, occasion words,
// thumbnail size), the rebuild that keeps the focus where it was, the
// responsive rules and the pieces both lay out (headings, series cards,
// the detail's two columns).
//
// The series list is the costly part (a styled card and a thumbnail per
// collection): it is built once and kept while a collection is open, its
// filters show and hide the cards in place, and it is made again only when
// the series themselves, their words or the window's size class change.
//
// Styling a new widget of the dialog costs a few tenths of a millisecond
// (the application's style sheet is matched against it and its ancestors),
// so the detail is not made afresh either: each build empties the one kept
// for the window's size class and takes back, in place, the widgets it asks
// for by key (the choices column, the layout buttons, the headings and
// lines that stay: most of its widgets). Moving a styled widget to another parent would style it
// again: a widget is only taken back under the parent it already has. The
// first detail is built unseen once the series list has made its cards and
// sits idle, so that even the first collection opened takes its widgets back.

#include "newproject/gallery/GalleryFlow.h"
#include "newproject/gallery/GalleryRules.h"
#include "newproject/gallery/GallerySeries.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vellumo {

class TemplateCollections;
class Vocabulary;

// How a picture of a collection item is asked for.
struct GalleryPictureOptions
{
    // The sharp preview too (the detail and the enlarged view), sized for
    // this window and pixel ratio; covers show the thumbnail alone.
    bool sharp = false;
    bool grand = false;
    QSize window;
    double devicePixelRatio = 1;
};

// Makers of the pictures of collection items (the preview widgets).
struct GalleryPictures
{
    std::function<QWidget*(const CollectionTemplateItem& card, const GalleryPictureOptions& options)> card;
    std::function<QWidget*(const DigitalVariant& variant, const GalleryPictureOptions& options)> variant;
};

// Shared by both pages for the life of the dialog.
struct GalleryEnvironment
{
    TemplateCollections* collections = nullptr;
    GalleryPictures pictures;
    std::shared_ptr<const Vocabulary> vocabulary;
    int thumbnailSize = THUMBNAIL_SIZE_DEFAULT;

    QString language() const;
    // The occasion in the interface language; the raw word without a vocabulary.
    QString occasionLabel(const QString& occasion) const;
};

// The responsive thresholds of the dialog, in window pixels.
inline constexpr int GALLERY_NARROW_WIDTH = 780;
inline constexpr int GALLERY_TINY_WIDTH = 480;

// The preview height of the one-column detail: 45 % of the window height,
// kept between 220 and 420 px.
int narrowPreviewHeight(int windowHeight);

class GalleryPage : public QWidget
{
    Q_OBJECT
public:
    // How long after its last series card the detail is warmed.
    static constexpr int WARM_DETAIL_AFTER_MS = 200;
    // Makes a widget for the enlarged view.
    using EnlargedMaker = std::function<QWidget*(QWidget* parent)>;

    GalleryPage(GalleryEnvironment& environment, std::optional<GallerySource> chosen, QWidget* parent);

    // Where the page stands: source, open collection, creating, error.
    GalleryFlow& flow() { return m_flow; }
    const GalleryFlow& flow() const { return m_flow; }
    GallerySource source() const { return m_flow.source(); }
    std::optional<GallerySource> chosenSource() const { return m_flow.chosenSource(); }
    bool hasCollections() const { return m_flow.hasCollections(); }
    bool inSeriesList() const { return m_flow.inSeriesList(); }
    bool hasError() const { return m_flow.hasError(); }

    // A tab: the chosen source, from its start.
    void chooseSource(GallerySource source);
    // The other page's choice of source.
    void takeSource(std::optional<GallerySource> source);
    // The first click or key anywhere: the source shown becomes the choice.
    void freezeSource() { m_flow.freezeSource(); }
    // A series card: the collection `slug` opens, on its remembered choice.
    void openSeries(const QString& slug);
    void backToSeries();

    virtual bool canCreate() const = 0;
    virtual GalleryCreation creation() const = 0;
    // Whether the AI button shows.
    virtual bool offersAi() const = 0;
    // The collections changed (or the language): series are made again.
    virtual void reloadSeries() = 0;
    // The enlarged view of what the detail shows.
    virtual EnlargedMaker enlargedPreview() const = 0;

    // Builds the page again on the next turn of the event loop.
    void scheduleRebuild();
    // Builds it now, keeping the focused control when it is built again.
    void rebuild();
    // Builds it now when a build is due.
    void flushRebuild();
    // The series or what their list shows changed: the kept list is made
    // again at the next build.
    void rebuildSeriesList();
    void setWindowSize(QSize size);
    // The thumbnail slider moved: sizes the cards and buttons in place.
    void applyThumbnailSize();

signals:
    // Something the frame shows changed (tabs, buttons, error line).
    void changed();
    // Source or collection changed: the body goes back to the top.
    void navigated();
    void enlargeRequested(QWidget* opener, vellumo::GalleryPage::EnlargedMaker make);

protected:
    // Whether the page lists the collection `slug`.
    virtual bool listsSeries(const QString& slug) const = 0;
    // The collection `slug` opened: the page chooses in it.
    virtual void chooseInSeries(const QString& slug) = 0;
    // The page left the collection side (a tab other than the canvas, the
    // way back, or the open collection is gone): its choice there goes.
    virtual void leaveSeries() = 0;
    // A tab was chosen, after leaveSeries when it applies.
    virtual void sourceChanged(GallerySource) {}
    // The page's own choices, set aside while a collection's detail is built
    // unseen (warmDetail) and put back after.
    virtual std::any choices() const = 0;
    virtual void restoreChoices(const std::any& choices) = 0;
    // The series were read again: tells the flow and closes a collection
    // that left.
    void seriesReloaded(bool any);

    // Everything but the series list.
    virtual void build(QVBoxLayout* layout) = 0;
    // The series list: heading, filters, slider and the cards
    // (addSeriesCards), filtered by showSeriesCards.
    virtual void buildSeriesList(QVBoxLayout* layout) = 0;

    bool narrow() const { return m_window.width() <= GALLERY_NARROW_WIDTH; }
    bool tiny() const { return m_window.width() <= GALLERY_TINY_WIDTH; }

    // Title, hint and, in a collection, the way back.
    void addHeading(QVBoxLayout* layout, Tr title, Tr hint);
    void addCollectionHeading(QVBoxLayout* layout, const CollectionSeriesHeading& series, std::function<void()> back);
    // The theme and occasion selects (only when they offer a choice), on
    // the flow's filters; a change shows and hides the cards in place.
    void addSeriesFilters(QVBoxLayout* layout, const std::vector<const CollectionSeriesHeading*>& series);
    // A card of the series list, made when its turn comes.
    struct SeriesCard
    {
        CollectionSeriesHeading series;
        // The cover.
        std::function<QWidget*()> picture;
        EnlargedMaker enlarged;
    };
    // The cards in a flow grid, then "none found": the cards the window can
    // show at once are made now, the others a few at a time over the next
    // turns of the event loop, so that the list paints without waiting for
    // cards below the fold. Those that do not pass the filters are hidden;
    // a click opens the series.
    void addSeriesCards(QVBoxLayout* layout, std::vector<SeriesCard> cards);
    // Shows the cards of the series that pass the flow's filters and hides
    // the others, in place.
    void showSeriesCards();
    // A thumbnail slider bound to the dialog's thumbnail size.
    QWidget* thumbnailSlider(QWidget* parent);
    // Two columns (one when narrow): the left one takes the selection line,
    // the size, the enlarge button and the preview; the right one the choices.
    struct Detail
    {
        QVBoxLayout* preview;
        // In `choicesBody`.
        QVBoxLayout* choices;
        QWidget* choicesBody;
        QLabel* selection;
        QLabel* size;
        // Shown only when there is a preview to enlarge.
        QPushButton* enlarge;
    };
    Detail addDetail(QVBoxLayout* layout);
    void setSizeLine(QLabel* label, QSize size);
    // A fixed-size widget that follows the thumbnail slider.
    void sizeWithThumbnails(QWidget* widget, std::function<QSize(const ThumbnailSizeStyle&)> size);
    // Anything else that follows the slider, for as long as `guard` lives.
    void followThumbnails(QWidget* guard, std::function<void(const ThumbnailSizeStyle&)> apply);
    void addEditLater(QVBoxLayout* layout);
    // The widget kept under `parent` by the last build of the detail for
    // `key`, if it is a T; the build takes it back (it is deleted when no
    // build asks for it). Null when the build must make one and keep it
    // (keep()), and always while the series list is built.
    template <class T>
    T* takeBack(const QString& key, QWidget* parent)
    {
        return dynamic_cast<T*>(takeBackWidget(key, parent));
    }
    // Keeps `widget` for the next build under `key`; a container (a widget
    // whose children are made by the build) is emptied of the others.
    void keep(const QString& key, QWidget* widget, bool container = false);
    // Widgets are made with the parent they end in: moving a styled widget
    // to another parent styles it again.
    QComboBox* addSelect(QBoxLayout* row, const QString& name, Tr label, QWidget* parent = nullptr);
    // Room for the picture of the detail.
    QSize previewBounds() const;
    GalleryPictureOptions pictureOptions(bool sharp, bool large) const;
    QWidget* collectionPicture(const CollectionTemplateItem& item, bool sharp, bool large, QWidget* parent) const;
    QWidget* variantPicture(const DigitalVariant& variant, bool sharp, bool large, QWidget* parent) const;

    // The content being built or shown.
    QWidget* content() const { return m_content; }

    GalleryEnvironment& m_env;
    QSize m_window;

private:
    GalleryFlow m_flow;
    struct Sized
    {
        QPointer<QWidget> guard;
        std::function<void(const ThumbnailSizeStyle&)> apply;
    };
    // What the page shows: the detail, or the kept series list.
    QWidget* m_content = nullptr;
    QPointer<QWidget> m_seriesList;
    struct SeriesCardSlot
    {
        SeriesCard card;
        // Null until made.
        QPointer<QPushButton> button;
    };
    QPushButton* makeSeriesCard(const SeriesCard& card);
    // Makes up to `count` of the cards still to make; the last ones made,
    // the detail is warmed on the next turn.
    void makePendingCards(int count);
    // Builds the detail of the first collection listed, hidden, and puts
    // the page back where it stood, without a signal: the first collection
    // the user opens then takes its widgets back instead of making and
    // styling them all in the frame that opens it.
    void warmDetail();
    bool seriesCardShown(const CollectionSeriesHeading& series) const;

    std::vector<SeriesCardSlot> m_seriesCards;
    size_t m_cardsMade = 0;
    QPointer<QLayout> m_seriesGrid;
    QPointer<QLabel> m_noneFound;
    std::vector<Sized> m_sized;
    struct Kept
    {
        QString key;
        QPointer<QWidget> widget;
        bool container = false;
        bool taken = false;
    };
    // A new content at the end of the page, and its column.
    QWidget* addContent();
    static QVBoxLayout* contentColumn(QWidget* content);
    // Builds the detail into content(), kept for the builds that follow.
    void buildDetail(QVBoxLayout* layout);
    QWidget* takeBackWidget(const QString& key, QWidget* parent);
    // Empties the kept detail for a build: its layouts and the widgets no
    // build keeps go.
    void emptyDetail();
    // What the build did not take back goes.
    void dropUntaken();
    // The detail kept between builds (hidden while the series list shows),
    // and whether it was laid out for a narrow window.
    QPointer<QWidget> m_detail;
    bool m_detailNarrow = false;
    std::vector<Kept> m_kept;
    bool m_buildingDetail = false;
    bool m_rebuildPending = false;
};

// The dialog's pages are focus-aware buttons: give each a stable name so that
// a rebuild can find the one that had the focus.
QString galleryName(const QString& prefix, const QString& id);

} // namespace vellumo

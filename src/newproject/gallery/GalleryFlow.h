#pragma once

// Where a page of the new-project dialog is, shared by the print page and
// the screen-and-video page: the source the user chose, the collection open
// in it, the theme and occasion the series list is filtered by, whether a
// creation runs (and which one answers for it) and the error line.
//
// The page keeps its own choices (a layout, a variant, a format, a canvas)
// and asks this class where it stands; every move between the series list,
// a collection and the blank and canvas starting points goes through here.
//
//   GalleryFlow flow;                   // nothing chosen yet
//   flow.setSeries(true, false);        // collections arrived: the series list
//   flow.open("zen");                   // a collection: GalleryStep::Collection
//   const auto request = flow.startCreation();
//   flow.finishCreation(*request, false); // the error line shows

#include "newproject/gallery/GalleryRules.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vellumo {

// What the page shows.
enum class GalleryStep { SeriesList, Collection, Blank, Canvas };

class GalleryFlow : public QObject
{
    Q_OBJECT
public:
    explicit GalleryFlow(std::optional<GallerySource> chosen = std::nullopt, QObject* parent = nullptr);

    std::optional<GallerySource> chosenSource() const { return m_chosen; }
    GallerySource source() const;
    GalleryStep step() const;
    bool hasCollections() const { return m_hasCollections; }
    // The collection open in the page, by slug.
    const std::optional<QString>& collection() const { return m_collection; }
    bool inSeriesList() const { return step() == GalleryStep::SeriesList; }
    const QString& seriesTheme() const { return m_theme; }
    const QString& seriesOccasion() const { return m_occasion; }
    bool isCreating() const { return m_creating; }
    bool hasError() const { return m_error; }
    // The number of the creation last started; 0 before any.
    int currentRequest() const { return m_request; }

    // The series were read again. True when the open collection is no
    // longer among them and was closed: the page drops its choice in it.
    bool setSeries(bool any, bool openStillListed);
    // A tab. True when the page leaves the collection side (every tab but
    // the canvas): the page drops its choice in the collection.
    bool chooseSource(GallerySource source);
    // The other page's choice of source, kept without moving. True when it
    // changed.
    bool takeSource(std::optional<GallerySource> source);
    // The first click or key: the source shown becomes the choice.
    void freezeSource();
    // A series card: its collection opens.
    void open(const QString& slug);
    void backToSeries();
    void setSeriesFilters(const QString& theme, const QString& occasion);
    // The user changed a choice of the page: the error line goes.
    void clearError();

    // Where the page stands, to come back to exactly, without a signal,
    // once a collection's detail was built unseen.
    struct Position
    {
        std::optional<GallerySource> chosen;
        std::optional<QString> collection;
        bool error = false;
    };
    Position position() const { return {m_chosen, m_collection, m_error}; }
    void restore(const Position& position)
    {
        m_chosen = position.chosen;
        m_collection = position.collection;
        m_error = position.error;
    }

    // None while a creation runs: a second start is ignored.
    std::optional<int> startCreation();
    // The answer for `request`: false, and nothing changes, when it is not
    // the current one or it already answered.
    bool finishCreation(int request, bool made);

signals:
    // The user chose a source (or the shown one became the choice).
    void sourceChosen(std::optional<vellumo::GallerySource> source);
    // Creating or the error line changed.
    void changed();

private:
    void setError(bool error);

    std::optional<GallerySource> m_chosen;
    std::optional<QString> m_collection;
    QString m_theme = QLatin1String(FILTER_ALL);
    QString m_occasion = QLatin1String(FILTER_ALL);
    bool m_hasCollections = false;
    bool m_creating = false;
    bool m_error = false;
    int m_request = 0;
};

} // namespace vellumo

#pragma once

// Paints each project card of the home grid and tells which part of a card
// lies under a point. Cards are painted rather than built from widgets so
// that a library of thousands opens, filters and scrolls at once.
//
// A card: the status badge over the top left of the picture, the "⋮" menu
// button (or the selection box) at its top right, the magnifier at its
// bottom right; under the picture the name, the size and element count,
// then the creation date and the age of the last change. A card without a
// picture shows its canvas size instead; a missing file is veiled with "⚠️"
// and says whether it is gone or out of reach.

#include "controls/StatusBadge.h"
#include "home/HomeView.h"
#include "imaging/RoundedBoxCache.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace vellumo {

class FileThumbnailLoader;
class ProjectCardListModel;

class ProjectCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Part { None, Card, Badge, Menu, Check, Magnifier };

    static constexpr int GAP = 16;
    static constexpr int TEXT_HEIGHT = 98; // the dates on two lines included

    struct Geometry
    {
        QRect card;
        QRect picture;
        QRect badge;
        QRect menu;      // also the selection box
        QRect magnifier;
        QRect name;
        QRect size;
        QRect dates;
        QRect datesMore; // the dates' second line, when they need two
    };

    struct Context
    {
        FileThumbnailLoader* thumbnails = nullptr;
        std::function<QDateTime()> now;
        // Selection mode and whether a project is selected.
        std::function<bool()> selecting;
        std::function<bool(const QString& id)> selected;
        // Whether the publication fields are offered (badge events).
        std::function<QString()> language;
    };

    ProjectCardDelegate(const ProjectCardListModel& cards, Context context, QObject* parent = nullptr);

    // The height of a card `width` wide, the gap under it included.
    static int cardHeight(int width);
    static Geometry geometry(const QRect& cell, const QFont& font);
    // The part under `pos` for the card drawn in `cell`.
    Part partAt(int row, const QRect& cell, const QFont& font, QPoint pos) const;

    void setHovered(int row, Part part);
    // Forgets which pictures were asked for: the next paint asks again once.
    void resetRequests();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // What the card's status badge shows: label, tooltip and events.
    StatusBadgeContent badgeContent(const HomeRow& row) const;
    // The badge's words as painted: the label and, when a click opens the
    // status menu, a chevron.
    QString badgeText(const HomeRow& row) const;
    // The tooltip over `pos` of the card drawn in `cell` (the badge's), or
    // nothing there.
    QString toolTipAt(int row, const QRect& cell, const QFont& font, QPoint pos) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The texts of the card's lines, for tests and pictures.
    QString sizeLine(const HomeRow& row) const;
    // What the veil of a card without its file says: not found, or out of
    // reach (the word the repatriation dialog uses); empty for a file there.
    QString missingLine(const HomeRow& row) const;
    QString datesLine(const HomeRow& row) const;
    // The dates as painted in `width` with the card font `font`: one line,
    // or two when one is too short.
    QStringList datesLines(const HomeRow& row, const QFont& font, int width) const;
    QString composeDatesLine(const HomeRow& row, const QDateTime& now, const QString& language) const;

private:
    void paintPicture(QPainter* p, const Geometry& g, const HomeRow& row) const;
    void paintBadge(QPainter* p, const Geometry& g, const HomeRow& row) const;

    const ProjectCardListModel& m_cards;
    Context m_context;
    int m_hoverRow = -1;
    Part m_hoverPart = Part::None;
    mutable QSet<QString> m_requested;
    mutable RoundedBoxCache m_boxes;
    mutable QHash<QString, QString> m_datesLines; // by dates, language and minute
};

} // namespace vellumo

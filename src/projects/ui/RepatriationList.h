#pragma once

// The list of the repatriation dialog: one drawn row per project stored
// outside the library (its name, its path cut at the start, the badge and
// the "Retirer de la liste" button of an entry that cannot be moved, why a
// file out of reach stays where it is). Rows are drawn rather than built
// from widgets, so that thousands of them open and scroll at once.
//
// The list is one Tab stop. Worked from the keyboard, the arrows move the
// current row, Enter, Space or Delete press its button, and the focus ring
// surrounds that button (or the row, when it has none).

#include "imaging/RoundedBoxCache.h"
#include "projects/ProjectEntry.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace vellumo {

class FocusRing;

class RepatriationListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        KindRole,      // "movable", "missing", "duplicate", "unreachable"
        BadgeRole,     // the badge's text; empty for a movable project
        ReasonRole,    // why a file out of reach is left alone; empty otherwise
        RemovableRole, // the row offers "Retirer de la liste"
        WarningRole,   // outlined in the warning colour
    };

    explicit RepatriationListModel(QObject* parent = nullptr);

    void setReports(const std::vector<ExternalProjectReport>& reports);
    const std::vector<ExternalProjectReport>& reports() const { return m_reports; }
    // Whether a row carries a reason (rows are then of several heights).
    bool hasReasons() const { return m_folders > 0; }
    // Rows of one folder out of reach share their reason, and their height:
    // the folder's number, or -1 for a row without a reason.
    int reasonGroup(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QString badge(ExternalProjectReport::Kind kind) const;
    QString reason(int row) const;

    std::vector<ExternalProjectReport> m_reports;
    std::vector<int> m_folderOf; // reasonGroup() of each row
    std::vector<QString> m_folderNames;
    int m_folders = 0;
    // Texts in the current language, made when first drawn: rows of one
    // kind share their badge, rows of one folder their reason.
    mutable QHash<int, QString> m_badges;
    mutable std::vector<QString> m_reasons;
};

class RepatriationRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int GAP = 8; // under each row

    struct Geometry
    {
        QRect card;
        QRect name;
        QRect path;
        QRect reason; // empty without a reason
        QRect badge;  // empty for a movable project
        QRect remove; // empty without the button
    };
    // The parts of `index` drawn in `row` with the list's `font`.
    static Geometry geometry(const QModelIndex& index, const QRect& row, const QFont& font);
    // The height of the row of `index` in a list `width` wide, gap included.
    static int rowHeight(const QModelIndex& index, int width, const QFont& font);

    explicit RepatriationRowDelegate(QObject* parent = nullptr);

    // The button under the pointer, lit; -1 for none.
    void setHoveredRemove(int row);
    // The button pressed and not yet released; -1 for none.
    void setPressedRemove(int row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct Colors
    {
        QColor card, border, warning, warningMuted, text, secondary, muted, buttonBorder, hover;
    };
    const Colors& colors() const;
    // `text` laid out in `font` once, then drawn as it is: shortened to
    // `width` with `mode`, or wrapped to it when `wrap`.
    const QStaticText& laid(const QString& text, const QFont& font, int width, Qt::TextElideMode mode, bool wrap = false) const;
    void drawLine(QPainter* p, const QRect& rect, const QString& text, const QFont& font, Qt::TextElideMode mode,
        Qt::Alignment align) const;

    int m_hoveredRemove = -1;
    int m_pressedRemove = -1;
    mutable std::optional<Colors> m_colors; // forgotten when the theme changes
    mutable RoundedBoxCache m_boxes;
    mutable QCache<QString, QStaticText> m_texts;
};

class RepatriationList : public QListView
{
    Q_OBJECT
public:
    // `onRemove` is called with the row whose button was pressed.
    explicit RepatriationList(std::function<void(int row)> onRemove, QWidget* parent = nullptr);

    RepatriationListModel* reports() const { return m_model; }
    // Shows `reports`, keeping the current row's place when there is one.
    void setReports(const std::vector<ExternalProjectReport>& reports);

    // The list asks for all its rows' height, up to `cap`, and scrolls
    // beyond it.
    void setHeightCap(int cap);
    // The height of every row together.
    int contentHeight() const;
    // The height of `row` at the list's width, gap included.
    int rowHeight(int row) const;
    // The height of the list's first rows, up to `rows` of them.
    int heightOfRows(int rows) const;

    // Where the button of `row` is, in the viewport; empty when it has none.
    QRect removeRect(int row) const;
    // The ring round the current row's button (or the row) while it shows.
    QWidget* currentRing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    int removeAt(QPoint pos) const;
    void setKeyboard(bool on);
    void placeRing();
    void measure();

    RepatriationListModel* m_model = nullptr;
    RepatriationRowDelegate* m_delegate = nullptr;
    std::function<void(int)> m_onRemove;
    int m_cap = 0;
    int m_contentHeight = 0;
    int m_plainHeight = 0;
    // Each reason group's row height at the measured width.
    std::vector<int> m_groupHeights;
    int m_measuredWidth = -1;
    int m_pressedRemove = -1;
    bool m_keyboard = false;
    QWidget* m_currentPart = nullptr;
    QPointer<FocusRing> m_ring;
};

} // namespace vellumo

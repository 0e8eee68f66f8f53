#pragma once

#include <QCache>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace vellumo {

// Draws a trash row (thumbnail or empty square, name on one line, the
// deletion date, the restore and delete buttons) and turns clicks on its
// parts into calls. Rows are drawn rather than built from widgets so that a
// trash of thousands of projects opens and scrolls at once.
class TrashRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Part { None, Thumbnail, Restore, Delete };

    static constexpr int ROW_HEIGHT = 84;   // the card and the gap under it
    static constexpr int PADDING = 10;
    static constexpr int BUTTON_HEIGHT = 30;

    struct Geometry
    {
        QRect card;
        QRect thumbnail;
        QRect name;
        QRect date;
        QRect restore;
        QRect remove;
    };
    // The parts of a row drawn in `row` with `font` for the buttons.
    static Geometry geometry(const QRect& row, const QFont& font);
    static QFont buttonFont(const QFont& base);

    explicit TrashRowDelegate(std::function<void(int row, Part part)> onClick, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // The part under `pos` in a row drawn in `row` (an empty square is no part).
    static Part partAt(const QModelIndex& index, const QRect& row, const QFont& font, QPoint pos);

private:
    struct Fonts
    {
        QFont base;
        QFont name;
        QFont date;
        QFont button;
    };
    struct Colors
    {
        QColor border, borderHover, card, hover, empty, text, muted, danger, dangerHover;
    };
    const Fonts& fonts(const QFont& base) const;
    const Colors& colors() const;
    // `text` shortened to `width` and laid out in `font`, kept for the next drawing.
    const QStaticText& text(const QString& text, const QFont& font, int width) const;
    void drawLine(QPainter* p, const QRect& rect, const QString& line, const QFont& font, Qt::Alignment align) const;
    static QPixmap roundedThumbnail(const QImage& image, QSize size, QPainter* p);

    std::function<void(int, Part)> m_onClick;
    mutable std::optional<Fonts> m_fonts;
    mutable std::optional<Colors> m_colors;   // forgotten when the theme changes
    mutable QCache<QString, QStaticText> m_texts;
    QPersistentModelIndex m_pressed;
    Part m_pressedPart = Part::None;
};

} // namespace vellumo

#pragma once

// Lays its items out left to right, wrapping onto new rows: the card and
// layout grids of the galleries, which reflow with the window and the
// thumbnail size, and rows of buttons that must keep within a narrow panel
// whatever the language.

#include <QLayout>
#include <QList>

namespace vellumo {

class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 12);
    ~FlowLayout() override;

    // At most this many items a row; 0: as many as fit.
    void setMaxColumns(int columns);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_spacing;
    int m_maxColumns = 0;
};

} // namespace vellumo

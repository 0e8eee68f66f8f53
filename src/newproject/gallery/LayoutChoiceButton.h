#pragma once

// A layout of the print page's choices: its schematic, its reference and,
// for the most chosen layouts, the "popular" badge, painted by the button
// itself. A collection shows some forty of these and opens in one frame:
// a button with a schematic widget and two labels inside would be four
// widgets to style, lay out and show each time.

#include "kit/Tr.h"
#include "controls/TemplateThumbnailSvg.h"

#include <QPixmap>
#include <QPushButton>

namespace vellumo {

class LayoutChoiceButton : public QPushButton
{
    Q_OBJECT
public:
    LayoutChoiceButton(const TemplateCatalogEntry& entry, QWidget* parent);

    const TemplateCatalogEntry& entry() const { return m_entry; }

    // The largest the schematic may be, in logical pixels.
    void setSchematicBounds(QSize bounds);
    // Words shown under the schematic instead of the reference (the common
    // layouts are named, not coded); they wrap onto a few lines.
    void setCaption(Tr caption);
    // The words under the schematic as shown now.
    QString captionText() const;
    // Fixes the button's size to `size`, widened when the badge's words
    // would not hold on one line; again at each language change.
    void fixSize(QSize size);

    // Where the badge is painted (empty without one), and its words' font.
    QRect badgeRect() const { return parts().badge; }
    QFont badgeFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Where each part is painted: the schematic centred in the room the
    // reference and the badge leave.
    struct Parts
    {
        QRect schematic;
        QRect reference;
        QRect badge;
    };
    Parts parts() const;
    QFont captionFont() const;
    // The width that holds the badge's words on one line.
    int widthForBadge() const;

    TemplateCatalogEntry m_entry;
    TemplateSchematic m_schematic;
    QString m_reference;
    Tr m_caption;
    bool m_popular = false;
    QSize m_bounds;
    QSize m_fixed;
    QPixmap m_raster;
};

} // namespace vellumo

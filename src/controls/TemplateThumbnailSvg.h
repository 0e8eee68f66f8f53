#pragma once

// A template's schematic (newproject/TemplateSchematic.h) as a widget.

#include "newproject/TemplateSchematic.h"

#include <QPixmap>
#include <QWidget>

namespace vellumo {

// The schematic as a fixed-size image with slightly rounded corners. It is
// decoration: assistive technology does not see it and it takes no focus.
class TemplateThumbnailSvg : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateThumbnailSvg(TemplateCatalogEntry entry, QWidget* parent = nullptr);

    const TemplateCatalogEntry& entry() const { return m_entry; }
    void setEntry(TemplateCatalogEntry entry);
    int maxWidth() const { return m_maxWidth; }
    void setMaxWidth(int width);
    int maxHeight() const { return m_maxHeight; }
    void setMaxHeight(int height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    TemplateCatalogEntry m_entry;
    TemplateSchematic m_schematic;
    QPixmap m_raster;
    int m_maxWidth = TEMPLATE_THUMBNAIL_MAX_WIDTH;
    int m_maxHeight = TEMPLATE_THUMBNAIL_MAX_HEIGHT;
};

} // namespace vellumo

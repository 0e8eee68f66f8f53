#pragma once

// The screen and video page of the new-project dialog: the screen or video
// variants of the template collections, the formats of the table (and for
// video the built-in video layouts) on a blank page, or a canvas of any
// size. Made afresh at each change of kind; the print page keeps the
// source chosen here (flow().sourceChosen).

#include "newproject/gallery/DigitalGalleryRules.h"
#include "newproject/gallery/GalleryPage.h"

namespace vellumo {

class BlankPagePreview;

class NewDigitalProjectGallery : public GalleryPage
{
    Q_OBJECT
public:
    NewDigitalProjectGallery(GalleryEnvironment& environment, DigitalCanvasKind kind,
        std::optional<GallerySource> initialSource, QWidget* parent = nullptr);

    DigitalCanvasKind kind() const { return m_state.kind; }
    const DigitalGalleryState& state() const { return m_state; }
    const std::vector<DigitalCollectionSeries>& series() const { return m_series; }

    bool canCreate() const override;
    GalleryCreation creation() const override;
    bool offersAi() const override;
    void reloadSeries() override;
    EnlargedMaker enlargedPreview() const override;

    void chooseVariant(const QString& key);
    void chooseTableFormat(const std::string& formatId);
    void chooseLayout(std::optional<std::string> layoutId);

protected:
    bool listsSeries(const QString& slug) const override;
    void chooseInSeries(const QString& slug) override;
    void leaveSeries() override;
    std::any choices() const override { return m_state; }
    void restoreChoices(const std::any& choices) override { m_state = std::any_cast<const DigitalGalleryState&>(choices); }
    void build(QVBoxLayout* layout) override;
    void buildSeriesList(QVBoxLayout* layout) override;

private:
    const DigitalCollectionSeries* openSeriesRecord() const;
    const DigitalVariant* selectedVariant() const;
    std::vector<TemplateCatalogEntry> videoLayouts() const;
    void buildDetail(QVBoxLayout* layout);
    QPushButton* formatRow(const QString& name, Tr label, QSize size, QWidget* art, bool checked, QWidget* parent);

    DigitalGalleryState m_state;
    std::vector<DigitalCollectionSeries> m_series;
    std::vector<TemplateCatalogEntry> m_builtins;
    QPointer<BlankPagePreview> m_blankPreview;
    QPointer<QLabel> m_sizeLine;
};

} // namespace vellumo

#pragma once

// The screen and video page of the new-project dialog: the screen or video
// variants of the template collections, the formats of the table (and for
// video the built-in video layouts) on a blank page, or a canvas of any
// size. Made afresh at each change of kind.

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

    GallerySource source() const override;
    std::optional<GallerySource> chosenSource() const override { return m_state.chosenSource; }
    void chooseSource(GallerySource source) override;
    void freezeSource() override;
    bool hasCollections() const override { return !m_series.empty(); }
    bool inSeriesList() const override;
    bool canCreate() const override;
    GalleryCreation creation() const override;
    bool offersAi() const override;
    void setCreating(bool creating) override;
    void setError(bool error) override;
    bool hasError() const override { return m_state.error; }
    void reloadSeries() override;
    EnlargedMaker enlargedPreview() const override;

    void openSeries(const QString& slug);
    void backToSeries();
    void chooseVariant(const QString& key);
    void chooseTableFormat(const std::string& formatId);
    void chooseLayout(std::optional<std::string> layoutId);

signals:
    // The user chose another source: the print page keeps it.
    void sourceChosen(std::optional<vellumo::GallerySource> source);

protected:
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

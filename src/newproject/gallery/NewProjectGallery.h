#pragma once

// The print page of the new-project dialog: the series of the template
// collections, the built-in layouts on a blank page, or an empty canvas of
// any size. Where it stands is its GalleryFlow's; what it has chosen is a
// PrintGalleryState changed only through the gallery rules.

#include "newproject/gallery/GalleryPage.h"

namespace vellumo {

class CanvasOptions;
class BlankPagePreview;

class NewProjectGallery : public GalleryPage
{
    Q_OBJECT
public:
    explicit NewProjectGallery(GalleryEnvironment& environment, QWidget* parent = nullptr);

    const PrintGalleryState& state() const { return m_state; }
    const std::vector<PrintCollectionSeries>& series() const { return m_series; }
    // The layouts the detail offers: the open collection's, else the built-in ones.
    std::vector<TemplateCatalogEntry> shownEntries() const;

    bool canCreate() const override;
    GalleryCreation creation() const override;
    bool offersAi() const override;
    void reloadSeries() override;
    EnlargedMaker enlargedPreview() const override;

    void chooseLayout(const std::string& layoutId);
    void chooseEmptyPage();
    void setFilter(PrintFilter filter, const std::string& value);

protected:
    bool listsSeries(const QString& slug) const override;
    void chooseInSeries(const QString& slug) override;
    void leaveSeries() override;
    std::any choices() const override { return m_state; }
    void restoreChoices(const std::any& choices) override { m_state = std::any_cast<const PrintGalleryState&>(choices); }
    void sourceChanged(GallerySource source) override;
    void build(QVBoxLayout* layout) override;
    void buildSeriesList(QVBoxLayout* layout) override;

private:
    const PrintCollectionSeries* openSeriesRecord() const;
    const TemplateCatalogEntry* selectedEntry() const;
    void buildDetail(QVBoxLayout* layout);
    void addLayoutChoices(QVBoxLayout* choices);
    QWidget* layoutButton(const TemplateCatalogEntry& entry, bool small, QWidget* parent);
    void canvasChanged(const BlankCanvas& canvas);

    PrintGalleryState m_state;
    std::vector<PrintCollectionSeries> m_series;
    std::vector<TemplateCatalogEntry> m_builtins;
    QPointer<BlankPagePreview> m_blankPreview;
    QPointer<QLabel> m_sizeLine;
};

} // namespace vellumo

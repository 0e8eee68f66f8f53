#pragma once

// "Remplir les prévisualisations": a sample photo for every photo zone at
// once, chosen by theme and people count, shown on a miniature of the
// canvas where a click on a zone changes its photo. "Remplir" writes every
// photo to the document in one edit.

#include "document/Template.h"
#include "kit/ModalFrame.h"
#include "newproject/PreviewCatalog.h"

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>

#include <array>
#include <map>

class QThreadPool;
class QToolButton;

namespace vellumo {

class TemplateModel;

// A photo zone as the miniature draws it, in canvas pixels.
struct MiniatureZone
{
    std::string id;
    QRectF rect;        // unrotated
    double rotation = 0; // degrees clockwise about the centre
};

// The topmost zone under a canvas point, turned zones tested through their
// inverse rotation; -1 when none.
int zoneAt(const std::vector<MiniatureZone>& zones, QPointF canvasPoint);

// The canvas with each zone's photo cropped to cover it; one widget.
class FillPreviewsMiniature : public QWidget
{
    Q_OBJECT
public:
    FillPreviewsMiniature(QSizeF canvas, std::vector<MiniatureZone> zones, QWidget* parent);

    void setPhotos(std::map<std::string, QImage> photos);
    const std::vector<MiniatureZone>& zones() const { return m_zones; }
    // Where the canvas is drawn, in widget pixels.
    QRectF canvasRect() const;
    // The widget point over the centre of a zone.
    QPoint zoneCentre(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    void setMaxHeight(int height);

signals:
    void zoneClicked(const std::string& zoneId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSizeF m_canvas;
    std::vector<MiniatureZone> m_zones;
    std::map<std::string, QImage> m_photos;
    int m_maxHeight = 400;
};

struct FillPreviewsProps
{
    // Reads the document under edit and writes to it; must outlive the dialog.
    TemplateModel* document = nullptr;
    // previewCatalog() when null.
    const PreviewCatalog* catalog = nullptr;
    // Where the photos are decoded; inside the calls when null.
    QThreadPool* workers = nullptr;
    std::function<void()> onClose;
};

class FillPreviewsModal : public ModalFrame
{
    Q_OBJECT
public:
    static constexpr int LAYER = 1000;
    static constexpr int MAX_WIDTH = 560;
    static constexpr double MINIATURE_HEIGHT_SHARE = 0.46;

    explicit FillPreviewsModal(FillPreviewsProps props, QWidget* parent = nullptr);

    // Shows the dialog over `owner`'s window; it goes when `owner` goes.
    static FillPreviewsModal* open(QWidget* owner, FillPreviewsProps props);

    void setTheme(const std::string& theme);
    void setPeople(int people);
    // "Aléatoire": every zone moves on to other photos.
    void shuffle();
    // A click on a zone: its next photo not used by another zone.
    void cyclePhoto(const std::string& zoneId);
    void apply();

    const std::map<std::string, std::string>& mapping() const { return m_mapping; }
    int offset() const { return m_offset; }
    // The photos of the latest mapping are still being read.
    bool photosPending() const { return m_shownLoad != m_load; }
    FillPreviewsMiniature* miniature() const { return m_miniature; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* randomButton() const { return m_random; }
    QToolButton* themeButton(int index) const { return m_themes[size_t(index)]; }
    QToolButton* peopleButton(int index) const { return m_people[size_t(index)]; }

signals:
    // "Remplir" finished: written or not, the dialog closes after it.
    void applied();

protected:
    void cancelRequested() override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void remap();
    void loadPhotos();
    void refreshControls();
    std::vector<PreviewZone> zones() const;
    void close();

    FillPreviewsProps m_props;
    const PreviewCatalog& m_catalog;
    Template m_document;
    std::string m_theme = "wedding";
    int m_peopleCount = 2;
    int m_offset = 0;
    std::map<std::string, std::string> m_mapping;
    quint64 m_load = 0;
    quint64 m_shownLoad = 0;
    bool m_running = false;
    bool m_closed = false;
    QPixmap m_behind;
    FillPreviewsMiniature* m_miniature = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_random = nullptr;
    std::array<QToolButton*, PREVIEW_THEMES.size()> m_themes {};
    std::array<QToolButton*, PREVIEW_PEOPLE_COUNTS.size()> m_people {};
};

} // namespace vellumo

#pragma once

// The generic-backgrounds builder the image library shows: solid, gradient,
// aura, stripes, checks and two catalogue textures, in ten suggested colours
// or any colour, previewed at the canvas's proportions. "Placer sur le
// canevas" hands the built background to the caller; the panel writes
// nothing itself and keeps its choices only while it lives.
//
// It takes the catalogue's texture records as a plain list; a texture type
// whose texture is missing is not offered. Tinted textures load off the
// interface thread; a result that comes after the panel is gone, or after a
// newer request, is dropped.

#include "controls/BackgroundValue.h"
#include "controls/FillSwatch.h"
#include "controls/FondRules.h"

#include <QFrame>
#include <QFuture>
#include <QHash>
#include <QImage>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;

namespace vellumo {

class PastilleCouleur;

class FondsGeneriquesPanel : public QFrame
{
    Q_OBJECT
public:
    using TextureLoader = std::function<QFuture<QImage>(const QString& path, const QString& tint, int width)>;
    using ApplyCallback = std::function<void(const BackgroundValue& value, const QString& label)>;

    FondsGeneriquesPanel(std::vector<TextureRecord> catalogue, double canvasWidth, double canvasHeight,
        QWidget* parent = nullptr);

    void setOnApply(ApplyCallback onApply) { m_onApply = std::move(onApply); }
    // Where tinted textures come from (the program's loader unless set);
    // set before the panel shows.
    void setTextureLoader(TextureLoader loader);

    // The types offered, in order.
    std::vector<GenericType> offeredTypes() const;
    void chooseType(GenericType type);
    void chooseColour(const std::string& colour);
    void chooseSecondColour(const std::string& colour);
    void setHalo(bool halo);
    void place();

    const std::optional<GenericType>& chosenType() const { return m_type; }
    const GenericChoice& choice() const { return m_choice; }
    bool secondFollows() const { return m_secondFollows; }
    // What the preview shows now.
    const FillSample& previewSample() const { return m_previewSample; }

    QToolButton* typeButton(GenericType type) const;
    QList<QToolButton*> suggestionButtons() const { return m_suggestions; }
    PastilleCouleur* freeSwatch() const { return m_free; }
    PastilleCouleur* secondSwatch() const { return m_second; }
    QCheckBox* haloCheck() const { return m_halo; }
    QSlider* intensitySlider() const { return m_intensity; }
    QSlider* densitySlider() const { return m_density; }
    QList<QToolButton*> angleButtons() const { return m_angles; }
    QPushButton* placeButton() const { return m_place; }
    QWidget* preview() const { return m_preview; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void showChoice();
    void loadThumbnails();
    void loadPreviewTexture();
    FillSample sampleOf(const GenericChoice& choice) const;

    GenericTextures m_textures;
    double m_ratio = 4.0 / 3.0;
    TextureLoader m_loader;
    ApplyCallback m_onApply;

    std::optional<GenericType> m_type;
    GenericChoice m_choice;
    bool m_secondFollows = true;
    FillSample m_previewSample;
    QHash<QString, QImage> m_thumbnails;  // by texture path
    quint64 m_previewRequest = 0;
    bool m_thumbnailsAsked = false;

    QHash<int, QToolButton*> m_typeButtons;
    QHash<int, FillSwatch*> m_typeSamples;
    QWidget* m_controls = nullptr;
    QLabel* m_controlsTitle = nullptr;
    QList<QToolButton*> m_suggestions;
    PastilleCouleur* m_free = nullptr;
    QWidget* m_secondRow = nullptr;
    PastilleCouleur* m_second = nullptr;
    QCheckBox* m_halo = nullptr;
    QWidget* m_intensityRow = nullptr;
    QSlider* m_intensity = nullptr;
    QWidget* m_densityRow = nullptr;
    QSlider* m_density = nullptr;
    QWidget* m_angleRow = nullptr;
    QList<QToolButton*> m_angles;
    QWidget* m_preview = nullptr;
    QPushButton* m_place = nullptr;
};

} // namespace vellumo

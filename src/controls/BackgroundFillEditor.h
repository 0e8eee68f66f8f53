#pragma once

// The row of choices of a background: solid (with an optional halo on the
// canvas), gradient (edited in GradientModal) and, for the canvas, pattern
// or image; a pattern's inline editor follows when one is in use. Used for
// the canvas, shape fills and image colour overlays.
//
// It writes nothing itself: previews are to be shown at once without
// history (onPreviewChange), commits are final (onCommitChange). The
// gradient dialog previews every change and commits once on confirm; a
// cancel previews the values it opened on, so the document returns to them
// without a step.

#include "controls/BackgroundValue.h"

#include <QFrame>
#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QToolButton;

namespace vellumo {

class FillSwatch;
class FondMotifEditor;
class GradientModal;
class PastilleCouleur;
class PipetteModel;

class BackgroundFillEditor : public QFrame
{
    Q_OBJECT
public:
    using ValueCallback = std::function<void(const BackgroundValue&)>;

    struct Options
    {
        bool allowHalo = false;    // the canvas
        bool allowRadial = false;
        // The canvas: the image chip, which opens the image library.
        std::function<void()> onPickImage;
    };

    BackgroundFillEditor(PipetteModel* pipette, Options options, QWidget* parent = nullptr);
    ~BackgroundFillEditor() override;

    // What the background is now; `imageActive`: an image is the canvas's
    // background.
    void setState(const BackgroundState& state, bool imageActive = false);
    const BackgroundState& state() const { return m_state; }
    void setOnPreviewChange(ValueCallback onPreview) { m_onPreview = std::move(onPreview); }
    void setOnCommitChange(ValueCallback onCommit) { m_onCommit = std::move(onCommit); }

    // The fill shown: backgroundFill, else "gradient" when a gradient is
    // set, else "solid".
    std::string currentFill() const;
    // backgroundGradient, else linear at 90 degrees from the colour to white.
    Json currentGradient() const;

    PastilleCouleur* solidSwatch() const { return m_solidSwatch; }
    QCheckBox* haloCheck() const { return m_halo; }
    QToolButton* gradientChip() const { return m_gradientChip; }
    QToolButton* imageChip() const { return m_imageChip; }
    QWidget* solidChip() const { return m_solidChip; }
    FondMotifEditor* fondEditor() const { return m_fondEditor; }
    GradientModal* gradientModal() const;

    void openGradient();

private:
    void showState();
    void pickSolid(const std::string& hex, bool final);
    void preview(const BackgroundValue& value);
    void commit(const BackgroundValue& value);

    PipetteModel* m_pipette;
    Options m_options;
    BackgroundState m_state;
    bool m_imageActive = false;
    ValueCallback m_onPreview;
    ValueCallback m_onCommit;

    QFrame* m_solidChip = nullptr;
    FillSwatch* m_solidSample = nullptr;
    PastilleCouleur* m_solidSwatch = nullptr;
    QCheckBox* m_halo = nullptr;
    QToolButton* m_gradientChip = nullptr;
    FillSwatch* m_gradientSample = nullptr;
    QToolButton* m_imageChip = nullptr;
    FillSwatch* m_imageSample = nullptr;
    FondMotifEditor* m_fondEditor = nullptr;

    // While the gradient dialog is open: what to go back to on cancel.
    QPointer<GradientModal> m_modal;
    BackgroundValue m_remembered;
    Json m_editedGradient;
};

} // namespace vellumo

#pragma once

// The dialog that edits a linear or radial two-colour gradient. Every change
// reports the whole new gradient (for a live preview); "Valider" confirms;
// Escape, a click on the dim layer and "Annuler" cancel. It writes nothing
// itself: the caller previews, commits or restores.
//
// Fields that are absent or not numbers show their defaults and are written
// only when the user changes them.

#include "controls/FillSwatch.h"
#include "core/Json.h"
#include "kit/ModalFrame.h"

#include <functional>

class QButtonGroup;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QToolButton;

namespace vellumo {

class PastilleCouleur;

class GradientModal : public ModalFrame
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(const Json& gradient)> onGradientChange;
        std::function<void()> onConfirm;
        std::function<void()> onCancel;
    };

    GradientModal(Json gradient, bool allowRadial, Callbacks callbacks, QWidget* parent = nullptr);

    const Json& gradient() const { return m_gradient; }

    QToolButton* linearButton() const { return m_linear; }
    QToolButton* radialButton() const { return m_radial; }
    PastilleCouleur* fromSwatch() const { return m_from; }
    PastilleCouleur* toSwatch() const { return m_to; }
    QToolButton* swapButton() const { return m_swap; }
    QSpinBox* angleField() const { return m_angle; }
    QToolButton* directionButton(int index) const;
    QSlider* centerXSlider() const { return m_cx; }
    QSlider* centerYSlider() const { return m_cy; }
    QSlider* radiusSlider() const { return m_radius; }
    QWidget* previewStrip() const { return m_preview; }

protected:
    void cancelRequested() override;
    void confirmRequested() override;

private:
    void change(Json next);
    void showValues();

    Json m_gradient;
    Callbacks m_callbacks;
    QToolButton* m_linear = nullptr;
    QToolButton* m_radial = nullptr;
    PastilleCouleur* m_from = nullptr;
    PastilleCouleur* m_to = nullptr;
    QToolButton* m_swap = nullptr;
    QWidget* m_linearPart = nullptr;
    QWidget* m_radialPart = nullptr;
    QSpinBox* m_angle = nullptr;
    QList<QToolButton*> m_directions;
    QSlider* m_cx = nullptr;
    QSlider* m_cy = nullptr;
    QSlider* m_radius = nullptr;
    FillSwatch* m_preview = nullptr;
    bool m_done = false;
};

} // namespace vellumo

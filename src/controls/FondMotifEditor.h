#pragma once

// The inline editor of the canvas's pattern background: colours, density
// and angle of stripes and checks, colour and intensity of an aura, colour
// of a texture. Every change reports the whole pattern with the changed
// field replaced; the others are kept as stored (absent ones stay absent).
//
// One gesture, one change: a slider previews while it is dragged and
// changes once when it is let go; a colour follows its palette's rule.

#include "core/Json.h"

#include <QFrame>

#include <functional>

class QLabel;
class QSlider;
class QToolButton;

namespace vellumo {

class PastilleCouleur;
class PipetteModel;

class FondMotifEditor : public QFrame
{
    Q_OBJECT
public:
    using FondCallback = std::function<void(const Json& fond)>;

    explicit FondMotifEditor(PipetteModel* pipette, QWidget* parent = nullptr);

    // Rebuilds the controls when the pattern's type changes; otherwise only
    // the values move.
    void setFond(const Json& fond);
    const Json& fond() const { return m_fond; }
    void setOnChange(FondCallback onChange) { m_onChange = std::move(onChange); }
    void setOnPreview(FondCallback onPreview) { m_onPreview = std::move(onPreview); }

    QLabel* titleLabel() const { return m_title; }
    PastilleCouleur* fromSwatch() const { return m_from; }
    PastilleCouleur* toSwatch() const { return m_to; }
    PastilleCouleur* colourSwatch() const { return m_colour; }
    QToolButton* swapButton() const { return m_swap; }
    QSlider* densitySlider() const { return m_density; }
    QSlider* intensitySlider() const { return m_intensity; }
    QList<QToolButton*> angleButtons() const { return m_angles; }

private:
    void build();
    void showValues();
    void report(Json next, bool final);

    PipetteModel* m_pipette;
    Json m_fond = Json::object();
    std::string m_builtFor;
    bool m_previewed = false;  // a slider drag has shown values not yet changed
    FondCallback m_onChange;
    FondCallback m_onPreview;
    QLabel* m_title = nullptr;
    QWidget* m_controls = nullptr;
    PastilleCouleur* m_from = nullptr;
    PastilleCouleur* m_to = nullptr;
    PastilleCouleur* m_colour = nullptr;
    QToolButton* m_swap = nullptr;
    QSlider* m_density = nullptr;
    QSlider* m_intensity = nullptr;
    QList<QToolButton*> m_angles;
};

// A horizontal slider that previews while dragged and reports once on
// release (and on each keyboard or click step).
QSlider* makeGestureSlider(QWidget* parent, const char* name, int min, int max, int step,
    std::function<void(int value, bool final)> onValue);

} // namespace vellumo

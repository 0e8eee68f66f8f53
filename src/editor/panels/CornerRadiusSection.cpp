/*
 * Builds the corner-radius editor of one element: a link checkbox, one shared slider and four
 * per-corner sliders. Each slider sends a patch through live() while dragged and through commit()
 * on release. show() reloads every control from the element and shows either the shared row or the
 * corner rows, so the constructor ends by calling it.
 */
#include "editor/panels/CornerRadiusSection.h"

#include "editor/panels/ElementRules.h"
#include "editor/panels/LiveSlider.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/state/NewElements.h"

#include <QLabel>
#include <QCheckBox>
#include <QSignalBlocker>

namespace vellumo {

namespace {

// The index order here matches CORNER_LABELS, m_corners and m_cornerRows, so index i names the
// same corner in all four.
constexpr std::array<const char*, 4> CORNER_KEYS = {
    "borderRadiusTopLeft", "borderRadiusTopRight", "borderRadiusBottomLeft", "borderRadiusBottomRight"};
constexpr std::array<const char*, 4> CORNER_LABELS = {"↖ HG:", "↗ HD:", "↙ BG:", "↘ BD:"};

QString pixels(double v)
{
    // Rounded to a whole number: 12.6 shows as "13 px".
    return QStringLiteral("%1 px").arg(std::llround(v));
}

double maxRadius(const Element& e)
{
    // Half the shorter side caps every slider: a 200 × 80 element allows radii up to 40. The outer
    // max keeps the range from going below zero.
    return std::max(0.0, std::min(e.width(), e.height()) / 2);
}

} // namespace

CornerRadiusSection::CornerRadiusSection(TemplateModel& document, const Element& element, QWidget* parent)
    : PropertySection(document, element.id(), parent)
{
    setObjectName(QStringLiteral("CornerRadiusSection"));
    body()->addWidget(sectionTitle(Tr("photozone.borderRadiusTitle"), this));
    m_link = toggle(Tr("photozone.linkAngles"), this);
    m_link->setObjectName(QStringLiteral("borderRadiusLinked"));
    body()->addWidget(m_link);
    connect(m_link, &QCheckBox::toggled, this, [this](bool on) {
        // The element is read again by id when the box is clicked; if element() returns null,
        // nothing is written.
        const Element* e = this->element();
        if (!e)
            return;
        // Relinking builds its patch from the element's current values. Unlinking only clears the
        // flag and leaves the corner values as they are.
        if (on)
            commit(relinkCornersPatch(*e));
        else
            commit(Patch().set("borderRadiusLinked", false));
    });

    m_linked = new LiveSlider(0, maxRadius(element), 1, pixels, this);
    m_linked->setObjectName(QStringLiteral("borderRadius"));
    m_linked->setOnLive([this](double v) { live(linkedRadiusPatch(v)); });
    m_linked->setOnCommit([this](double v) { commit(linkedRadiusPatch(v)); });
    m_linkedRow = labelled(Tr("photozone.radiusLabel"), m_linked);
    body()->addWidget(m_linkedRow);

    for (size_t i = 0; i < CORNER_KEYS.size(); ++i) {
        auto* slider = new LiveSlider(0, maxRadius(element), 1, pixels, this);
        slider->setObjectName(QString::fromLatin1(CORNER_KEYS[i]));
        // Each lambda holds its own copy of the key, not the loop index.
        const std::string key = CORNER_KEYS[i];
        slider->setOnLive([this, key](double v) { live(Patch().set(key, jsonNumberValue(v))); });
        slider->setOnCommit([this, key](double v) { commit(Patch().set(key, jsonNumberValue(v))); });
        m_corners[i] = slider;
        m_cornerRows[i] = labelled(Tr::plain(QString::fromUtf8(CORNER_LABELS[i])), slider);
        body()->addWidget(m_cornerRows[i]);
    }
    show(element);
}

void CornerRadiusSection::show(const Element& e)
{
    // An element without the flag counts as linked.
    const bool linked = e.boolean("borderRadiusLinked").value_or(true);
    {
        // Without the blocker, this setChecked would fire the toggled handler and commit a patch
        // just from displaying the element.
        const QSignalBlocker block(m_link);
        m_link->setChecked(linked);
    }
    const double max = maxRadius(e);
    m_linkedRow->setVisible(linked);
    // Ranges are reset on each show because the cap follows the element's current size.
    m_linked->setRange(0, max);
    m_linked->showValue(e.numberOr("borderRadius", 0));
    for (size_t i = 0; i < m_corners.size(); ++i) {
        m_cornerRows[i]->setVisible(!linked);
        m_corners[i]->setRange(0, max);
        m_corners[i]->showValue(e.numberOr(CORNER_KEYS[i], 0));
    }
}

} // namespace vellumo

#include "moc_CornerRadiusSection.cpp"

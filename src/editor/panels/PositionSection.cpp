/*
 * Shows and edits an element's position, size, rotation, aspect lock and, for images only, its
 * mirroring. Every field and toggle commits its own patch; show fills them all from an element
 * with the toggles' signals blocked, so showing an element writes nothing. The height stepper's
 * floor depends on whether the element is a line shape, so show sets it again for each element it
 * shows.
 */
#include "editor/panels/PositionSection.h"

#include "editor/panels/NumberField.h"
#include "editor/panels/PanelWidgets.h"

#include <QLabel>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

namespace vellumo {

namespace {

// The stepper of a line's height goes down to 1; other sizes stop at 50.
constexpr double SIZE_STEP_MIN = 50;
constexpr double LINE_HEIGHT_STEP_MIN = 1;

bool isLine(const Element& e)
{
    // A shape with no shapeType is not a line.
    return e.is(ElementType::Shape) && e.stringOr("shapeType", "") == "line";
}

} // namespace

PositionSection::PositionSection(TemplateModel& document, const Element& element, QWidget* parent)
    : PropertySection(document, element.id(), parent)
{
    setObjectName(QStringLiteral("PositionSection"));
    m_x = numberField("x", ANY_NUMBER_RULE, true);
    m_y = numberField("y", ANY_NUMBER_RULE, true);
    m_width = numberField("width", SIZE_RULE, true, SIZE_STEP_MIN);
    const bool line = isLine(element);
    // Same floor as show sets below, so the stepper is right before the first show.
    m_height = numberField("height", SIZE_RULE, true, line ? LINE_HEIGHT_STEP_MIN : SIZE_STEP_MIN);
    m_rotation = numberField("rotation", ANY_NUMBER_RULE, true);

    body()->addWidget(sectionTitle(Tr("properties.position"), this));
    auto* position = new QHBoxLayout;
    position->addWidget(labelled(Tr::plain(QStringLiteral("X:")), m_x, QStringLiteral("px")));
    position->addWidget(labelled(Tr::plain(QStringLiteral("Y:")), m_y, QStringLiteral("px")));
    body()->addLayout(position);

    body()->addWidget(sectionTitle(Tr("properties.dimensions"), this));
    auto* size = new QHBoxLayout;
    size->addWidget(labelled(Tr::plain(QStringLiteral("L:")), m_width, QStringLiteral("px")));
    size->addWidget(labelled(Tr::plain(QStringLiteral("H:")), m_height, QStringLiteral("px")));
    body()->addLayout(size);

    m_lock = toggle(Tr("properties.lockAspectRatio"), this);
    m_lock->setObjectName(QStringLiteral("lockAspectRatio"));
    connect(m_lock, &QCheckBox::toggled, this, [this](bool on) { commit(Patch().set("lockAspectRatio", on)); });
    body()->addWidget(m_lock);

    body()->addWidget(labelled(Tr("properties.rotation"), m_rotation, QStringLiteral("°")));

    // Only images get the mirror buttons; for other elements m_flipH and m_flipV stay null.
    if (element.is(ElementType::Image)) {
        body()->addWidget(fieldLabel(Tr("properties.mirror"), this));
        auto* mirrors = new QHBoxLayout;
        m_flipH = glyphButton(QStringLiteral("⇄"), Tr("properties.mirrorHorizontal"), true, this);
        m_flipV = glyphButton(QStringLiteral("⇅"), Tr("properties.mirrorVertical"), true, this);
        m_flipH->setObjectName(QStringLiteral("flipH"));
        m_flipV->setObjectName(QStringLiteral("flipV"));
        connect(m_flipH, &QToolButton::toggled, this, [this](bool on) { commit(Patch().set("flipH", on)); });
        connect(m_flipV, &QToolButton::toggled, this, [this](bool on) { commit(Patch().set("flipV", on)); });
        mirrors->addWidget(m_flipH);
        mirrors->addWidget(m_flipV);
        mirrors->addStretch(1);
        body()->addLayout(mirrors);
    }
    show(element);
}

void PositionSection::show(const Element& e)
{
    m_x->showValue(e.x());
    m_y->showValue(e.y());
    m_width->showValue(e.width());
    m_height->showValue(e.height());
    // Sets only a floor, with no maximum and the default step of 1.
    m_height->setStepLimits(isLine(e) ? LINE_HEIGHT_STEP_MIN : SIZE_STEP_MIN, std::nullopt);
    m_rotation->showValue(e.rotation());
    {
        const QSignalBlocker block(m_lock);
        // The panel's own reading: absent is locked for images only.
        m_lock->setChecked(e.boolean("lockAspectRatio").value_or(e.is(ElementType::Image)));
    }
    // m_flipV exists exactly when m_flipH does, both being made together for images.
    if (m_flipH) {
        const QSignalBlocker a(m_flipH);
        const QSignalBlocker b(m_flipV);
        m_flipH->setChecked(e.flipH());
        m_flipV->setChecked(e.flipV());
    }
}

} // namespace vellumo

#include "moc_PositionSection.cpp"

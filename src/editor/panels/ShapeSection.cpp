/*
 * Builds the shape section and keeps its rows in step with the shape's type. The selects commit on
 * activated, which Qt emits only for a user's choice. The fill editor previews through live() and
 * ends with commit(). show() reads the record, defaulting the type to rectangle and both styles to
 * solid, and decides which rows apply: the line style only for lines, the border block for every
 * other type, and the corner radius only for rectangles.
 */
#include "editor/panels/ShapeSection.h"

#include "controls/BackgroundFillEditor.h"
#include "controls/BackgroundValue.h"
#include "controls/PastilleCouleur.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/EmojiSection.h"
#include "editor/panels/PanelWidgets.h"

#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace vellumo {

ShapeSection::ShapeSection(TemplateModel& document, const Element& element, PipetteModel* pipette, QWidget* parent)
    : PropertySection(document, element.id(), parent)
{
    setObjectName(QStringLiteral("ShapeSection"));
    m_type = select({{"rectangle", Tr("shape.rectangle")}, {"ellipse", Tr("shape.ellipse")}, {"triangle", Tr("shape.triangle")},
                        {"star", Tr("shape.star")}, {"diamond", Tr("shape.diamond")}, {"line", Tr("shape.line")}},
        this);
    m_type->setObjectName(QStringLiteral("shapeType"));
    connect(m_type, &QComboBox::activated, this, [this] { commit(Patch().set("shapeType", selectedValue(m_type))); });
    body()->addWidget(labelled(Tr("shape.typeLabel"), m_type));

    body()->addWidget(fieldLabel(Tr("shape.backgroundLabel"), this));
    m_fill = new BackgroundFillEditor(pipette, BackgroundFillEditor::Options {}, this);
    m_fill->setObjectName(QStringLiteral("shapeFill"));
    // Both callbacks build the patch with backgroundPatch, so the preview and the final write
    // carry the same keys.
    m_fill->setOnPreviewChange([this](const BackgroundValue& v) { live(backgroundPatch(v)); });
    m_fill->setOnCommitChange([this](const BackgroundValue& v) { commit(backgroundPatch(v)); });
    body()->addWidget(m_fill);

    m_lineStyle = select({{"solid", Tr("border.solid")}, {"dashed", Tr("border.dashed")}, {"dotted", Tr("border.dotted")},
                             {"wavy", Tr("shape.lineStyleWavy")}},
        this);
    m_lineStyle->setObjectName(QStringLiteral("lineStyle"));
    connect(m_lineStyle, &QComboBox::activated, this, [this] { commit(Patch().set("lineStyle", selectedValue(m_lineStyle))); });
    m_lineRow = labelled(Tr("shape.lineStyleLabel"), m_lineStyle);
    body()->addWidget(m_lineRow);

    m_borderBlock = new QWidget(this);
    auto* border = new QVBoxLayout(m_borderBlock);
    border->setContentsMargins(0, 0, 0, 0);
    m_border = toggle(Tr("shape.border"), m_borderBlock);
    m_border->setObjectName(QStringLiteral("shapeBorder"));
    // The border has no flag of its own: on writes a width of 2 and off a width of 0, and show()
    // derives the toggle from width > 0.
    connect(m_border, &QCheckBox::toggled, this, [this](bool on) { commit(Patch().set("borderWidth", on ? 2 : 0)); });
    border->addWidget(m_border);
    m_borderDetails = new QWidget(m_borderBlock);
    auto* details = new QVBoxLayout(m_borderDetails);
    details->setContentsMargins(0, 0, 0, 0);
    m_borderColor = new PastilleCouleur(pipette, this);
    m_borderColor->setObjectName(QStringLiteral("borderColor"));
    m_borderColor->setLibelle(Tr("pipette.targets.shapeBorder"));
    m_borderColor->setOnChange([this](const std::string& c) { commit(Patch().set("borderColor", c)); });
    details->addWidget(labelled(Tr("shape.borderColorLabel"), m_borderColor));
    // The width field gets step limits of 1 and 20, so turning the border off goes through the
    // toggle, not the field.
    m_borderWidth = numberField("borderWidth", NON_NEGATIVE_RULE, false, 1, 20);
    details->addWidget(labelled(Tr("shape.borderWidthLabel"), m_borderWidth, QStringLiteral("px")));
    m_borderStyle = select({{"solid", Tr("border.solid")}, {"dashed", Tr("border.dashed")}, {"dotted", Tr("border.dotted")},
                               {"double", Tr("border.double")}},
        this);
    m_borderStyle->setObjectName(QStringLiteral("borderStyle"));
    connect(m_borderStyle, &QComboBox::activated, this, [this] { commit(Patch().set("borderStyle", selectedValue(m_borderStyle))); });
    details->addWidget(labelled(Tr("border.styleLabel"), m_borderStyle));
    border->addWidget(m_borderDetails);
    body()->addWidget(m_borderBlock);

    m_radius = numberField("borderRadius", NON_NEGATIVE_RULE, false, 0);
    m_radiusRow = labelled(Tr("shape.borderRadiusLabel"), m_radius, QStringLiteral("px"));
    body()->addWidget(m_radiusRow);

    // Opacity moves in tenths between 0 and 1.
    m_opacity = PropertySection::opacitySlider("opacity", 0.1, this);
    body()->addWidget(labelled(Tr("shape.opacityLabel"), m_opacity));
    show(element);
}

void ShapeSection::show(const Element& e)
{
    const std::string type = e.stringOr("shapeType", "rectangle");
    {
        const QSignalBlocker block(m_type);
        selectValue(m_type, type);
    }
    // The fill state is taken from the whole record, not from a single key.
    m_fill->setState(BackgroundState::fromRecord(e));
    // Example: "line" shows the line-style row and hides the border block and radius; "ellipse"
    // shows neither line style nor radius but keeps the border.
    const bool line = type == "line";
    m_lineRow->setVisible(line);
    {
        const QSignalBlocker block(m_lineStyle);
        selectValue(m_lineStyle, e.stringOr("lineStyle", "solid"));
    }
    m_borderBlock->setVisible(!line);
    // Example: borderWidth 3 checks the toggle, shows the details and puts 3 in the width field; 0
    // unchecks the toggle and hides them.
    const bool on = e.borderWidth() > 0;
    {
        const QSignalBlocker block(m_border);
        m_border->setChecked(on);
    }
    m_borderDetails->setVisible(on);
    m_borderColor->setCouleur(e.borderColor());
    m_borderWidth->showValue(e.borderWidth());
    {
        const QSignalBlocker block(m_borderStyle);
        selectValue(m_borderStyle, e.stringOr("borderStyle", "solid"));
    }
    m_radiusRow->setVisible(type == "rectangle");
    // A record with no borderRadius shows 0.
    m_radius->showValue(e.numberOr("borderRadius", 0));
    m_opacity->showValue(e.opacity());
}

} // namespace vellumo

#include "moc_ShapeSection.cpp"

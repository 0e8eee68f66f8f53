/*
 * Builds the collapsible canvas panel, with the alignment row appended last. Each control writes
 * through TemplateModel, mostly with patches from CanvasRules. refresh pulls the current template
 * back into every control whenever templateChanged fires, blocking signals wherever setting a
 * value would otherwise write it back. The collapsed state is read from and saved to storage under
 * COLLAPSED_KEY when storage is given. A language change forces the format list to be refilled.
 */
#include "editor/panels/CanvasSection.h"

#include "controls/BackgroundFillEditor.h"
#include "controls/BackgroundValue.h"
#include "controls/PastilleCouleur.h"
#include "editor/panels/AlignmentSection.h"
#include "editor/panels/CanvasRules.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/state/NewElements.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "kit/InfoTooltip.h"
#include "platform/LocalStorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Adds a bold, non-selectable heading item to the combo box; it is added without item data.
void addHeader(QComboBox* combo, const QString& label)
{
    combo->addItem(label);
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    // When the combo's model is not a QStandardItemModel, the heading stays a plain item.
    if (QStandardItem* item = model ? model->item(combo->count() - 1) : nullptr) {
        item->setFlags(Qt::NoItemFlags);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
}

// Returns the container widget and hands its row layout back through `layout`, with no margins and
// 6 px spacing.
QWidget* row(QWidget* parent, QHBoxLayout** layout)
{
    auto* w = new QWidget(parent);
    *layout = new QHBoxLayout(w);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(6);
    return w;
}

} // namespace

CanvasSection::CanvasSection(TemplateModel& document, SelectionModel& selection, PipetteModel* pipette,
    std::function<void()> pickBackgroundImage, LocalStorage* storage, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
{
    setObjectName(QStringLiteral("CanvasSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("canvasSectionHeader"));
    m_header->setProperty("class", QStringLiteral("panel-section-header"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_header);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("canvasSectionContent"));
    layout->addWidget(m_content);
    // build gives m_content its layout, which the alignment section is then appended to.
    build(pipette, pickBackgroundImage);

    m_alignment = new AlignmentSection(document, selection, m_content);
    m_content->layout()->addWidget(m_alignment);

    // The header text is redrawn on language change with the arrow matching m_collapsed.
    I18n::bind(m_header, [this] {
        m_header->setText((m_collapsed ? QStringLiteral("▸  ") : QStringLiteral("▾  ")) + I18n::t("canvas.title"));
    });
    connect(m_header, &QToolButton::clicked, this, [this, storage] {
        setCollapsed(!m_collapsed);
        if (storage)
            storage->setItem(QString::fromLatin1(COLLAPSED_KEY), m_collapsed ? QStringLiteral("true") : QStringLiteral("false"));
    });
    // Starts collapsed only when the stored value is exactly "true"; with no storage the section
    // opens expanded.
    setCollapsed(storage && storage->getItem(QString::fromLatin1(COLLAPSED_KEY)) == QStringLiteral("true"));

    connect(&document, &TemplateModel::templateChanged, this, &CanvasSection::refresh);
    // Clearing m_formatsFilled forces fillFormats to rebuild the labels in the new language before
    // the rest is refreshed.
    I18n::bind(this, [this] {
        m_formatsFilled = false;
        refresh();
    });
}

// Hides or shows the content and updates the arrow; only the header click writes the new state to
// storage.
void CanvasSection::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_content->setVisible(!collapsed);
    m_header->setText((collapsed ? QStringLiteral("▸  ") : QStringLiteral("▾  ")) + I18n::t("canvas.title"));
}

void CanvasSection::build(PipetteModel* pipette, const std::function<void()>& pickBackgroundImage)
{
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // Format, orientation, size.
    m_format = new QComboBox(m_content);
    m_format->setObjectName(QStringLiteral("canvasFormat"));
    m_format->setFocusPolicy(Qt::StrongFocus);
    I18n::bindAccessibleName(m_format, Tr("canvas.format"));
    layout->addWidget(m_format);
    // activated fires only on user choice, so refresh's setCurrentIndex does not reach
    // chooseFormat.
    connect(m_format, &QComboBox::activated, this, [this] { chooseFormat(); });

    QHBoxLayout* h = nullptr;
    m_orientationRow = row(m_content, &h);
    m_portrait = glyphButton(QStringLiteral("▯"), Tr("canvas.orientationPortrait"), true, m_orientationRow);
    m_landscape = glyphButton(QStringLiteral("▭"), Tr("canvas.orientationLandscape"), true, m_orientationRow);
    m_portrait->setObjectName(QStringLiteral("canvasPortrait"));
    m_landscape->setObjectName(QStringLiteral("canvasLandscape"));
    h->addWidget(m_portrait);
    h->addWidget(m_landscape);
    h->addStretch(1);
    layout->addWidget(m_orientationRow);
    // The orientation is written through setOrientation, then the controls are refreshed directly.
    connect(m_portrait, &QToolButton::clicked, this, [this] {
        m_document.setOrientation(Orientation::Portrait);
        refresh();
    });
    connect(m_landscape, &QToolButton::clicked, this, [this] {
        m_document.setOrientation(Orientation::Landscape);
        refresh();
    });

    m_customRow = row(m_content, &h);
    // Both sides share the MIN_CUSTOM_SIDE floor, which customSizePatch also enforces on committed
    // values.
    m_width = new NumberField(NumberRule {MIN_CUSTOM_SIDE}, m_customRow);
    m_height = new NumberField(NumberRule {MIN_CUSTOM_SIDE}, m_customRow);
    m_width->setObjectName(QStringLiteral("canvasWidth"));
    m_height->setObjectName(QStringLiteral("canvasHeight"));
    for (NumberField* f : {m_width, m_height}) {
        f->setRounded(true);
        f->setStepLimits(MIN_CUSTOM_SIDE, std::nullopt);
    }
    h->addWidget(fieldLabel(Tr("canvas.width"), m_customRow));
    h->addWidget(m_width, 1);
    h->addWidget(fieldLabel(Tr("canvas.height"), m_customRow));
    h->addWidget(m_height, 1);
    h->addWidget(unitLabel(QStringLiteral("px"), m_customRow));
    layout->addWidget(m_customRow);
    // Each commit reads the canvas afresh, so the untouched side comes from the current template.
    m_width->setOnCommit([this](double v) { m_document.updateCanvas(customSizePatch(m_document.currentTemplate().canvas, true, v)); });
    m_height->setOnCommit([this](double v) { m_document.updateCanvas(customSizePatch(m_document.currentTemplate().canvas, false, v)); });

    m_dimensions = new QLabel(m_content);
    m_dimensions->setObjectName(QStringLiteral("canvasDimensions"));
    m_dimensions->setProperty("class", QStringLiteral("panel-hint"));
    layout->addWidget(m_dimensions);

    // Background.
    layout->addWidget(fieldLabel(Tr("canvas.background"), m_content));
    BackgroundFillEditor::Options options;
    options.allowHalo = true;
    options.allowRadial = true;
    options.onPickImage = pickBackgroundImage;
    m_background = new BackgroundFillEditor(pipette, options, m_content);
    m_background->setObjectName(QStringLiteral("canvasBackground"));
    // Preview values go through updateCanvasLive, while the committed value goes through
    // setCanvasBackgroundFill.
    m_background->setOnPreviewChange([this](const BackgroundValue& v) { m_document.updateCanvasLive(backgroundPatch(v), false); });
    m_background->setOnCommitChange([this](const BackgroundValue& v) { m_document.setCanvasBackgroundFill(backgroundPatch(v)); });
    layout->addWidget(m_background);

    // Two-cut strip.
    m_twoCutRow = new QWidget(m_content);
    auto* twoCut = new QVBoxLayout(m_twoCutRow);
    twoCut->setContentsMargins(0, 0, 0, 0);
    auto* twoCutLine = new QHBoxLayout;
    m_twoCut = toggle(Tr("canvas.twoCut"), m_twoCutRow);
    m_twoCut->setObjectName(QStringLiteral("canvasTwoCut"));
    twoCutLine->addWidget(m_twoCut);
    twoCutLine->addWidget(new InfoTooltip(Tr("canvas.twoCutInfo"), Tr("canvas.twoCutInfoLabel"), m_twoCutRow));
    twoCutLine->addStretch(1);
    twoCut->addLayout(twoCutLine);
    m_twoCutMirror = toggle(Tr("canvas.twoCutMirror"), m_twoCutRow);
    m_twoCutMirror->setObjectName(QStringLiteral("canvasTwoCutMirror"));
    twoCut->addWidget(m_twoCutMirror);
    layout->addWidget(m_twoCutRow);
    // The current format is read at toggle time so that twoCutPatch can swap 6x4 and 6x2.
    connect(m_twoCut, &QCheckBox::toggled, this, [this](bool on) {
        m_document.updateCanvas(twoCutPatch(on, currentFormatValue(m_document.currentTemplate())));
    });
    connect(m_twoCutMirror, &QCheckBox::toggled, this, [this](bool on) { m_document.updateCanvas(Patch().set("twoCutMirror", on)); });

    // Guides.
    auto* guidesTitle = new QHBoxLayout;
    guidesTitle->addWidget(sectionTitle(Tr("canvas.guides"), m_content));
    guidesTitle->addWidget(new InfoTooltip(Tr("canvas.guidesInfo"), Tr("canvas.guidesInfoLabel"), m_content));
    guidesTitle->addStretch(1);
    layout->addLayout(guidesTitle);

    // Builds one guide line, made of a toggle, a numeric field with its floor and step limits, a
    // px label and a colour swatch, and returns the row widget.
    auto guideRow = [&](QCheckBox*& box, Tr label, NumberField*& field, NumberRule rule, double min, double max,
                        PastilleCouleur*& colour, Tr colourLabel) {
        QHBoxLayout* line = nullptr;
        QWidget* w = row(m_content, &line);
        box = toggle(std::move(label), w);
        field = new NumberField(rule, w);
        field->setRounded(false);
        field->setStepLimits(min, max);
        field->setFixedWidth(64);
        colour = new PastilleCouleur(pipette, w);
        colour->setLibelle(colourLabel);
        colour->setTitle(colourLabel);
        line->addWidget(box, 1);
        line->addWidget(field);
        line->addWidget(fieldLabel(Tr("canvas.px"), w));
        line->addWidget(colour);
        layout->addWidget(w);
        return w;
    };
    // Only the margins row is kept, because refresh hides it for non-layout documents; the grid
    // row is always shown.
    m_marginsRow = guideRow(m_showMargins, Tr("canvas.showMargins"), m_marginSize, NumberRule {MIN_MARGIN_SIZE}, 1, 200,
        m_marginColor, Tr("canvas.marginColor"));
    guideRow(m_showGrid, Tr("canvas.showGrid"), m_gridSpacing, NumberRule {MIN_GRID_SPACING}, 5, 500, m_gridColor,
        Tr("canvas.gridColor"));
    m_showMargins->setObjectName(QStringLiteral("canvasShowMargins"));
    m_showGrid->setObjectName(QStringLiteral("canvasShowGrid"));
    m_marginSize->setObjectName(QStringLiteral("canvasMarginSize"));
    m_gridSpacing->setObjectName(QStringLiteral("canvasGridSpacing"));
    connect(m_showMargins, &QCheckBox::toggled, this, [this](bool on) { m_document.updateCanvas(Patch().set("showMargins", on)); });
    m_marginSize->setOnCommit([this](double v) { m_document.updateCanvas(Patch().set("marginSize", jsonNumberValue(v))); });
    m_marginColor->setOnChange([this](const std::string& c) { m_document.updateCanvas(Patch().set("marginColor", c)); });
    // Switching the grid on or off also switches snapping to it.
    connect(m_showGrid, &QCheckBox::toggled, this, [this](bool on) {
        m_document.updateCanvas(Patch().set("showGrid", on).set("snapToGrid", on));
    });
    m_gridSpacing->setOnCommit([this](double v) { m_document.updateCanvas(Patch().set("gridSpacing", jsonNumberValue(v))); });
    m_gridColor->setOnChange([this](const std::string& c) { m_document.updateCanvas(Patch().set("gridColor", c)); });

    m_zoneOutline = toggle(Tr("canvas.showZoneOutline"), m_content);
    m_zoneOutline->setObjectName(QStringLiteral("canvasZoneOutline"));
    connect(m_zoneOutline, &QCheckBox::toggled, this, [this](bool on) { m_document.updateCanvas(Patch().set("showZoneOutline", on)); });
    layout->addWidget(m_zoneOutline);
}

void CanvasSection::fillFormats()
{
    const ContentType type = m_document.currentTemplate().contentType;
    // The list is rebuilt only when the content type changes or after a language change has
    // cleared m_formatsFilled.
    if (m_formatsFilled && type == m_formatsFor)
        return;
    // Blocked so that clearing and refilling the combo does not emit index changes.
    const QSignalBlocker block(m_format);
    m_format->clear();
    // Digital formats are listed flat with their size suffix stripped; print formats get a heading
    // whenever the group changes.
    if (isDigital(type)) {
        for (const PrintFormat* f : offeredFormats(type))
            m_format->addItem(stripSizeSuffix(I18n::t(text(f->label))), text(f->id));
    } else {
        // Print layouts are offered only common and extended formats, never Screens, so starting
        // from Screens makes the first print format emit a heading, which gives two headings.
        FormatGroup group = FormatGroup::Screens;
        for (const PrintFormat* f : offeredFormats(type)) {
            if (f->group != group) {
                group = f->group;
                addHeader(m_format, group == FormatGroup::Common ? I18n::t("newProject.formatCommon") : I18n::t("newProject.formatExtended"));
            }
            m_format->addItem(I18n::t(text(f->label)), text(f->id));
        }
    }
    // Custom is the last entry for every content type.
    m_format->addItem(I18n::t("printFormat.custom"), text(CUSTOM_PRINT_FORMAT));
    m_formatsFor = type;
    m_formatsFilled = true;
}

void CanvasSection::chooseFormat()
{
    const std::string id = selectedValue(m_format);
    // An empty id writes nothing, but refresh still runs to resync the combo with the document.
    if (!id.empty())
        m_document.updateCanvas(formatChoicePatch(m_document.currentTemplate(), id));
    refresh();
}

void CanvasSection::refresh()
{
    const Template& doc = m_document.currentTemplate();
    const Canvas& canvas = doc.canvas;
    fillFormats();
    const std::string format = currentFormatValue(doc);
    {
        const QSignalBlocker block(m_format);
        // A stored id missing from the list falls back to the custom entry.
        int index = m_format->findData(QString::fromStdString(format));
        if (index < 0)
            index = m_format->findData(text(CUSTOM_PRINT_FORMAT));
        m_format->setCurrentIndex(index);
    }

    // Screens hide the orientation buttons; videos and print layouts keep them.
    m_orientationRow->setVisible(doc.contentType != ContentType::Screen);
    const bool landscape = canvasOrientation(canvas) == Orientation::Landscape;
    m_portrait->setChecked(!landscape);
    m_landscape->setChecked(landscape);

    // Custom shows the editable size fields; any named format shows only the rounded dimensions
    // text.
    const bool custom = format == CUSTOM_PRINT_FORMAT;
    m_customRow->setVisible(custom);
    m_dimensions->setVisible(!custom);
    m_width->showValue(canvas.width());
    m_height->showValue(canvas.height());
    m_dimensions->setText(I18n::t("canvas.dimensions", {{QStringLiteral("width"), qRound64(canvas.width())},
                                                          {QStringLiteral("height"), qRound64(canvas.height())}}));

    // The background editor is told whether any element is an image marked as background.
    bool imageActive = false;
    for (const Element& e : doc.elements)
        imageActive = imageActive || (e.is(ElementType::Image) && e.isBackground());
    m_background->setState(BackgroundState::fromRecord(canvas), imageActive);

    // The two-cut controls appear only for strip-sized canvases, and the mirror box only while
    // two-cut is on.
    m_twoCutRow->setVisible(isTwoInchStripSize(canvas.width(), canvas.height()));
    {
        const QSignalBlocker a(m_twoCut);
        const QSignalBlocker b(m_twoCutMirror);
        m_twoCut->setChecked(canvas.twoCutEnabled());
        m_twoCutMirror->setChecked(canvas.twoCutMirror().value_or(false));
        m_twoCutMirror->setVisible(canvas.twoCutEnabled());
    }

    m_marginsRow->setVisible(doc.contentType == ContentType::Layout);
    // Missing guide fields fall back to margins and grid off, margin colour #FF0000, grid colour
    // #CCCCCC and grid spacing 50.
    const bool margins = canvas.isTrue("showMargins");
    const bool grid = canvas.isTrue("showGrid");
    {
        const QSignalBlocker a(m_showMargins);
        const QSignalBlocker b(m_showGrid);
        const QSignalBlocker c(m_zoneOutline);
        m_showMargins->setChecked(margins);
        m_showGrid->setChecked(grid);
        m_zoneOutline->setChecked(canvas.showZoneOutline());
    }
    m_marginSize->showValue(canvas.marginSize());
    // A guide's size field and swatch are disabled while that guide is switched off.
    m_marginSize->setEnabled(margins);
    m_marginColor->setCouleur(canvas.stringOr("marginColor", "#FF0000"));
    m_marginColor->setDesactive(!margins);
    m_gridSpacing->showValue(canvas.numberOr("gridSpacing", 50));
    m_gridSpacing->setEnabled(grid);
    m_gridColor->setCouleur(canvas.stringOr("gridColor", "#CCCCCC"));
    m_gridColor->setDesactive(!grid);
}

} // namespace vellumo

#include "moc_CanvasSection.cpp"

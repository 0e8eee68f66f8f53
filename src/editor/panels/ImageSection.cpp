/*
 * Builds the property panel for one image element and keeps it in step with the document. Each
 * control turns a user change into a Patch, sent through live while dragging or through commit
 * when done. show writes the element's current values back into the controls, blocking signals so
 * that displaying a value never comes back as an edit. The colour sliders always send a complete
 * colorAdjust object. Replacement goes through the image library launcher, whose answer may arrive
 * after the panel has gone.
 */
#include "editor/panels/ImageSection.h"

#include "controls/BackgroundFillEditor.h"
#include "controls/BackgroundValue.h"
#include "editor/launchers/PanelServices.h"
#include "editor/panels/ElementRules.h"
#include "editor/panels/EmojiSection.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/state/TemplateModel.h"
#include "kit/FlowLayout.h"
#include "kit/I18n.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Order matches the slider index: 0 hue, 1 saturation, 2 lightness; adjusted and show both index
// into it.
constexpr std::array<const char*, 3> ADJUST_KEYS = {"hue", "saturation", "lightness"};

// The overlay's fill lives under these property names, handed to backgroundPatch and
// BackgroundState::fromRecord so the shared fill editor reads and writes the overlay rather than a
// background.
const BackgroundNames OVERLAY_NAMES {"overlayColor", "overlayGradient", "overlayFond", "overlayFill"};

// A missing or non-object colorAdjust, a missing key or a non-number value all read as 0.
double adjustOf(const Element& e, const char* key)
{
    const Json* adjust = e.get("colorAdjust");
    if (!adjust || !adjust->is_object())
        return 0;
    const auto it = adjust->find(key);
    return it != adjust->end() && it->is_number() ? it->get<double>() : 0;
}

// A null toolTip leaves the tooltip unbound, as for the reset button.
QPushButton* button(Tr text, Tr toolTip, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setProperty("class", QStringLiteral("panel-button"));
    I18n::bindText(b, std::move(text));
    if (!toolTip.isNull())
        I18n::bindToolTip(b, std::move(toolTip));
    return b;
}

} // namespace

ImageSection::ImageSection(TemplateModel& document, const Element& element, PipetteModel* pipette,
    ImageLibraryLauncher* imageLibrary, QWidget* parent)
    : PropertySection(document, element.id(), parent)
    , m_library(imageLibrary)
{
    setObjectName(QStringLiteral("ImageSection"));
    m_opacity = opacitySlider("opacity", 0.1, this);
    body()->addWidget(labelled(Tr("properties.opacity"), m_opacity));

    // The two buttons share a row when they fit in the panel, and the
    // second goes under the first when they do not (longer languages).
    m_pieceRow = new QWidget(this);
    auto* piece = new FlowLayout(m_pieceRow, 6);
    m_replace = button(Tr("properties.replacePiece"), Tr("properties.replacePieceTitle"), m_pieceRow);
    m_replace->setObjectName(QStringLiteral("replacePiece"));
    m_trim = button(Tr("properties.trimToContent"), Tr("properties.trimToContentTitle"), m_pieceRow);
    m_trim->setObjectName(QStringLiteral("trimToContent"));
    piece->addWidget(m_replace);
    piece->addWidget(m_trim);
    body()->addWidget(m_pieceRow);
    connect(m_replace, &QPushButton::clicked, this, &ImageSection::openReplacement);
    connect(m_trim, &QPushButton::clicked, this, [this] { (void)m_document.trimImageToContent(m_elementId); });
    if (m_library)
        connect(m_library, &ImageLibraryLauncher::availabilityChanged, this, [this] {
            m_replace->setEnabled(m_library->isAvailable());
        });
    m_replace->setEnabled(m_library && m_library->isAvailable());

    m_background = toggle(Tr("properties.backgroundImage"), this);
    m_background->setObjectName(QStringLiteral("isBackground"));
    connect(m_background, &QCheckBox::toggled, this, &ImageSection::setBackground);
    body()->addWidget(m_background);

    m_fit = select({{"cover", Tr("properties.objectFitCover")}, {"contain", Tr("properties.objectFitContain")},
                       {"fill", Tr("properties.objectFitFill")}},
        this);
    m_fit->setObjectName(QStringLiteral("objectFit"));
    // activated fires only on a user's choice, so only that commits a fit.
    connect(m_fit, &QComboBox::activated, this, [this] { commit(Patch().set("objectFit", selectedValue(m_fit))); });
    m_fitRow = labelled(Tr("properties.objectFitLabel"), m_fit);
    body()->addWidget(m_fitRow);

    body()->addWidget(sectionTitle(Tr("imageColor.title"), this));
    const std::array<Tr, 3> labels = {Tr("imageColor.hue"), Tr("imageColor.saturation"), Tr("imageColor.lightness")};
    // Hue runs from -180 to 180 and shows in degrees; saturation and lightness run from -100 to
    // 100 as integers; all step by 1.
    for (int i = 0; i < 3; ++i) {
        auto format = i == 0 ? LiveSlider::Formatter([](double v) { return QStringLiteral("%1°").arg(std::llround(v)); })
                             : LiveSlider::Formatter([](double v) { return QString::number(std::llround(v)); });
        auto* slider = new LiveSlider(i == 0 ? -180 : -100, i == 0 ? 180 : 100, 1, format, this);
        slider->setObjectName(QString::fromLatin1(ADJUST_KEYS[size_t(i)]));
        // Live and committed values both go through adjusted, which adds the other two keys from
        // the element.
        slider->setOnLive([this, i](double v) { live(Patch().set("colorAdjust", adjusted(i, v))); });
        slider->setOnCommit([this, i](double v) { commit(Patch().set("colorAdjust", adjusted(i, v))); });
        m_adjust[size_t(i)] = slider;
        QWidget* row = labelled(labels[size_t(i)], slider);
        // Kept so show can hide the hue row when the element's tintable is false.
        if (i == 0)
            m_hueRow = row;
        body()->addWidget(row);
    }
    m_reset = button(Tr("imageColor.reset"), Tr(), this);
    m_reset->setObjectName(QStringLiteral("colorReset"));
    connect(m_reset, &QPushButton::clicked, this, [this] {
        // Writes all three keys as 0, which matches how an absent colorAdjust reads.
        commit(Patch().set("colorAdjust", Json {{"hue", 0}, {"saturation", 0}, {"lightness", 0}}));
    });
    body()->addWidget(m_reset, 0, Qt::AlignLeft);

    m_overlay = toggle(Tr("imageColor.overlay"), this);
    m_overlay->setObjectName(QStringLiteral("overlayToggle"));
    // On builds overlayOnPatch from the element and off uses overlayOffPatch; with the element
    // gone nothing is written.
    connect(m_overlay, &QCheckBox::toggled, this, [this](bool on) {
        const Element* e = this->element();
        if (e)
            commit(on ? overlayOnPatch(*e) : overlayOffPatch());
    });
    body()->addWidget(m_overlay);
    m_overlayDetails = new QWidget(this);
    auto* details = new QVBoxLayout(m_overlayDetails);
    details->setContentsMargins(0, 0, 0, 0);
    m_overlayFill = new BackgroundFillEditor(pipette, BackgroundFillEditor::Options {}, m_overlayDetails);
    m_overlayFill->setObjectName(QStringLiteral("overlayFill"));
    m_overlayFill->setOnPreviewChange([this](const BackgroundValue& v) { live(backgroundPatch(v, OVERLAY_NAMES)); });
    m_overlayFill->setOnCommitChange([this](const BackgroundValue& v) { commit(backgroundPatch(v, OVERLAY_NAMES)); });
    details->addWidget(m_overlayFill);
    m_overlayOpacity = opacitySlider("overlayOpacity", 0.05, m_overlayDetails);
    details->addWidget(labelled(Tr("properties.opacity"), m_overlayOpacity));
    body()->addWidget(m_overlayDetails);
    // Fills every control from the element once all of them exist.
    show(element);
}

// Builds all three keys, with the moved slider's value at index and the others as stored, so each
// patch carries the full set. Example: hue dragged to 30 on an element with saturation 10 and no
// lightness gives {hue 30, saturation 10, lightness 0}.
Json ImageSection::adjusted(int index, double value) const
{
    const Element* e = element();
    Json adjust = Json::object();
    for (int i = 0; i < 3; ++i) {
        const double v = i == index ? value : (e ? adjustOf(*e, ADJUST_KEYS[size_t(i)]) : 0);
        adjust[ADJUST_KEYS[size_t(i)]] = jsonNumberValue(v);
    }
    return adjust;
}

void ImageSection::openReplacement()
{
    if (!m_library || !m_library->isAvailable())
        return;
    const Template& doc = m_document.currentTemplate();
    ImageLibraryRequest request;
    request.contentType = doc.contentType;
    request.canvasWidth = doc.canvas.width();
    request.canvasHeight = doc.canvas.height();
    // The library may answer after this section is destroyed; the QPointer makes every callback do
    // nothing then, including the canvas fill, which uses the separately captured document.
    QPointer<ImageSection> self(this);
    TemplateModel* document = &m_document;
    request.onPlaceImage = [self](const ImageOptions& piece) {
        if (self)
            self->replaceWith(piece);
    };
    request.onPlaceImages = [self](const std::vector<ImageOptions>& pieces) {
        // Of several chosen pieces only the first replaces the image; an empty list does nothing.
        if (self && !pieces.empty())
            self->replaceWith(pieces.front());
    };
    // A background fill chosen in the library goes to the canvas, not to this element.
    request.onApplyBackgroundFill = [self, document](const Patch& fill) {
        if (self)
            document->setCanvasBackgroundFill(fill);
    };
    m_library->open(std::move(request));
}

void ImageSection::replaceWith(const ImageOptions& piece)
{
    if (const Element* e = element())
        commit(replacementPatch(*e, piece));
}

void ImageSection::setBackground(bool on)
{
    if (!on) {
        commit(Patch().set("isBackground", false));
        return;
    }
    // Turning the role on can touch other elements too. A single change goes through commit,
    // several through one updateMultipleElements call, and an empty list writes nothing.
    auto changes = backgroundImageChanges(m_document.currentTemplate(), m_elementId);
    if (changes.size() == 1)
        commit(changes.front().second);
    else if (!changes.empty())
        m_document.updateMultipleElements(changes);
}

void ImageSection::show(const Element& e)
{
    m_opacity->showValue(e.opacity());
    const bool background = e.isBackground();
    // A background image shows the fit choice instead of replace and trim.
    m_pieceRow->setVisible(!background);
    {
        const QSignalBlocker block(m_background);
        m_background->setChecked(background);
    }
    m_fitRow->setVisible(background);
    {
        const QSignalBlocker block(m_fit);
        // An element with no objectFit shows as cover.
        selectValue(m_fit, e.stringOr("objectFit", "cover"));
    }
    m_hueRow->setVisible(!e.isFalse("tintable"));
    for (int i = 0; i < 3; ++i)
        m_adjust[size_t(i)]->showValue(adjustOf(e, ADJUST_KEYS[size_t(i)]));
    // The overlay counts as on whenever overlayFill is present, whatever its value.
    const bool overlay = e.has("overlayFill");
    {
        const QSignalBlocker block(m_overlay);
        m_overlay->setChecked(overlay);
    }
    m_overlayDetails->setVisible(overlay);
    if (overlay) {
        BackgroundState state = BackgroundState::fromRecord(e, OVERLAY_NAMES);
        // An overlay with no stored colour shows this colour in the editor.
        if (state.backgroundColor.empty())
            state.backgroundColor = "#ff3366";
        m_overlayFill->setState(state);
    }
    // An unset overlayOpacity shows as 1.
    m_overlayOpacity->showValue(e.numberOr("overlayOpacity", 1));
}

} // namespace vellumo

#include "moc_ImageSection.cpp"

/*
 * Builds the background chooser and keeps it in step with a BackgroundState given from outside.
 * setState stores the state, and showState redraws every sample, check and active marker from it.
 * User actions never change m_state themselves; they build a BackgroundValue and hand it to
 * preview or commit, which forward it to the callbacks the owner set. The gradient chip opens a
 * GradientModal kept in m_modal. While it is open, m_remembered holds the values to restore on
 * cancel and m_editedGradient the gradient being edited.
 */
#include "controls/BackgroundFillEditor.h"

#include "controls/FillSwatch.h"
#include "controls/FondMotifEditor.h"
#include "controls/GradientModal.h"
#include "controls/GradientRules.h"
#include "controls/PastilleCouleur.h"
#include "kit/I18n.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumo {

namespace {

void setActive(QWidget* chip, bool active)
{
    // The "active" property drives the style sheet. Qt does not re-evaluate property selectors by
    // itself, hence the unpolish and polish, which are skipped when nothing changes.
    if (!chip || chip->property("active").toBool() == active)
        return;
    chip->setProperty("active", active);
    chip->style()->unpolish(chip);
    chip->style()->polish(chip);
}

// A chip: a sample over its label.
QToolButton* makeChip(QWidget* parent, const char* name, const char* labelKey, FillSwatch** sample)
{
    auto* chip = new QToolButton(parent);
    chip->setObjectName(QLatin1String(name));
    chip->setProperty("class", QStringLiteral("background-chip"));
    chip->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(6, 4, 8, 4);
    layout->setSpacing(6);
    *sample = new FillSwatch(chip);
    (*sample)->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(*sample);
    auto* label = new QLabel(chip);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    I18n::bindText(label, Tr(QLatin1String(labelKey)));
    layout->addWidget(label);
    I18n::bindAccessibleName(chip, Tr(QLatin1String(labelKey)));
    // The tool button's own size hint ignores the child layout, so the layout's hint sets the
    // minimum.
    chip->setMinimumSize(layout->sizeHint());
    return chip;
}

} // namespace

BackgroundFillEditor::BackgroundFillEditor(PipetteModel* pipette, Options options, QWidget* parent)
    : QFrame(parent)
    , m_pipette(pipette)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("background-fill-editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);

    m_solidChip = new QFrame(this);
    m_solidChip->setObjectName(QStringLiteral("background-chip-solid"));
    m_solidChip->setProperty("class", QStringLiteral("background-chip"));
    auto* solid = new QHBoxLayout(m_solidChip);
    solid->setContentsMargins(6, 4, 8, 4);
    solid->setSpacing(6);
    // The solid sample exists only with the halo option, so m_solidSample stays null otherwise and
    // showState checks it.
    if (m_options.allowHalo) {
        m_solidSample = new FillSwatch(m_solidChip);
        solid->addWidget(m_solidSample);
    }
    m_solidSwatch = new PastilleCouleur(pipette, m_solidChip);
    m_solidSwatch->setObjectName(QStringLiteral("background-solid-colour"));
    m_solidSwatch->setFixedSize(22, 22);
    m_solidSwatch->setTitle(Tr(QStringLiteral("background.solidLabel")));
    m_solidSwatch->setLibelle(Tr(QStringLiteral("pipette.targets.background")));
    m_solidSwatch->setOnPreview([this](const std::string& hex) { pickSolid(hex, false); });
    m_solidSwatch->setOnChange([this](const std::string& hex) { pickSolid(hex, true); });
    solid->addWidget(m_solidSwatch);
    auto* solidLabel = new QLabel(m_solidChip);
    I18n::bindText(solidLabel, Tr(QStringLiteral("background.solidLabel")));
    solid->addWidget(solidLabel);
    if (m_options.allowHalo) {
        m_halo = new QCheckBox(m_solidChip);
        m_halo->setObjectName(QStringLiteral("background-halo"));
        I18n::bindText(m_halo, Tr(QStringLiteral("background.haloLabel")));
        connect(m_halo, &QCheckBox::toggled, this, [this](bool on) {
            // Only the fill is set. The colour stays as it is, since fields left unset in a
            // BackgroundValue are not written by backgroundPatch.
            BackgroundValue v;
            v.backgroundFill = on ? "presque-plat" : "solid";
            commit(v);
        });
        solid->addWidget(m_halo);
    }
    if (m_options.allowHalo) {
        // With its halo the solid chip is too wide to share a row of the
        // side panel: it takes its own, the other chips follow beneath.
        auto* solidRow = new QHBoxLayout;
        solidRow->addWidget(m_solidChip);
        solidRow->addStretch(1);
        layout->addLayout(solidRow);
    } else {
        chips->addWidget(m_solidChip);
    }

    m_gradientChip = makeChip(this, "background-chip-gradient", "background.gradientLabel", &m_gradientSample);
    connect(m_gradientChip, &QToolButton::clicked, this, &BackgroundFillEditor::openGradient);
    chips->addWidget(m_gradientChip);

    if (m_options.onPickImage) {
        m_imageChip = makeChip(this, "background-chip-image", "background.imageLabel", &m_imageSample);
        connect(m_imageChip, &QToolButton::clicked, this, [this] {
            if (m_options.onPickImage)
                m_options.onPickImage();
        });
        chips->addWidget(m_imageChip);
    }
    chips->addStretch(1);
    layout->addLayout(chips);

    // The pattern editor stays hidden until showState sees a fill of "fond" with a pattern
    // present.
    m_fondEditor = new FondMotifEditor(pipette, this);
    m_fondEditor->hide();
    auto fondValue = [this](const Json& fond) {
        BackgroundValue v;
        // The current colour travels with each pattern edit, and the fill is set to "fond" so the
        // pattern takes over.
        v.backgroundColor = m_state.backgroundColor;
        v.backgroundFond = fond;
        v.backgroundFill = "fond";
        return v;
    };
    m_fondEditor->setOnPreview([this, fondValue](const Json& fond) { preview(fondValue(fond)); });
    m_fondEditor->setOnChange([this, fondValue](const Json& fond) { commit(fondValue(fond)); });
    layout->addWidget(m_fondEditor);
    // Draws the initial empty state, so the swatches and chips show something before the first
    // setState.
    showState();
}

BackgroundFillEditor::~BackgroundFillEditor()
{
    // The dialog's callbacks capture this, so an open dialog is dismissed before the editor goes.
    // The QPointer is null if the dialog has already been destroyed.
    if (m_modal)
        m_modal->dismiss();
}

GradientModal* BackgroundFillEditor::gradientModal() const
{
    return m_modal;
}

std::string BackgroundFillEditor::currentFill() const
{
    if (m_state.backgroundFill)
        return *m_state.backgroundFill;
    return m_state.backgroundGradient ? "gradient" : "solid";
}

Json BackgroundFillEditor::currentGradient() const
{
    return m_state.backgroundGradient ? *m_state.backgroundGradient : defaultGradient(m_state.backgroundColor);
}

void BackgroundFillEditor::setState(const BackgroundState& state, bool imageActive)
{
    m_state = state;
    m_imageActive = imageActive;
    showState();
}

void BackgroundFillEditor::showState()
{
    const std::string fill = currentFill();
    const bool halo = fill == "presque-plat";
    m_solidSwatch->setCouleur(m_state.backgroundColor);
    if (m_solidSample) {
        m_solidSample->setSample(halo ? FillSample::ofFond(Json{{"type", "presque-plat"}, {"couleur", m_state.backgroundColor}})
                                      : FillSample::ofColour(m_state.backgroundColor));
    }
    if (m_halo) {
        // Blocks toggled, so that showing the state does not commit a halo change back.
        const QSignalBlocker block(m_halo);
        m_halo->setChecked(halo);
    }
    // An image on the canvas outranks the solid and gradient chips, so neither shows active while
    // an image is in use.
    setActive(m_solidChip, !m_imageActive && (fill == "solid" || halo));
    m_gradientSample->setSample(FillSample::ofGradient(currentGradient()));
    setActive(m_gradientChip, !m_imageActive && fill == "gradient");
    // A fill of "fond" without a pattern object leaves the pattern editor hidden. Only the image
    // chip can then be marked, and only if an image is active.
    const bool fondShown = fill == "fond" && m_state.backgroundFond.has_value();
    if (m_imageChip) {
        m_imageSample->setSample(fondShown ? FillSample::ofFond(*m_state.backgroundFond)
                                           : FillSample::ofGlyph(QStringLiteral("🖼")));
        setActive(m_imageChip, m_imageActive || fondShown);
    }
    if (fondShown)
        m_fondEditor->setFond(*m_state.backgroundFond);
    m_fondEditor->setVisible(fondShown);
}

void BackgroundFillEditor::pickSolid(const std::string& hex, bool final)
{
    BackgroundValue v;
    v.backgroundColor = hex;
    if (m_options.allowHalo) {
        // A colour picked while a gradient or a pattern shows turns into the
        // halo of that colour; only a fill stored as exactly "solid" stays so.
        v.backgroundFill = m_state.backgroundFill == std::optional<std::string>("solid") ? "solid" : "presque-plat";
    } else {
        v.backgroundFill = "solid";
    }
    if (final)
        commit(v);
    else
        preview(v);
}

void BackgroundFillEditor::openGradient()
{
    // A second click while the dialog is open returns here, so only one dialog exists at a time.
    if (m_modal)
        return;
    // An absent gradient or fill is remembered as JSON null rather than left unset, so a cancel
    // preview applied through backgroundPatch unsets it. For example, opening on fill "solid" with
    // no gradient and then cancelling restores "solid" and removes the previewed gradient.
    m_remembered = BackgroundValue{};
    m_remembered.backgroundColor = m_state.backgroundColor;
    m_remembered.backgroundGradient = m_state.backgroundGradient.value_or(Json());
    m_remembered.backgroundFill = m_state.backgroundFill ? Json(*m_state.backgroundFill) : Json();
    // The dialog starts from the stored gradient, or the default built from the colour. The first
    // preview shows it before any edit.
    m_editedGradient = currentGradient();
    // Reads m_state when called, so each preview carries the colour current at that moment
    // together with the latest edited gradient.
    auto gradientValue = [this] {
        BackgroundValue v;
        v.backgroundColor = m_state.backgroundColor;
        v.backgroundGradient = m_editedGradient;
        v.backgroundFill = "gradient";
        return v;
    };
    preview(gradientValue());

    GradientModal::Callbacks callbacks;
    callbacks.onGradientChange = [this, gradientValue](const Json& gradient) {
        m_editedGradient = gradient;
        preview(gradientValue());
    };
    callbacks.onConfirm = [this, gradientValue] {
        // The value is taken before the dialog is dismissed and then committed once; every earlier
        // change was only a preview.
        const BackgroundValue v = gradientValue();
        if (m_modal)
            m_modal->dismiss();
        commit(v);
    };
    callbacks.onCancel = [this] {
        if (m_modal)
            m_modal->dismiss();
        preview(m_remembered);
    };
    m_modal = new GradientModal(m_editedGradient, m_options.allowRadial, std::move(callbacks));
    m_modal->openOver(this);
}

void BackgroundFillEditor::preview(const BackgroundValue& value)
{
    // With no callback set, previews and commits go nowhere.
    if (m_onPreview)
        m_onPreview(value);
}

void BackgroundFillEditor::commit(const BackgroundValue& value)
{
    if (m_onCommit)
        m_onCommit(value);
}

} // namespace vellumo

#include "moc_BackgroundFillEditor.cpp"

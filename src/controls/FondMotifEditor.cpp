/*
 * Edits one pattern record in place. setFond stores the record, build creates controls for its
 * type, and showValues writes the values into them without firing their signals. Every change from
 * a control goes through report, which replaces the record, shows it again and calls onPreview or
 * onChange. The controls are rebuilt only when the type word changes, and a change of language
 * refreshes the title and values through I18n::bind. makeGestureSlider turns slider movement into
 * preview and final reports.
 */
#include "controls/FondMotifEditor.h"

#include "controls/FondRules.h"
#include "controls/GradientRules.h"
#include "controls/PastilleCouleur.h"
#include "kit/I18n.h"
#include "kit/StyledLabel.h"
#include "render/BackgroundPainters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellumo {

QSlider* makeGestureSlider(QWidget* parent, const char* name, int min, int max, int step,
    std::function<void(int, bool)> onValue)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(min, max);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    // The value snaps to the step grid counted from min and is then clamped: with min 0 and step
    // 5, a value of 47 gives lround(9.4) = 9, so 45.
    auto snapped = [slider, min, step](int v) {
        const int s = min + int(std::lround(double(v - min) / step)) * step;
        return std::clamp(s, slider->minimum(), slider->maximum());
    };
    // valueChanged also fires during a drag, and it is reported as final only when the handle is
    // not held.
    QObject::connect(slider, &QSlider::valueChanged, slider, [slider, onValue, snapped](int v) {
        // While the handle is held the value is a preview; a keyboard or a
        // click on the groove is a whole change.
        onValue(snapped(v), !slider->isSliderDown());
    });
    // Releasing the handle reports the current value as final, because every move during the drag
    // was only a preview.
    QObject::connect(slider, &QSlider::sliderReleased, slider,
        [slider, onValue, snapped] { onValue(snapped(slider->value()), true); });
    return slider;
}

FondMotifEditor::FondMotifEditor(PipetteModel* pipette, QWidget* parent)
    : QFrame(parent)
    , m_pipette(pipette)
{
    setObjectName(QStringLiteral("fond-motif-editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(6);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("fond-motif-title"));
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    I18n::bind(this, [this] { showValues(); });
}

void FondMotifEditor::setFond(const Json& fond)
{
    // A record that is not an object becomes an empty object, so every later lookup falls back to
    // its default.
    m_fond = fond.is_object() ? fond : Json::object();
    const std::string type = jsonStringOr(m_fond, "type", "");
    // The first call always builds, because there are no controls yet.
    if (type != m_builtFor || !m_controls)
        build();
    showValues();
}

void FondMotifEditor::build()
{
    // Deleting the old container destroys its children. The pointers are cleared so that
    // showValues skips controls the new type does not have.
    delete m_controls;
    m_from = m_to = m_colour = nullptr;
    m_swap = nullptr;
    m_density = m_intensity = nullptr;
    m_angles.clear();
    m_builtFor = jsonStringOr(m_fond, "type", "");
    m_controls = new QWidget(this);
    layout()->addWidget(m_controls);
    auto* grid = new QGridLayout(m_controls);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    auto label = [this](const char* key) {
        auto* l = styledLabel("background-field-label", Tr(QLatin1String(key)), m_controls);
        return l;
    };
    auto swatch = [this](const char* name, const char* key, const char* member) {
        auto* s = new PastilleCouleur(m_pipette, m_controls);
        s->setObjectName(QLatin1String(name));
        s->setLibelle(Tr(QLatin1String(key)));
        const std::string field = member;
        // The member name is captured, and the whole record is rebuilt from m_fond as it is at the
        // time of the call, with only that field replaced.
        s->setOnPreview([this, field](const std::string& hex) { report(withMember(m_fond, field, hex), false); });
        s->setOnChange([this, field](const std::string& hex) { report(withMember(m_fond, field, hex), true); });
        return s;
    };

    // A type other than these four gets the title and no controls.
    if (m_builtFor == "rayures" || m_builtFor == "carreaux") {
        auto* colours = new QHBoxLayout;
        colours->addWidget(label("background.from"));
        m_from = swatch("fond-from", "background.from", "from");
        colours->addWidget(m_from);
        m_swap = new QToolButton(m_controls);
        m_swap->setObjectName(QStringLiteral("fond-swap"));
        m_swap->setText(QStringLiteral("⇄"));
        m_swap->setProperty("class", QStringLiteral("background-toggle"));
        I18n::bindToolTip(m_swap, Tr(QStringLiteral("background.swap")));
        I18n::bindAccessibleName(m_swap, Tr(QStringLiteral("background.swap")));
        // A swap is reported as final straight away.
        connect(m_swap, &QToolButton::clicked, this, [this] { report(withColoursSwapped(m_fond), true); });
        colours->addWidget(m_swap);
        colours->addWidget(label("background.to"));
        m_to = swatch("fond-to", "background.to", "to");
        colours->addWidget(m_to);
        colours->addStretch(1);
        grid->addLayout(colours, 0, 0, 1, 2);
        grid->addWidget(label("background.density"), 1, 0);
        m_density = makeGestureSlider(m_controls, "fond-density", FOND_NB_MIN, FOND_NB_MAX, 1,
            [this](int v, bool final) { report(withMember(m_fond, "nb", v), final); });
        I18n::bindAccessibleName(m_density, Tr(QStringLiteral("background.density")));
        grid->addWidget(m_density, 1, 1);
        if (m_builtFor == "rayures") {
            auto* angles = new QHBoxLayout;
            for (const AngleChoice& choice : FOND_ANGLES) {
                auto* b = new QToolButton(m_controls);
                b->setObjectName(QStringLiteral("fond-angle"));
                b->setProperty("class", QStringLiteral("background-toggle"));
                b->setText(QString::fromUtf8(choice.sign));
                b->setCheckable(true);
                const int angle = choice.angle;
                // The name is computed, so it follows the language and ends with the angle in
                // degrees.
                I18n::bindAccessibleName(b, Tr::computed([angle] {
                    return I18n::t(QStringLiteral("background.angle")) + QStringLiteral(" %1°").arg(angle);
                }));
                connect(b, &QToolButton::clicked, this, [this, angle] { report(withMember(m_fond, "angle", angle), true); });
                angles->addWidget(b);
                m_angles << b;
            }
            angles->addStretch(1);
            grid->addLayout(angles, 2, 0, 1, 2);
        }
    } else if (m_builtFor == "aura" || m_builtFor == "texture") {
        grid->addWidget(label("background.colorLabel"), 0, 0);
        m_colour = swatch("fond-couleur", "background.colorLabel", "couleur");
        grid->addWidget(m_colour, 0, 1, Qt::AlignLeft);
        if (m_builtFor == "aura") {
            grid->addWidget(label("background.intensity"), 1, 0);
            m_intensity = makeGestureSlider(m_controls, "fond-intensity", 0, 100, 5,
                [this](int v, bool final) { report(withMember(m_fond, "intensite", v / 100.0), final); });
            I18n::bindAccessibleName(m_intensity, Tr(QStringLiteral("background.intensity")));
            grid->addWidget(m_intensity, 1, 1);
        }
    }
    grid->setColumnStretch(1, 1);
}

void FondMotifEditor::showValues()
{
    // The type name comes from fondTypeWord, so a texture shows the word taken from its file name.
    m_title->setText(I18n::t(QStringLiteral("background.title")) + QStringLiteral(" — ") + fondTypeName(fondTypeWord(m_fond)));
    if (m_from)
        m_from->setCouleur(jsonStringOr(m_fond, "from", ""));
    if (m_to)
        m_to->setCouleur(jsonStringOr(m_fond, "to", ""));
    if (m_colour)
        m_colour->setCouleur(jsonStringOr(m_fond, "couleur", ""));
    if (m_density) {
        // Absent, not a number or not above 0: the count the painter uses.
        const double fallback = m_builtFor == "carreaux" ? CARREAUX_NB_DEFAUT : RAYURES_NB_DEFAUT;
        // A carreaux record with "nb": -2 shows CARREAUX_NB_DEFAUT.
        double nb = gradientNumber(m_fond, "nb", fallback);
        if (nb <= 0)
            nb = fallback;
        // The blocker stops setValue from firing valueChanged and coming back into report.
        const QSignalBlocker block(m_density);
        m_density->setValue(int(std::lround(nb)));
    }
    if (m_intensity) {
        const QSignalBlocker block(m_intensity);
        m_intensity->setValue(int(std::lround(gradientNumber(m_fond, "intensite", DEFAULT_AURA_INTENSITY) * 100)));
    }
    const double angle = gradientNumber(m_fond, "angle", 90);
    // m_angles was built in FOND_ANGLES order, so index i refers to the same choice in both, and a
    // button is checked when the stored angle (default 90) is within half a degree of it.
    for (int i = 0; i < m_angles.size(); ++i)
        m_angles[i]->setChecked(std::abs(FOND_ANGLES[i].angle - angle) < 0.5);
}

void FondMotifEditor::report(Json next, bool final)
{
    // A final change equal to the stored record is dropped, unless a preview came before it. For
    // example, after dragging the density from 8 to 10, m_fond already holds 10, yet the release
    // still sends one onChange.
    if (final && next == m_fond && !m_previewed)
        return;
    m_fond = std::move(next);
    // The flag is updated only after the check above has read it.
    m_previewed = !final;
    showValues();
    if (final) {
        if (m_onChange)
            m_onChange(m_fond);
    } else if (m_onPreview) {
        m_onPreview(m_fond);
    }
}

} // namespace vellumo

#include "moc_FondMotifEditor.cpp"

/*
 * Edits a two-colour gradient record held as Json in m_gradient. Every control's signal builds a
 * whole new record with the GradientRules helpers and passes it to change(). change() stores the
 * record, redraws every control through showValues() with their signals blocked, then hands the
 * record to onGradientChange. The linear or radial part is shown according to the record's type,
 * and the mode chips exist only when radial is allowed. Confirm and cancel share one m_done flag,
 * so only the first of them reaches its callback.
 */
#include "controls/GradientModal.h"

#include "controls/FillSwatch.h"
#include "controls/GradientRules.h"
#include "controls/PastilleCouleur.h"
#include "kit/I18n.h"
#include "kit/StyledLabel.h"
#include "render/GradientStyles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vellumo {

namespace {

// One preset direction: the arrow shown on its button, the angle in degrees it writes, and the
// translation key for its tooltip and accessible name.
struct Direction
{
    const char* arrow;
    int angle;
    const char* key;
};

// Eight presets 45 degrees apart, clockwise from up at 0. The buttons are made in this order, and
// showValues() pairs DIRECTIONS[i] with m_directions[i], so both must keep the same order.
constexpr Direction DIRECTIONS[] = {
    {"↑", 0, "background.direction.n"},
    {"↗", 45, "background.direction.ne"},
    {"→", 90, "background.direction.e"},
    {"↘", 135, "background.direction.se"},
    {"↓", 180, "background.direction.s"},
    {"↙", 225, "background.direction.sw"},
    {"←", 270, "background.direction.w"},
    {"↖", 315, "background.direction.nw"},
};

// Every chip shares the "background-toggle" class property, so one style sheet rule covers the
// mode, swap and direction buttons.
QToolButton* chipButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setProperty("class", QStringLiteral("background-toggle"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* fieldLabel(QWidget* parent, const char* key)
{
    auto* label = styledLabel("background-field-label", Tr(QLatin1String(key)), parent);
    return label;
}

// A slider over fractions: `scale` steps a unit.
QSlider* fractionSlider(QWidget* parent, const char* name, double min, double max, double step, double scale)
{
    // The slider works in integer units of 1/scale. For the centre sliders (0..1, step 0.01, scale
    // 100) this gives range 0..100, single step 1 and page step 5. For the radius (0.2..2, step
    // 0.05) it gives 20..200, step 5 and page step 25.
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(int(std::lround(min * scale)), int(std::lround(max * scale)));
    s->setSingleStep(int(std::lround(step * scale)));
    s->setPageStep(int(std::lround(step * scale)) * 5);
    return s;
}

} // namespace

GradientModal::GradientModal(Json gradient, bool allowRadial, Callbacks callbacks, QWidget* parent)
    : ModalFrame(
        [] {
            auto o = ModalFrame::Options::named(QStringLiteral("gradient-modal"), layers::Z_MODAL, 360);
            o.maxHeightRatio = 0.85;
            return o;
        }(),
        parent)
    , m_gradient(gradient.is_object() ? std::move(gradient) : Json::object())
    , m_callbacks(std::move(callbacks))
{
    setTitle(Tr(QStringLiteral("background.title")));
    QVBoxLayout* body = bodyLayout();
    body->setSpacing(12);

    // Without radial, m_linear and m_radial stay null: showValues() skips them and linearButton()
    // and radialButton() return null.
    if (allowRadial) {
        auto* modes = new QWidget(this);
        modes->setObjectName(QStringLiteral("gradient-mode"));
        I18n::bindAccessibleName(modes, Tr(QStringLiteral("background.modeLabel")));
        auto* row = new QHBoxLayout(modes);
        row->setContentsMargins(0, 0, 0, 0);
        m_linear = chipButton(modes, "gradient-mode-linear", QString());
        m_radial = chipButton(modes, "gradient-mode-radial", QString());
        I18n::bindText(m_linear, Tr(QStringLiteral("background.modeLinear")));
        I18n::bindText(m_radial, Tr(QStringLiteral("background.modeRadial")));
        for (QToolButton* b : {m_linear, m_radial}) {
            b->setCheckable(true);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row->addWidget(b);
        }
        // The chips are checkable, so a click on the checked chip unchecks it. withGradientType()
        // then returns the record unchanged, and change() only re-runs showValues(), which checks
        // the chip again without reporting anything.
        connect(m_linear, &QToolButton::clicked, this, [this] { change(withGradientType(m_gradient, false)); });
        connect(m_radial, &QToolButton::clicked, this, [this] { change(withGradientType(m_gradient, true)); });
        body->addWidget(modes);
    }

    auto* colours = new QWidget(this);
    auto* colourRow = new QHBoxLayout(colours);
    colourRow->setContentsMargins(0, 0, 0, 0);
    // Adds a label and a colour swatch to the row. `field` is the record member that the swatch's
    // picks write.
    auto makeSwatch = [&](const char* name, const char* key, const char* field) {
        auto* swatch = new PastilleCouleur(nullptr, colours);
        swatch->setObjectName(QLatin1String(name));
        swatch->setAvecPipette(false);
        swatch->setLibelle(Tr(QLatin1String(key)));
        const std::string member = field;
        // The dialog as a whole is the gesture: every pick is previewed; the
        // caller commits once, on confirm.
        auto pick = [this, member](const std::string& hex) { change(withMember(m_gradient, member, hex)); };
        swatch->setOnPreview(pick);
        swatch->setOnChange(pick);
        colourRow->addWidget(fieldLabel(colours, key));
        colourRow->addWidget(swatch);
        return swatch;
    };
    m_from = makeSwatch("gradient-from", "background.from", "from");
    // The swap chip is added between the two swatches, so the row reads from, swap, to.
    m_swap = chipButton(colours, "gradient-swap", QStringLiteral("⇄"));
    I18n::bindToolTip(m_swap, Tr(QStringLiteral("background.swap")));
    I18n::bindAccessibleName(m_swap, Tr(QStringLiteral("background.swap")));
    connect(m_swap, &QToolButton::clicked, this, [this] { change(withColoursSwapped(m_gradient)); });
    colourRow->addWidget(m_swap);
    m_to = makeSwatch("gradient-to", "background.to", "to");
    colourRow->addStretch(1);
    body->addWidget(colours);

    m_linearPart = new QWidget(this);
    auto* linear = new QVBoxLayout(m_linearPart);
    linear->setContentsMargins(0, 0, 0, 0);
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(fieldLabel(m_linearPart, "background.angle"));
    m_angle = new QSpinBox(m_linearPart);
    m_angle->setObjectName(QStringLiteral("gradient-angle"));
    // Any typed angle is accepted and wrapped into 0..359 once typed.
    m_angle->setRange(-36000, 36000);
    // With keyboard tracking off, valueChanged is not sent on each keystroke, so a half-typed
    // number is never written.
    m_angle->setKeyboardTracking(false);
    m_angle->setSuffix(QStringLiteral("°"));
    I18n::bindAccessibleName(m_angle, Tr(QStringLiteral("background.angle")));
    // If the wrapped angle equals the stored one (typing 450 over 90), change() finds the records
    // equal and showValues() puts 90 back in the field.
    connect(m_angle, &QSpinBox::valueChanged, this,
        [this](int typed) { change(withMember(m_gradient, "angle", normaliseAngle(typed))); });
    angleRow->addWidget(m_angle);
    angleRow->addStretch(1);
    linear->addLayout(angleRow);
    auto* directions = new QGridLayout;
    directions->setSpacing(4);
    int index = 0;
    for (const Direction& d : DIRECTIONS) {
        QToolButton* b = chipButton(m_linearPart, "gradient-direction", QString::fromUtf8(d.arrow));
        b->setCheckable(true);
        b->setFixedSize(32, 28);
        I18n::bindToolTip(b, Tr(QLatin1String(d.key)));
        I18n::bindAccessibleName(b, Tr(QLatin1String(d.key)));
        const int angle = d.angle;
        // Each button writes its fixed angle. Its checked state is always set again by
        // showValues(), so the click's own toggle does not last.
        connect(b, &QToolButton::clicked, this, [this, angle] { change(withMember(m_gradient, "angle", angle)); });
        // All eight buttons sit in row 0, columns 0 to 7. The stretch on column 8 keeps them
        // packed to the left.
        directions->addWidget(b, 0, index++);
        m_directions << b;
    }
    directions->setColumnStretch(8, 1);
    linear->addLayout(directions);
    body->addWidget(m_linearPart);

    m_radialPart = new QWidget(this);
    auto* radial = new QGridLayout(m_radialPart);
    radial->setContentsMargins(0, 0, 0, 0);
    m_cx = fractionSlider(m_radialPart, "gradient-cx", 0, 1, 0.01, 100);
    m_cy = fractionSlider(m_radialPart, "gradient-cy", 0, 1, 0.01, 100);
    // Radius runs from 0.2 to 2 in steps of 0.05, so the slider covers 20..200 with a step of 5.
    m_radius = fractionSlider(m_radialPart, "gradient-radius", 0.2, 2, 0.05, 100);
    const struct
    {
        QSlider* slider;
        const char* key;
        const char* member;
    } sliders[] = {{m_cx, "background.centerX", "cx"}, {m_cy, "background.centerY", "cy"},
        {m_radius, "background.radius", "radius"}};
    int line = 0;
    for (const auto& s : sliders) {
        radial->addWidget(fieldLabel(m_radialPart, s.key), line, 0);
        radial->addWidget(s.slider, line++, 1);
        I18n::bindAccessibleName(s.slider, Tr(QLatin1String(s.key)));
        const std::string member = s.member;
        QSlider* slider = s.slider;
        // A slider unit is 1/100. A cx value of 37 is written as 0.37. A radius value of 73 gives
        // 0.73, then (0.73 - 0.2) / 0.05 = 10.6, rounded to 11, then 0.2 + 0.55 = 0.75. The final
        // rounding to two decimals removes binary residue from these sums. showValues() then moves
        // the slider to 75, snapping it to the step.
        connect(slider, &QSlider::valueChanged, this, [this, member, slider](int v) {
            // The radius moves by whole steps of 0.05 from its minimum.
            double value = v / 100.0;
            if (member == "radius")
                value = 0.2 + std::round((value - 0.2) / 0.05) * 0.05;
            change(withMember(m_gradient, member, std::round(value * 100) / 100));
            Q_UNUSED(slider);
        });
    }
    body->addWidget(m_radialPart);

    // The preview is 48 high. Lifting the maximum width lets it widen with the dialog body. It
    // shows the record as a sample on each showValues().
    m_preview = new FillSwatch(this, QSize(0, 48));
    m_preview->setObjectName(QStringLiteral("gradient-preview"));
    m_preview->setMaximumWidth(QWIDGETSIZE_MAX);
    m_preview->setRadius(6);
    body->addWidget(m_preview);

    // Both buttons go through the same overridden handlers, so the m_done guard applies to them as
    // well.
    addButton("gradient-cancel", Tr(QStringLiteral("background.cancel")), ButtonVariant::Ghost, [this] { cancelRequested(); });
    addButton("gradient-confirm", Tr(QStringLiteral("background.confirm")), ButtonVariant::Accent, [this] { confirmRequested(); });
    // Fills every control from the initial record, with defaults where members are absent.
    // change() is not called here, so nothing is reported on opening.
    showValues();
}

// Indexes follow DIRECTIONS: 0 is up, 2 is right. An index out of range gives null.
QToolButton* GradientModal::directionButton(int index) const
{
    return index >= 0 && index < m_directions.size() ? m_directions[index] : nullptr;
}

// An equal record only redraws the controls, which undoes a chip's toggle or a typed angle that
// wraps to the same value, and calls no callback. Otherwise the record is stored before the
// callback runs, so gradient() already returns the new value inside onGradientChange.
void GradientModal::change(Json next)
{
    if (next == m_gradient) {
        showValues();
        return;
    }
    m_gradient = std::move(next);
    showValues();
    if (m_callbacks.onGradientChange)
        m_callbacks.onGradientChange(m_gradient);
}

void GradientModal::showValues()
{
    const bool radial = isRadialGradient(m_gradient);
    if (m_linear) {
        m_linear->setChecked(!radial);
        m_radial->setChecked(radial);
    }
    m_from->setCouleur(gradientColour(m_gradient, "from"));
    m_to->setCouleur(gradientColour(m_gradient, "to"));
    m_linearPart->setVisible(!radial);
    m_radialPart->setVisible(radial);
    // A stored linear gradient without an angle is drawn at CSS's default.
    const double angle = normaliseAngle(gradientNumber(m_gradient, "angle", DEFAULT_LINEAR_ANGLE));
    {
        // Blocked so that setting the field does not send valueChanged back into change().
        const QSignalBlocker block(m_angle);
        // normaliseAngle() gives 0 up to but not including 360, yet rounding can still give 360:
        // 359.7 rounds to 360, and % 360 shows it as 0.
        m_angle->setValue(int(std::lround(angle)) % 360);
    }
    for (int i = 0; i < m_directions.size(); ++i)
        m_directions[i]->setChecked(std::abs(DIRECTIONS[i].angle - angle) < 0.5);
    const struct
    {
        QSlider* slider;
        const char* member;
        double fallback;
    } sliders[] = {{m_cx, "cx", DEFAULT_RADIAL_CX}, {m_cy, "cy", DEFAULT_RADIAL_CY},
        {m_radius, "radius", DEFAULT_RADIAL_RADIUS}};
    // Each slider shows its member, or the default when the member is absent or not finite: a
    // missing cx gives 0.5, so the slider shows 50. Signals are blocked so this does not write the
    // default into the record.
    for (const auto& s : sliders) {
        const QSignalBlocker block(s.slider);
        s.slider->setValue(int(std::lround(gradientNumber(m_gradient, s.member, s.fallback) * 100)));
    }
    m_preview->setSample(FillSample::ofGradient(m_gradient));
    // Showing or hiding the linear or radial part changes the body's height, so the frame is laid
    // out again.
    relayout();
}

// Whichever of cancel or confirm comes first sets m_done. After that, both are ignored, so at most
// one of onCancel and onConfirm is ever called.
void GradientModal::cancelRequested()
{
    if (m_done)
        return;
    m_done = true;
    if (m_callbacks.onCancel)
        m_callbacks.onCancel();
}

void GradientModal::confirmRequested()
{
    if (m_done)
        return;
    m_done = true;
    if (m_callbacks.onConfirm)
        m_callbacks.onConfirm();
}

} // namespace vellumo

#include "moc_GradientModal.cpp"

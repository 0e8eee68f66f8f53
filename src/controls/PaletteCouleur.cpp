/*
 * A popup colour picker that keeps its colour in m_hsv. The square sets saturation from x and
 * value from y, and the strip sets hue from x; both report fractions through PickArea. A drag
 * reports each move through the preview callback and the release through the change callback. A
 * hex typed and confirmed with Enter or focus loss also goes through change. The painted parts
 * read the colour back from the palette through hsv() and hex(). Escape and clicks outside only
 * call the close callback; the palette does not close itself.
 */
#include "controls/PaletteCouleur.h"

#include "kit/ClickOutside.h"
#include "kit/I18n.h"
#include "kit/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

constexpr int CARRE_HEIGHT = 132;
constexpr int TEINTE_HEIGHT = 14;

// A zero length gives 0 instead of a division. Positions beyond the edges clamp: x = -10 gives 0,
// and x = 250 on a 200-wide area gives 1.
double fraction(double value, int length)
{
    return length > 0 ? std::clamp(value / length, 0.0, 1.0) : 0.0;
}

// A dark 3-pixel ring under a white 2-pixel ring keeps the cursor visible on both light and dark
// colours.
void drawCursor(QPainter& p, QPointF centre, double radius)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 120), 3));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(centre, radius, radius);
}

// Presses and drags with the left button, reported as fractions of the size.
class PickArea : public QWidget
{
public:
    using Pick = std::function<void(double x, double y, bool final)>;
    PickArea(const char* name, int height, const PaletteCouleur* palette, Pick pick, QWidget* parent)
        : QWidget(parent)
        , m_palette(palette)
        , m_pick(std::move(pick))
    {
        setObjectName(QLatin1String(name));
        setFixedHeight(height);
        setCursor(Qt::CrossCursor);
    }

protected:
    const PaletteCouleur* m_palette;

    // A left press starts a drag and reports a non-final pick at once, so a single click already
    // previews.
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_dragging = true;
        report(e->position(), false);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_dragging && (e->buttons() & Qt::LeftButton))
            report(e->position(), false);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // A release counts only after a press in this area. It reports the one final pick of the
        // drag.
        if (!m_dragging || e->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        report(e->position(), true);
    }

private:
    void report(QPointF pos, bool final)
    {
        m_pick(fraction(pos.x(), width()), fraction(pos.y(), height()), final);
    }
    Pick m_pick;
    bool m_dragging = false;
};

class Carre : public PickArea
{
public:
    Carre(const PaletteCouleur* palette, Pick pick, QWidget* parent)
        : PickArea("palette-carre", CARRE_HEIGHT, palette, std::move(pick), parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QPainterPath clip;
        clip.addRoundedRect(r, 6, 6);
        p.setClipPath(clip);
        // The base is the pure hue. fmod maps a hue of 360, which pickHue() can give, to 0, the
        // same red.
        p.fillRect(r, QColor::fromHsvF(float(std::fmod(m_palette->hsv().h, 360.0) / 360.0), 1, 1));
        // A white fade from left to right, then a black fade from top to bottom, give saturation
        // across and value down.
        QLinearGradient white(r.topLeft(), r.topRight());
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(r, white);
        QLinearGradient black(r.topLeft(), r.bottomLeft());
        black.setColorAt(0, QColor(0, 0, 0, 0));
        black.setColorAt(1, Qt::black);
        p.fillRect(r, black);
        p.setClipping(false);
        const Hsv& hsv = m_palette->hsv();
        // The cursor sits at (s × width, (1 − v) × height), the inverse of pickSaturationValue().
        drawCursor(p, QPointF(hsv.s * r.width(), (1 - hsv.v) * r.height()), 6);
    }
};

class Teinte : public PickArea
{
public:
    Teinte(const PaletteCouleur* palette, Pick pick, QWidget* parent)
        : PickArea("palette-teinte", TEINTE_HEIGHT, palette, std::move(pick), parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        QLinearGradient hues(r.topLeft(), r.topRight());
        // Seven stops at 0, 1/6 … 1 run from red round to red, matching hue = x × 360 in
        // pickHue().
        const QColor stops[] = {Qt::red, Qt::yellow, Qt::green, Qt::cyan, Qt::blue, Qt::magenta, Qt::red};
        for (int i = 0; i < 7; ++i)
            hues.setColorAt(i / 6.0, stops[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(hues);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        drawCursor(p, QPointF(m_palette->hsv().h / 360.0 * r.width(), r.height() / 2), r.height() / 2 - 1);
    }
};

class Spot : public QWidget
{
public:
    Spot(const PaletteCouleur* palette, QWidget* parent)
        : QWidget(parent)
        , m_palette(palette)
    {
        setObjectName(QStringLiteral("palette-apercu"));
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::color(QStringLiteral("--border")), 1));
        p.setBrush(QColor(QString::fromStdString(m_palette->hex())));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    const PaletteCouleur* m_palette;
};

} // namespace

PaletteCouleur::PaletteCouleur(QWidget* swatch, const std::string& couleur, Tr libelle, Callbacks callbacks)
    : m_hsv(hsvFromColour(couleur))
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("palette"));
    setProperty("class", QStringLiteral("palette"));
    setFixedWidth(PALETTE_WIDTH);
    I18n::bindAccessibleName(this, libelle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    // The strip's lambda ignores y: only its x position sets the hue.
    m_carre = new Carre(this, [this](double x, double y, bool final) { pickSaturationValue(x, y, final); }, this);
    m_teinte = new Teinte(this, [this](double x, double, bool final) { pickHue(x, final); }, this);
    layout->addWidget(m_carre);
    layout->addWidget(m_teinte);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    m_spot = new Spot(this, this);
    row->addWidget(m_spot);
    m_hex = new QLineEdit(this);
    m_hex->setObjectName(QStringLiteral("palette-hex"));
    m_hex->setMaxLength(16);
    I18n::bindAccessibleName(m_hex, Tr(QStringLiteral("pipette.hexLabel")));
    // The field's own Enter and focus-loss events reach eventFilter(), which validates the text.
    m_hex->installEventFilter(this);
    row->addWidget(m_hex, 1);
    // The eyedropper button exists only when a pipette callback is given.
    if (m_callbacks.pipette) {
        m_pipetteButton = new QToolButton(this);
        m_pipetteButton->setObjectName(QStringLiteral("palette-pipette"));
        m_pipetteButton->setText(QStringLiteral("💧"));
        m_pipetteButton->setCursor(Qt::PointingHandCursor);
        I18n::bindToolTip(m_pipetteButton, Tr(QStringLiteral("pipette.tooltip")));
        I18n::bindAccessibleName(m_pipetteButton, Tr::computed([libelle] {
            return I18n::t(QStringLiteral("pipette.tooltip")) + QStringLiteral(" — ") + libelle.text();
        }));
        connect(m_pipetteButton, &QToolButton::clicked, this, [this] {
            if (m_callbacks.pipette)
                m_callbacks.pipette();
        });
        row->addWidget(m_pipetteButton);
    }
    layout->addLayout(row);

    // A colour that is not hex opens on black and shows "#000000".
    m_hex->setText(QString::fromStdString(normaliseHexInput(couleur).value_or("#000000")));
    setHexInvalid(false);
    adjustSize();

    // Clicks outside only report close. Parenting the watcher to the palette means it is deleted
    // with the palette.
    m_outside = new ClickOutside(swatch, [this] {
        if (m_callbacks.close)
            m_callbacks.close();
    });
    m_outside->setParent(this);
    m_outside->setActive(true);
    // Escape belongs to the palette while it is open, before any dialog under
    // it: the filter installed last on the application runs first.
    qApp->installEventFilter(this);
}

PaletteCouleur::~PaletteCouleur()
{
    // Pairs with the application-wide filter installed in the constructor.
    qApp->removeEventFilter(this);
}

void PaletteCouleur::pickSaturationValue(double x, double y, bool final)
{
    // The top of the square is brightest: a pick at (0.25, 0.1) gives s = 0.25 and v = 0.9.
    m_hsv.s = std::clamp(x, 0.0, 1.0);
    m_hsv.v = std::clamp(1 - y, 0.0, 1.0);
    report(final);
}

void PaletteCouleur::pickHue(double x, bool final)
{
    // A pick at x = 0.5 gives hue 180.
    m_hsv.h = std::clamp(x, 0.0, 1.0) * 360;
    report(final);
}

// The field and the painted parts are refreshed before the callback runs. `final` selects change
// on release and preview while dragging.
void PaletteCouleur::report(bool final)
{
    showColour();
    const std::string hex = hexFromHsv(m_hsv);
    const auto& callback = final ? m_callbacks.change : m_callbacks.preview;
    if (callback)
        callback(hex);
}

// Text that does not parse only marks the field invalid and leaves m_hsv and the callbacks alone.
// Valid text is rewritten in its normalised form and reported through change, never preview.
void PaletteCouleur::validateHex()
{
    const std::optional<std::string> hex = normaliseHexInput(m_hex->text().toStdString());
    if (!hex) {
        setHexInvalid(true);
        return;
    }
    m_hsv = hsvFromColour(*hex);
    m_hex->setText(QString::fromStdString(*hex));
    // Clearing the modified flag stops a later focus loss from validating the same text again.
    m_hex->setModified(false);
    setHexInvalid(false);
    m_carre->update();
    m_teinte->update();
    m_spot->update();
    if (m_callbacks.change)
        m_callbacks.change(*hex);
}

void PaletteCouleur::showColour()
{
    m_hex->setText(QString::fromStdString(hexFromHsv(m_hsv)));
    m_hex->setModified(false);
    setHexInvalid(false);
    m_carre->update();
    m_teinte->update();
    m_spot->update();
}

void PaletteCouleur::setHexInvalid(bool invalid)
{
    const QString cls = invalid ? QStringLiteral("palette-hex palette-hex--fautive") : QStringLiteral("palette-hex");
    // When the class is unchanged the function stops here, so the style is not polished again on
    // every call.
    if (m_hex->property("class").toString() == cls)
        return;
    m_hex->setProperty("class", cls);
    m_hex->setProperty("invalid", invalid);
    m_hex->setAccessibleDescription(invalid ? I18n::t(QStringLiteral("pipette.hexInvalid")) : QString());
    // Unpolishing and polishing again make style sheet rules that depend on the class and invalid
    // properties apply anew.
    m_hex->style()->unpolish(m_hex);
    m_hex->style()->polish(m_hex);
}

bool PaletteCouleur::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only a plain Escape, and only while the palette is visible, is taken. ShortcutOverride is
    // accepted and eaten so no shortcut claims Escape. Close is called only on KeyPress, so it
    // runs once per key press.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            event->accept();
            if (type == QEvent::KeyPress && m_callbacks.close)
                m_callbacks.close();
            // Returning true keeps Escape from reaching the dialog under the palette.
            return true;
        }
    }
    if (watched == m_hex) {
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Enter validates and is consumed, so it goes no further.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                validateHex();
                return true;
            }
        } else if (type == QEvent::FocusOut && m_hex->isModified()) {
            validateHex();
        }
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vellumo

#include "moc_PaletteCouleur.cpp"

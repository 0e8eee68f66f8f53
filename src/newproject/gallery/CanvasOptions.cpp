/*
 * Panels that edit a BlankCanvas through print-format or digital-preset buttons, orientation
 * buttons and width and height fields. Each choice button is registered with a test telling when
 * it shows pressed and a function making the next value from the current one; clicks and edits go
 * through change, which stores the value, runs sync to refresh every button, the fields and the
 * bounds note, then emits valueChanged. setValue refreshes the same way without emitting. The base
 * constructor builds no widgets, so each subclass builds them and then calls sync.
 */
#include "newproject/gallery/CanvasOptions.h"

#include "document/PrintFormats.h"
#include "kit/I18n.h"
#include "newproject/gallery/GalleryRules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

namespace vellumo {

namespace {

// Style sheets that select on dynamic properties only re-read them after an unpolish and polish,
// so a new "invalid", "role" or "alert" value shows.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

bool validSide(int side)
{
    // Both bounds are inclusive.
    return side >= MIN_BLANK_CANVAS_SIDE && side <= MAX_BLANK_CANVAS_SIDE;
}

QString sizeText(int width, int height)
{
    return Tr(QStringLiteral("projectGallery.size"), {{QStringLiteral("width"), width}, {QStringLiteral("height"), height},
                                                         {QStringLiteral("unit"), I18n::t(QStringLiteral("canvas.px"))}})
        .text();
}

// A white rectangle of a preset's proportions.
class PresetShape : public QWidget
{
public:
    PresetShape(int width, int height, QWidget* parent)
        : QWidget(parent)
        , m_ratio(double(width) / std::max(1, height))
    {
        setFixedSize(40, 40);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shape fits a 34 px square: 1080 x 1920 has ratio 0.5625 and gives about 19 x 34.
        const double w = m_ratio >= 1 ? 34 : 34 * m_ratio;
        const double h = m_ratio >= 1 ? 34 / m_ratio : 34;
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF((width() - w) / 2, (height() - h) / 2, w, h), 2, 2);
    }

private:
    double m_ratio;
};

} // namespace

CanvasOptions::CanvasOptions(const BlankCanvas& value, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
{
}

void CanvasOptions::setValue(const BlankCanvas& value)
{
    if (value == m_value)
        return;
    m_value = value;
    sync();
}

void CanvasOptions::addHeading(QVBoxLayout* layout, const char* key)
{
    auto* heading = new QLabel(this);
    heading->setProperty("npgPart", QStringLiteral("choiceHeading"));
    I18n::bindText(heading, Tr(QLatin1String(key)));
    layout->addWidget(heading);
}

QPushButton* CanvasOptions::addChoice(QWidget* parent, const QString& name,
    std::function<bool(const BlankCanvas&)> pressed, std::function<BlankCanvas(const BlankCanvas&)> choose)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("npgPart", QStringLiteral("choice"));
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // choose gets the value current at click time, not at creation; change drops a result equal to
    // that value.
    connect(button, &QPushButton::clicked, this, [this, choose = std::move(choose)] { change(choose(m_value)); });
    // sync walks this list to set each button's checked state from its test.
    m_choices.push_back({button, std::move(pressed)});
    return button;
}

void CanvasOptions::addSizeControls(QVBoxLayout* layout)
{
    addHeading(layout, "newProject.orientationLabel");
    auto* orientations = new QHBoxLayout;
    orientations->setSpacing(6);
    // Portrait comes first in the row.
    for (Orientation orientation : {Orientation::Portrait, Orientation::Landscape}) {
        const bool landscape = orientation == Orientation::Landscape;
        QPushButton* button = addChoice(
            this, landscape ? QStringLiteral("npg-orientation-landscape") : QStringLiteral("npg-orientation-portrait"),
            [orientation](const BlankCanvas& v) { return canvasOrientation(v) == orientation; },
            [orientation](const BlankCanvas& v) {
                if (canvasOrientation(v) == orientation)
                    return v;
                // Switching orientation swaps the sides and keeps the two-cut flag, so 1200 x 1800
                // becomes 1800 x 1200; an already matching value is returned as it is.
                return BlankCanvas{v.height, v.width, v.twoCutEnabled};
            });
        I18n::bindText(button, Tr(landscape ? QStringLiteral("newProject.landscape") : QStringLiteral("newProject.portrait")));
        orientations->addWidget(button);
    }
    orientations->addStretch(1);
    layout->addLayout(orientations);

    addHeading(layout, "newProject.customDimensions");
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(8);
    const auto makeField = [&](const char* name, const char* labelKey, int column, bool width) {
        auto* label = new QLabel(this);
        I18n::bindText(label, Tr(QLatin1String(labelKey)));
        auto* field = new QLineEdit(this);
        field->setObjectName(QLatin1String(name));
        field->setProperty("npgPart", QStringLiteral("sizeField"));
        // Only up to five digits are accepted, empty included; empty text reads as 0, which sync
        // shows as an empty field.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), field));
        I18n::bindAccessibleName(field, Tr(QLatin1String(labelKey)));
        label->setBuddy(field);
        connect(field, &QLineEdit::textEdited, this, [this, width](const QString& text) {
            BlankCanvas next = m_value;
            (width ? next.width : next.height) = text.toInt();
            // A typed size no longer matches a two-cut format, so the flag is cleared.
            next.twoCutEnabled = false;
            change(next);
        });
        fields->addWidget(label, 0, column);
        fields->addWidget(field, 1, column);
        return field;
    };
    m_width = makeField("npg-width", "newProject.widthLabel", 0, true);
    m_height = makeField("npg-height", "newProject.heightLabel", 1, false);
    layout->addLayout(fields);

    m_bounds = new QLabel(this);
    m_bounds->setObjectName(QStringLiteral("npg-bounds"));
    m_bounds->setWordWrap(true);
    // The note states the bounds validSide checks, so its text and the check share one source.
    I18n::bindText(m_bounds, Tr(QStringLiteral("galleryRefinements.dimensionBounds"),
                                 {{QStringLiteral("min"), MIN_BLANK_CANVAS_SIDE}, {QStringLiteral("max"), MAX_BLANK_CANVAS_SIDE}}));
    layout->addWidget(m_bounds);
}

void CanvasOptions::change(const BlankCanvas& value)
{
    if (value == m_value)
        return;
    m_value = value;
    sync();
    emit valueChanged(m_value);
}

void CanvasOptions::sync()
{
    for (const Choice& choice : m_choices) {
        // Blocked so setting the checked state emits nothing while syncing.
        const QSignalBlocker block(choice.button);
        choice.button->setChecked(choice.pressed(m_value));
    }
    const auto show = [](QLineEdit* field, int side) {
        const QString text = side == 0 ? QString() : QString::number(side);
        // The field being typed in keeps its text (a leading zero, say).
        if (!(field->hasFocus() && field->text().toInt() == side))
            field->setText(text);
        const bool invalid = !validSide(side);
        // Repolished only when the flag flips, since repolishing costs a style pass.
        if (field->property("invalid").toBool() != invalid) {
            field->setProperty("invalid", invalid);
            repolish(field);
        }
        field->setAccessibleDescription(invalid ? QStringLiteral("invalid") : QString());
    };
    show(m_width, m_value.width);
    show(m_height, m_value.height);
    const bool valid = isValidCanvasSize(m_value.width, m_value.height);
    // Help while the size holds, an alert otherwise.
    m_bounds->setProperty("role", valid ? QStringLiteral("note") : QStringLiteral("alert"));
    m_bounds->setProperty("alert", !valid);
    repolish(m_bounds);
}

PrintCanvasOptions::PrintCanvasOptions(const BlankCanvas& value, QWidget* parent)
    : CanvasOptions(value, parent)
{
    setObjectName(QStringLiteral("npg-print-canvas"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addHeading(layout, "newProject.paperSizeLabel");
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    int index = 0;
    // The table in portrait; the buttons read their size for the current
    // orientation at each sync.
    for (const PrintBlankCanvas& format : printBlankCanvases(Orientation::Portrait)) {
        const std::string_view id = format.formatId;
        const bool strip = format.canvas.twoCutEnabled;
        const auto sized = [id, strip](const BlankCanvas& v) {
            // The format's size in the current value's orientation, with the format's two-cut
            // flag; printFormatById is dereferenced directly, relying on each table id resolving.
            const QSizeF size = orientedSize(*printFormatById(id), canvasOrientation(v));
            return BlankCanvas{int(size.width()), int(size.height()), strip};
        };
        QPushButton* button = addChoice(this, QStringLiteral("npg-format-%1").arg(QString::fromLatin1(id.data(), int(id.size()))),
            [sized](const BlankCanvas& v) { return sized(v) == v; }, sized);
        I18n::bindText(button, Tr(QString::fromLatin1(format.labelKey.data(), int(format.labelKey.size()))));
        // Two columns, filled row by row.
        grid->addWidget(button, index / 2, index % 2);
        // Kept so sync can refresh each format's tooltip.
        m_formats.emplace_back(button, id);
        ++index;
    }
    layout->addLayout(grid);
    addSizeControls(layout);
    auto* hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("npg-empty-hint"));
    hint->setWordWrap(true);
    I18n::bindText(hint, Tr(QStringLiteral("galleryRefinements.emptyHint")));
    layout->addWidget(hint);
    // Called last, since sync reaches the fields and the bounds label created by addSizeControls.
    sync();
}

void PrintCanvasOptions::sync()
{
    CanvasOptions::sync();
    for (const auto& [button, id] : m_formats) {
        const QSizeF size = orientedSize(*printFormatById(id), canvasOrientation(m_value));
        // The tooltip gives the size in the current orientation, so it changes when the
        // orientation does.
        button->setToolTip(sizeText(int(size.width()), int(size.height())));
    }
}

DigitalCanvasOptions::DigitalCanvasOptions(DigitalCanvasKind kind, const BlankCanvas& value, QWidget* parent)
    : CanvasOptions(value, parent)
{
    setObjectName(QStringLiteral("npg-digital-canvas"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addHeading(layout, "digitalCanvas.presets");
    for (const DigitalCanvasPreset& preset : DIGITAL_CANVAS_PRESETS.of(kind)) {
        const int w = preset.width;
        const int h = preset.height;
        QPushButton* button = addChoice(this, QStringLiteral("npg-preset-%1").arg(QString::fromLatin1(preset.id.data(), int(preset.id.size()))),
            [w, h](const BlankCanvas& v) { return v.width == w && v.height == h; },
            [w, h](const BlankCanvas&) { return BlankCanvas{w, h, false}; });
        button->setProperty("npgPart", QStringLiteral("preset"));
        // The row is laid out inside the button itself; both the shape and the label ignore the
        // mouse so clicks reach the button.
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(8, 6, 8, 6);
        row->addWidget(new PresetShape(w, h, button));
        auto* label = new QLabel(button);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QString key = QString::fromLatin1(preset.labelKey.data(), int(preset.labelKey.size()));
        // The translated name without its size suffix, then the size on a second line; the same
        // text is the button's accessible name.
        const Tr text = Tr::computed([key, w, h] {
            return stripSizeSuffix(I18n::t(key)) + QLatin1Char('\n') + sizeText(w, h);
        });
        I18n::bindText(label, text);
        I18n::bindAccessibleName(button, text);
        row->addWidget(label, 1);
        // Room for the 40 px shape plus the 6 px top and bottom margins, and for the two-line
        // label.
        button->setMinimumHeight(56);
        layout->addWidget(button);
    }
    addSizeControls(layout);
    sync();
}

} // namespace vellumo

#include "moc_CanvasOptions.cpp"

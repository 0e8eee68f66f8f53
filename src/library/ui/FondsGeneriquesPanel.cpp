/*
 * Lets the user pick a generic background: a wrapping row of type tiles, the colour and option
 * controls for the chosen type, a preview at the canvas's proportions, and a button that hands the
 * result on. Every control writes into m_choice and then calls showChoice, which sets every
 * control back from m_choice and rebuilds the preview sample. Texture types get their pictures
 * from m_loader asynchronously, for the tile samples on first show and for the preview on each
 * type or colour change. Stale preview answers are dropped by a request counter. place turns
 * m_choice into a background value through genericValue and passes it to m_onApply.
 */
#include "library/ui/FondsGeneriquesPanel.h"

#include "controls/FondMotifEditor.h"
#include "controls/PastilleCouleur.h"
#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "kit/Theme.h"
#include "render/DuotoneTexture.h"
#include "render/GradientStyles.h"
#include "core/Futures.h"

#include <QCheckBox>
#include <QFuture>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vellumo {

namespace {

// Widths passed as the loader's third argument: the small one for the type tiles' samples, the
// large one for the preview.
constexpr int THUMBNAIL_TEXTURE_WIDTH = 160;
constexpr int PREVIEW_TEXTURE_WIDTH = 512;
constexpr int PREVIEW_HEIGHT = 320;

// Compared case-insensitively, so a picker returning "#aabbcc" still rings the suggestion
// "#AABBCC".
bool sameColour(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The preview: the sample at the canvas's proportions, as large as fits.
class PreviewArea : public QWidget
{
public:
    // Keeps a pointer to the sample rather than a copy; its owner changes the sample and calls
    // update(), and each paint reads it as it is then.
    PreviewArea(const FillSample* sample, double ratio, QWidget* parent)
        : QWidget(parent)
        , m_sample(sample)
        , m_ratio(ratio)
    {
        setObjectName(QStringLiteral("fonds-generiques-preview"));
        setFixedHeight(PREVIEW_HEIGHT);
        setMinimumWidth(120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Starts from the ideal size and shrinks it to fit, keeping the ratio. For example, ratio
        // 1.5 gives 480×320; in a 300×320 widget that becomes 300×200, centred 60 px from the top.
        QSizeF size(PREVIEW_HEIGHT * m_ratio, PREVIEW_HEIGHT);
        size = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF box(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        // The clip is restored before the outline is drawn, so the rounded border is not cut in
        // half by its own clip.
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(box, 6, 6);
        p.setClipPath(clip);
        paintFillSample(p, *m_sample, box);
        p.restore();
        p.setPen(QPen(QColor(128, 128, 128, 110), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 6, 6);
    }

private:
    const FillSample* m_sample;
    double m_ratio;
};

// A suggested colour: a round spot, ringed while it is the colour chosen.
class SuggestionButton : public QToolButton
{
public:
    // The colour text is used unchanged as tooltip and accessible name; only the painted spot goes
    // through paintColour.
    SuggestionButton(const char* colour, QWidget* parent)
        : QToolButton(parent)
        , m_colour(paintColour(colour))
    {
        setObjectName(QStringLiteral("fonds-generiques-suggestion"));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(26, 26);
        setToolTip(QString::fromLatin1(colour));
        setAccessibleName(QString::fromLatin1(colour));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(QPen(QColor(128, 128, 128, 110), 1));
        p.setBrush(m_colour);
        p.drawEllipse(r);
        // Focus draws the same ring as the checked state, so keyboard focus on a spot is visible.
        if (isChecked() || hasFocus()) {
            p.setPen(QPen(Theme::color(QStringLiteral("--accent-primary")), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QColor m_colour;
};

// Styles either a new button or the one passed in, so TypeTile subclasses get the same class
// property, checkability and cursor as the plain angle buttons.
QToolButton* toggleButton(QWidget* parent, const char* name, QToolButton* b = nullptr)
{
    if (!b)
        b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setProperty("class", QStringLiteral("background-toggle"));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// These feed both the inner layout of each type tile in build and the height formula in fitTiles;
// changing one side alone makes labels clip or leave gaps.
constexpr QSize TYPE_SAMPLE_SIZE {64, 44};
constexpr int TYPE_TILE_WIDTH = 84;
constexpr int TYPE_TILE_MARGIN = 4;
constexpr int TYPE_TILE_SPACING = 3;

// A type's button: its sample over its name. It keeps the size it is given
// (the style's minimum would let a row squeeze it), and the rows wrap.
class TypeTile : public QToolButton
{
public:
    explicit TypeTile(QWidget* parent)
        : QToolButton(parent)
    {
    }
    // Equal sizes return early, so refitting after each language change triggers a relayout only
    // when a size really changed.
    void setTileSize(QSize size)
    {
        if (size == m_size)
            return;
        m_size = size;
        updateGeometry();
    }
    // Hint and minimum are the same size, so a flow row cannot shrink a tile below what fitTiles
    // computed.
    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

private:
    QSize m_size {TYPE_TILE_WIDTH, 78};
};

// One size for every tile, wide enough for the longest word of any name and
// tall enough for the longest name once wrapped.
void fitTiles(const QList<TypeTile*>& tiles)
{
    // Width grows from 84 until the widest single word plus margins fits. For example, a 90 px
    // word gives 90 + 8 + 2 = 100. Every tile then shares that width.
    int width = TYPE_TILE_WIDTH;
    for (TypeTile* tile : tiles)
        if (auto* label = tile->findChild<QLabel*>()) {
            label->ensurePolished(); // the style sheet's font
            const QFontMetrics fm(label->font());
            for (const QString& word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                width = std::max(width, fm.horizontalAdvance(word) + 2 * TYPE_TILE_MARGIN + 2);
        }
    // Height is the margins, the sample, the spacing and the tallest wrapped label: with a 30 px
    // label, 8 + 44 + 3 + 30 = 85.
    int labelHeight = 0;
    for (TypeTile* tile : tiles)
        if (auto* label = tile->findChild<QLabel*>())
            labelHeight = std::max(labelHeight, label->heightForWidth(width - 2 * TYPE_TILE_MARGIN));
    const int height = 2 * TYPE_TILE_MARGIN + TYPE_SAMPLE_SIZE.height() + TYPE_TILE_SPACING + labelHeight;
    for (TypeTile* tile : tiles)
        tile->setTileSize(QSize(width, height));
}

} // namespace

// The default loader answers every request with a null image, which every handler ignores. Until
// setTextureLoader is called, texture types show only flat colour.
FondsGeneriquesPanel::FondsGeneriquesPanel(std::vector<TextureRecord> catalogue, double canvasWidth,
    double canvasHeight, QWidget* parent)
    : QFrame(parent)
    , m_textures(findGenericTextures(catalogue))
    , m_loader([](const QString&, const QString&, int) { return QtFuture::makeReadyFuture(QImage()); })
{
    setObjectName(QStringLiteral("fonds-generiques"));
    // The ratio is taken only from two positive dimensions with a finite quotient; otherwise
    // m_ratio keeps its initial value.
    if (canvasWidth > 0 && canvasHeight > 0 && std::isfinite(canvasWidth / canvasHeight))
        m_ratio = canvasWidth / canvasHeight;
    // m_type stays empty, so the first showChoice hides the controls and disables the place button
    // until a type is clicked.
    m_choice.colour = SUGGESTED_COLOURS[0];
    m_choice.second = lightenForSecondColour(m_choice.colour, 0.78);
    build();
    showChoice();
}

void FondsGeneriquesPanel::setTextureLoader(TextureLoader loader)
{
    m_loader = std::move(loader);
}

// Keeps the order of GENERIC_TYPES but leaves out each texture type whose texture was not found in
// the catalogue.
std::vector<GenericType> FondsGeneriquesPanel::offeredTypes() const
{
    std::vector<GenericType> types;
    for (GenericType t : GENERIC_TYPES) {
        if (t == GenericType::Aquarelle && !m_textures.aquarelle)
            continue;
        if (t == GenericType::Lin && !m_textures.lin)
            continue;
        types.push_back(t);
    }
    return types;
}

QToolButton* FondsGeneriquesPanel::typeButton(GenericType type) const
{
    // Returns null for a type that was not offered, since only offered types get a button.
    return m_typeButtons.value(int(type), nullptr);
}

void FondsGeneriquesPanel::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    auto* types = new FlowLayout(nullptr, 6);
    QList<TypeTile*> tiles;
    // Each tile is a TypeTile styled as a toggle, with its sample over its label. Both children
    // ignore the mouse, so every click lands on the button.
    for (GenericType t : offeredTypes()) {
        auto* tile = new TypeTile(this);
        tiles.append(tile);
        QToolButton* b = toggleButton(this, "fonds-generiques-type", tile);
        b->setProperty("type", QString::fromLatin1(toString(t).data(), int(toString(t).size())));
        auto* inner = new QVBoxLayout(b);
        inner->setContentsMargins(TYPE_TILE_MARGIN, TYPE_TILE_MARGIN, TYPE_TILE_MARGIN, TYPE_TILE_MARGIN);
        inner->setSpacing(TYPE_TILE_SPACING);
        auto* sample = new FillSwatch(b, TYPE_SAMPLE_SIZE);
        sample->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(sample, 0, Qt::AlignHCenter);
        auto* label = new QLabel(b);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setAlignment(Qt::AlignCenter);
        I18n::bindText(label, Tr(QLatin1String(genericLabelKey(t))));
        inner->addWidget(label);
        I18n::bindAccessibleName(b, Tr(QLatin1String(genericLabelKey(t))));
        label->setWordWrap(true);
        connect(b, &QToolButton::clicked, this, [this, t] { chooseType(t); });
        types->addWidget(b);
        m_typeButtons.insert(int(t), b);
        m_typeSamples.insert(int(t), sample);
        // Pattern types get their sample drawn now from a thumbnail colour and the type's
        // defaults. Texture types stay blank until loadThumbnails delivers their pictures.
        if (!isTextureType(t)) {
            GenericChoice thumb;
            thumb.type = t;
            thumb.colour = genericThumbnailColour(t);
            thumb.second = lightenForSecondColour(thumb.colour, secondColourLightening(t));
            thumb.options = genericDefaults(t);
            sample->setSample(sampleOf(thumb));
        }
    }
    layout->addLayout(types);
    // Runs once all labels have text; the binding below refits whenever the language changes.
    fitTiles(tiles);
    // The names change length with the language.
    I18n::bind(this, [tiles] { fitTiles(tiles); });

    m_controls = new QWidget(this);
    auto* controls = new QVBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_controlsTitle = new QLabel(m_controls);
    m_controlsTitle->setObjectName(QStringLiteral("fonds-generiques-title"));
    controls->addWidget(m_controlsTitle);

    auto* colours = new QHBoxLayout;
    colours->setSpacing(4);
    // m_suggestions is filled in the order of SUGGESTED_COLOURS; showChoice pairs them by index.
    for (const char* suggestion : SUGGESTED_COLOURS) {
        auto* b = new SuggestionButton(suggestion, m_controls);
        const std::string colour = suggestion;
        connect(b, &QToolButton::clicked, this, [this, colour] { chooseColour(colour); });
        colours->addWidget(b);
        m_suggestions << b;
    }
    m_free = new PastilleCouleur(nullptr, m_controls);
    m_free->setObjectName(QStringLiteral("fonds-generiques-free"));
    m_free->setAvecPipette(false);
    m_free->setLibelle(Tr(QStringLiteral("background.colorLabel")));
    m_free->setFixedSize(24, 24);
    // Previews and final changes both go through chooseColour, so the preview follows the picker
    // live. Repeats of the same colour stop at its early return.
    m_free->setOnPreview([this](const std::string& hex) { chooseColour(hex); });
    m_free->setOnChange([this](const std::string& hex) { chooseColour(hex); });
    colours->addWidget(m_free);
    colours->addStretch(1);
    controls->addLayout(colours);

    // Moves the field into a row beside its translated label and returns the row, so a whole line
    // can be shown or hidden by type.
    auto labelled = [this, controls](const char* key, QWidget* field) {
        auto* row = new QWidget(m_controls);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(row);
        I18n::bindText(label, Tr(QLatin1String(key)));
        label->setMinimumWidth(80);
        h->addWidget(label);
        field->setParent(row);
        h->addWidget(field, 1);
        controls->addWidget(row);
        return row;
    };
    m_second = new PastilleCouleur(nullptr, m_controls);
    m_second->setObjectName(QStringLiteral("fonds-generiques-second"));
    m_second->setAvecPipette(false);
    m_second->setLibelle(Tr(QStringLiteral("background.to")));
    m_second->setFixedSize(24, 24);
    // Touching the second colour detaches it from the main colour; see chooseSecondColour.
    m_second->setOnPreview([this](const std::string& hex) { chooseSecondColour(hex); });
    m_second->setOnChange([this](const std::string& hex) { chooseSecondColour(hex); });
    auto* secondHolder = new QWidget(m_controls);
    auto* secondLine = new QHBoxLayout(secondHolder);
    secondLine->setContentsMargins(0, 0, 0, 0);
    m_second->setParent(secondHolder);
    secondLine->addWidget(m_second);
    secondLine->addStretch(1);
    m_secondRow = labelled("background.to", secondHolder);

    m_halo = new QCheckBox(m_controls);
    m_halo->setObjectName(QStringLiteral("fonds-generiques-halo"));
    I18n::bindText(m_halo, Tr(QStringLiteral("background.haloLabel")));
    connect(m_halo, &QCheckBox::toggled, this, &FondsGeneriquesPanel::setHalo);
    controls->addWidget(m_halo);

    // The slider runs 0–100 in steps of 5 and is stored as a fraction: 35 becomes 0.35, and
    // showChoice turns it back with lround.
    m_intensity = makeGestureSlider(m_controls, "fonds-generiques-intensity", 0, 100, 5, [this](int v, bool) {
        m_choice.options.intensite = v / 100.0;
        showChoice();
    });
    m_intensityRow = labelled("background.intensity", m_intensity);
    m_density = makeGestureSlider(m_controls, "fonds-generiques-density", FOND_NB_MIN, FOND_NB_MAX, 1, [this](int v, bool) {
        m_choice.options.nb = v;
        showChoice();
    });
    m_densityRow = labelled("background.density", m_density);

    m_angleRow = new QWidget(m_controls);
    auto* angles = new QHBoxLayout(m_angleRow);
    angles->setContentsMargins(0, 0, 0, 0);
    // One toggle per entry of FOND_ANGLES, appended to m_angles in the same order for showChoice's
    // index match.
    for (const AngleChoice& a : FOND_ANGLES) {
        QToolButton* b = toggleButton(m_angleRow, "fonds-generiques-angle");
        b->setText(QString::fromUtf8(a.sign));
        const int angle = a.angle;
        I18n::bindAccessibleName(b, Tr::computed([angle] {
            return I18n::t(QStringLiteral("background.angle")) + QStringLiteral(" %1°").arg(angle);
        }));
        connect(b, &QToolButton::clicked, this, [this, angle] {
            m_choice.options.angle = angle;
            showChoice();
        });
        angles->addWidget(b);
        m_angles << b;
    }
    angles->addStretch(1);
    controls->addWidget(m_angleRow);
    layout->addWidget(m_controls);

    // The preview reads m_previewSample through this pointer; the panel owns both and outlives its
    // child.
    m_preview = new PreviewArea(&m_previewSample, m_ratio, this);
    I18n::bindAccessibleName(m_preview, Tr(QStringLiteral("imageLibrary.preview")));
    layout->addWidget(m_preview);

    m_place = new QPushButton(this);
    m_place->setObjectName(QStringLiteral("fonds-generiques-place"));
    m_place->setProperty("variant", QStringLiteral("accent"));
    I18n::bindText(m_place, Tr(QStringLiteral("imageLibrary.placeOnCanvas")));
    connect(m_place, &QPushButton::clicked, this, &FondsGeneriquesPanel::place);
    auto* placeRow = new QHBoxLayout;
    placeRow->addStretch(1);
    placeRow->addWidget(m_place);
    layout->addLayout(placeRow);
    layout->addStretch(1);
    // The controls' title is built from translated strings, so it is rebuilt on a language change.
    I18n::bind(this, [this] { showChoice(); });
}

// Texture thumbnails are asked for only once the panel is first shown.
void FondsGeneriquesPanel::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    loadThumbnails();
}

void FondsGeneriquesPanel::loadThumbnails()
{
    // Runs at most once per panel, so a loader set after the first show is not used for
    // thumbnails.
    if (m_thumbnailsAsked || !m_loader)
        return;
    m_thumbnailsAsked = true;
    for (GenericType t : {GenericType::Aquarelle, GenericType::Lin}) {
        const std::optional<std::string>& path = t == GenericType::Aquarelle ? m_textures.aquarelle : m_textures.lin;
        if (!path)
            continue;
        const QString p = QString::fromStdString(*path);
        // A picture already kept for this path is shown at once instead of being loaded again.
        if (m_thumbnails.contains(p)) {
            m_typeSamples.value(int(t))->setSample(FillSample::ofImage(m_thumbnails.value(p)));
            continue;
        }
        whenSettled(
            m_loader(p, QString::fromStdString(genericThumbnailColour(t)), THUMBNAIL_TEXTURE_WIDTH), this,
            "vignette de texture",
            [this, t, p](const QImage& image) {
                // A null image, which the default loader always gives, leaves the sample as it
                // was; failures are ignored too.
                if (image.isNull())
                    return;
                m_thumbnails.insert(p, image);
                if (FillSwatch* sample = m_typeSamples.value(int(t)))
                    sample->setSample(FillSample::ofImage(image));
            },
            [](const std::exception_ptr&) {});
    }
}

// A new type resets its options to the type's defaults and makes the second colour follow the main
// one again. The sample is cleared so showChoice draws it from the values until the texture
// arrives.
void FondsGeneriquesPanel::chooseType(GenericType type)
{
    m_type = type;
    m_choice.type = type;
    m_choice.options = genericDefaults(type);
    m_choice.second = lightenForSecondColour(m_choice.colour, secondColourLightening(type));
    m_secondFollows = true;
    m_previewSample = {};  // a texture of another type or colour is stale
    showChoice();
    loadPreviewTexture();
}

void FondsGeneriquesPanel::chooseColour(const std::string& colour)
{
    // Returning on an unchanged colour avoids rebuilding the preview and restarting a texture load
    // for each repeated picker callback.
    if (colour == m_choice.colour)
        return;
    m_choice.colour = colour;
    // While the second colour follows, it is derived again from the new colour with the type's
    // lightening amount.
    if (m_secondFollows)
        m_choice.second = lightenForSecondColour(colour, secondColourLightening(m_choice.type));
    m_previewSample = {};
    showChoice();
    loadPreviewTexture();
}

void FondsGeneriquesPanel::chooseSecondColour(const std::string& colour)
{
    m_secondFollows = false;
    m_choice.second = colour;
    showChoice();
}

void FondsGeneriquesPanel::setHalo(bool halo)
{
    m_choice.options.halo = halo;
    showChoice();
}

// Texture types and values genericValue cannot build both fall back to the flat colour. Otherwise
// the fill kind defaults to "solid", and any kind not listed here also ends as flat colour.
FillSample FondsGeneriquesPanel::sampleOf(const GenericChoice& choice) const
{
    if (isTextureType(choice.type))
        return FillSample::ofColour(choice.colour);
    const std::optional<BackgroundValue> value = genericValue(choice, m_textures);
    if (!value)
        return FillSample::ofColour(choice.colour);
    const std::string fill = value->backgroundFill ? value->backgroundFill->get<std::string>() : "solid";
    if (fill == "gradient")
        return FillSample::ofGradient(*value->backgroundGradient);
    if (fill == "fond")
        return FillSample::ofFond(*value->backgroundFond);
    if (fill == "presque-plat")
        return FillSample::ofFond(Json{{"type", "presque-plat"}, {"couleur", choice.colour}});
    return FillSample::ofColour(choice.colour);
}

void FondsGeneriquesPanel::loadPreviewTexture()
{
    // The counter is bumped before the early returns, so leaving a texture type also voids any
    // answer still on its way.
    const quint64 request = ++m_previewRequest;
    if (!m_type || !isTextureType(*m_type) || !m_loader)
        return;
    const std::optional<std::string>& path = *m_type == GenericType::Aquarelle ? m_textures.aquarelle : m_textures.lin;
    if (!path)
        return;
    const GenericType type = *m_type;
    const std::string colour = m_choice.colour;
    whenSettled(
        m_loader(QString::fromStdString(*path), QString::fromStdString(colour), PREVIEW_TEXTURE_WIDTH), this,
        "aperçu de texture",
        [this, request, type, colour](const QImage& image) {
            // Only the answer to the latest request, while it still fits.
            if (request != m_previewRequest || m_type != type || m_choice.colour != colour || image.isNull())
                return;
            // Replacing the sample here is enough; showChoice keeps an Image sample for a texture
            // type until type or colour change.
            m_previewSample = FillSample::ofImage(image);
            m_preview->update();
        },
        [](const std::exception_ptr&) {});
}

void FondsGeneriquesPanel::showChoice()
{
    // Checks only the button of the current type; with no type, every type button is unchecked.
    for (auto it = m_typeButtons.begin(); it != m_typeButtons.end(); ++it)
        it.value()->setChecked(m_type && int(*m_type) == it.key());
    m_controls->setVisible(m_type.has_value());
    m_place->setEnabled(m_type.has_value());
    if (!m_type) {
        m_previewSample = FillSample::ofColour(m_choice.colour);
        m_preview->update();
        return;
    }
    const GenericType t = *m_type;
    m_controlsTitle->setText(I18n::t(QLatin1String(genericLabelKey(t))) + QStringLiteral(" — ")
        + I18n::t(QStringLiteral("background.colorLabel")));
    // Pairs each spot with SUGGESTED_COLOURS by index; a free colour matching none leaves every
    // spot unchecked.
    for (int i = 0; i < m_suggestions.size(); ++i)
        m_suggestions[i]->setChecked(sameColour(SUGGESTED_COLOURS[i], m_choice.colour));
    m_free->setCouleur(m_choice.colour);
    m_second->setCouleur(m_choice.second);
    // Which rows show depends on the type: second colour for gradient, stripes and checks; halo
    // for plain; intensity for aura; density for stripes and checks; angle for stripes and
    // gradient.
    m_secondRow->setVisible(t == GenericType::Degrade || t == GenericType::Rayures || t == GenericType::Carreaux);
    m_halo->setVisible(t == GenericType::Uni);
    {
        // Setting a control's value here would otherwise fire its handler, which writes m_choice
        // and calls showChoice again.
        const QSignalBlocker block(m_halo);
        m_halo->setChecked(m_choice.options.halo);
    }
    m_intensityRow->setVisible(t == GenericType::Aura);
    {
        const QSignalBlocker block(m_intensity);
        m_intensity->setValue(int(std::lround(m_choice.options.intensite * 100)));
    }
    m_densityRow->setVisible(t == GenericType::Rayures || t == GenericType::Carreaux);
    {
        const QSignalBlocker block(m_density);
        m_density->setValue(m_choice.options.nb);
    }
    m_angleRow->setVisible(t == GenericType::Rayures || t == GenericType::Degrade);
    for (int i = 0; i < m_angles.size(); ++i)
        m_angles[i]->setChecked(FOND_ANGLES[i].angle == m_choice.options.angle);

    // A texture keeps its loaded picture while type and colour stay; anything
    // else is drawn from the values.
    if (!isTextureType(t) || m_previewSample.kind != FillSample::Kind::Image)
        m_previewSample = sampleOf(m_choice);
    // The preview repaints on every call, even when the sample did not change.
    m_preview->update();
}

void FondsGeneriquesPanel::place()
{
    // Does nothing with no type, with a choice genericValue cannot turn into a value, or with no
    // callback set.
    if (!m_type)
        return;
    const std::optional<BackgroundValue> value = genericValue(m_choice, m_textures);
    if (!value || !m_onApply)
        return;
    // The label joins the section title and the type name; trimming drops the joining space when a
    // translation is empty.
    const QString label = (I18n::t(QStringLiteral("background.title")) + QLatin1Char(' ')
        + I18n::t(QLatin1String(genericLabelKey(*m_type)))).trimmed();
    m_onApply(*value, label);
}

} // namespace vellumo

#include "moc_FondsGeneriquesPanel.cpp"

/*
 * Builds the text section: a font zone, size and letter spacing, three colour swatches with remove
 * buttons, six style toggles and two alignment selects, each committing its own keys to the
 * element. show() fills every control from the record with signals blocked. It rebuilds the font
 * list through fillFonts only when the leading family or the imported families have changed. The
 * style toggles read the element at click time and write the opposite value. A wheel turned over
 * the font zone is caught by eventFilter, which either steps the font wheel or scrolls the nearest
 * scroll area.
 */
#include "editor/panels/TextSection.h"

#include "controls/PastilleCouleur.h"
#include "editor/launchers/PanelServices.h"
#include "editor/panels/ElementRules.h"
#include "editor/panels/FontWheel.h"
#include "editor/panels/NumberField.h"
#include "editor/panels/PanelWidgets.h"
#include "fonts/BuiltinFonts.h"
#include "kit/I18n.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QToolButton>
#include <QWheelEvent>

namespace vellumo {

namespace {

// Builds the QString from a pointer and a length, so the view need not end with a null.
QString qs(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Copies the base font with only the family replaced, so list items and the preview keep the
// combo's size.
QFont faceFont(const QString& family, const QFont& base)
{
    QFont f = base;
    f.setFamilies({family});
    return f;
}

// Appends a bold row that cannot be selected or enabled, used as a category title. QComboBox's
// default model is a QStandardItemModel, so the flags apply unless another model has been set.
void textSectionAddHeader(QComboBox* combo, const QString& label)
{
    combo->addItem(label);
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model())) {
        QStandardItem* item = model->item(combo->count() - 1);
        item->setFlags(Qt::NoItemFlags);
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
}

// A missing value, an empty string and "transparent" all mean no colour.
bool isTransparent(const std::optional<std::string>& colour)
{
    return !colour || colour->empty() || *colour == "transparent";
}

} // namespace

TextSection::TextSection(TemplateModel& document, const Element& element, PipetteModel* pipette, FontWheel& wheel,
    ImportedFontFamilies* imported, std::function<void()> openFontsDialog, QWidget* parent)
    : PropertySection(document, element.id(), parent)
    , m_wheel(wheel)
    , m_imported(imported)
{
    setObjectName(QStringLiteral("TextSection"));

    // The font zone: select, fonts button and preview line; the wheel over
    // any of it goes to the font wheel.
    m_fontZone = new QWidget(this);
    m_fontZone->setObjectName(QStringLiteral("fontZone"));
    auto* zone = new QVBoxLayout(m_fontZone);
    zone->setContentsMargins(0, 0, 0, 0);
    auto* fontLine = new QHBoxLayout;
    m_font = new QComboBox(m_fontZone);
    m_font->setObjectName(QStringLiteral("fontFamily"));
    m_font->setFocusPolicy(Qt::StrongFocus);
    I18n::bindAccessibleName(m_font, Tr("text.fontAriaLabel"));
    m_fontsButton = glyphButton(QStringLiteral("Aa"), Tr("reglages.outils.polices"), false, m_fontZone);
    m_fontsButton->setObjectName(QStringLiteral("openFonts"));
    // The button is disabled when no dialog callback was given, and the click checks again before
    // calling it.
    m_fontsButton->setEnabled(bool(openFontsDialog));
    connect(m_fontsButton, &QToolButton::clicked, this, [openFontsDialog] {
        if (openFontsDialog)
            openFontsDialog();
    });
    fontLine->addWidget(m_font, 1);
    fontLine->addWidget(m_fontsButton);
    zone->addLayout(fontLine);
    m_preview = new QLabel(m_fontZone);
    m_preview->setObjectName(QStringLiteral("fontPreview"));
    I18n::bindText(m_preview, Tr("text.fontPreview"));
    zone->addWidget(m_preview);
    body()->addWidget(m_fontZone);
    for (QWidget* w : {m_fontZone, static_cast<QWidget*>(m_font), static_cast<QWidget*>(m_fontsButton), static_cast<QWidget*>(m_preview)})
        w->installEventFilter(this);
    connect(m_font, &QComboBox::activated, this, [this] {
        const QString family = m_font->currentData().toString();
        // Header rows carry no data, so an empty family is never written.
        if (!family.isEmpty())
            commit(Patch().set("fontFamily", family.toStdString()));
    });
    if (m_imported)
        connect(m_imported, &ImportedFontFamilies::familiesChanged, this, [this] {
            if (const Element* e = this->element())
                show(*e);
        });

    // Size and spacing.
    m_size = numberField("fontSize", SIZE_RULE, false, 8, 999);
    // Spacing steps between -20 and 100, and the size above steps between 8 and 999.
    m_spacing = numberField("letterSpacing", ANY_NUMBER_RULE, false, -20, 100);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(labelled(Tr("text.sizeLabel"), m_size, QStringLiteral("px")));
    sizes->addWidget(labelled(Tr("text.spacingLabel"), m_spacing, QStringLiteral("px")));
    body()->addLayout(sizes);

    // Colours.
    body()->addWidget(fieldLabel(Tr("text.colorsLabel"), this));
    auto* colours = new QGridLayout;
    auto swatch = [&](const char* name, Tr label, Tr title, int column) {
        auto* s = new PastilleCouleur(pipette, this);
        s->setObjectName(QString::fromLatin1(name));
        s->setLibelle(title);
        s->setTitle(title);
        // Swatches sit on columns 0, 2 and 4 with their captions below. That leaves columns 3 and
        // 5 for the remove buttons and column 6 to stretch.
        colours->addWidget(s, 0, column * 2, Qt::AlignHCenter);
        auto* caption = fieldLabel(std::move(label), this);
        caption->setAlignment(Qt::AlignHCenter);
        colours->addWidget(caption, 1, column * 2);
        return s;
    };
    m_color = swatch("color", Tr("text.textColorSwatch"), Tr("text.textColorTitle"), 0);
    m_bg = swatch("backgroundColor", Tr("text.bgColorSwatch"), Tr("text.bgColorTitle"), 1);
    m_stroke = swatch("strokeColor", Tr("text.strokeColorSwatch"), Tr("text.strokeColorTitle"), 2);
    // A background given to a text starts as a white plate behind it.
    m_bg->setCouleurOuverture("#ffffff");
    m_removeBg = glyphButton(QStringLiteral("✕"), Tr("text.removeBgTitle"), false, this);
    m_removeBg->setObjectName(QStringLiteral("removeBackground"));
    m_removeStroke = glyphButton(QStringLiteral("✕"), Tr("text.removeStrokeTitle"), false, this);
    m_removeStroke->setObjectName(QStringLiteral("removeStroke"));
    colours->addWidget(m_removeBg, 0, 3);
    colours->addWidget(m_removeStroke, 0, 5);
    colours->setColumnStretch(6, 1);
    body()->addLayout(colours);
    m_color->setOnChange([this](const std::string& c) { commit(Patch().set("color", c)); });
    m_bg->setOnChange([this](const std::string& c) { commit(Patch().set("backgroundColor", c)); });
    // Removing the background writes "transparent" instead of unsetting the key; show() treats
    // both the same.
    connect(m_removeBg, &QToolButton::clicked, this, [this] { commit(Patch().set("backgroundColor", "transparent")); });
    m_stroke->setOnChange([this](const std::string& c) {
        const Element* e = this->element();
        const double width = e ? e->numberOr("strokeWidth", 0) : 0;
        // An existing outline keeps its width, otherwise it starts at 1: width 0 with a new colour
        // becomes width 1, and width 3 stays 3.
        commit(Patch().set("strokeColor", c).set("strokeWidth", width > 0 ? jsonNumberValue(width) : Json(1)));
    });
    // Removing the stroke drops the colour key and sets the width to 0, which show() reads as no
    // outline.
    connect(m_removeStroke, &QToolButton::clicked, this, [this] { commit(Patch().unset("strokeColor").set("strokeWidth", 0)); });

    // Style.
    body()->addWidget(fieldLabel(Tr("text.styleLabel"), this));
    auto* styles = new QHBoxLayout;
    struct StyleEntry
    {
        QString glyph;
        Tr toolTip;
    };
    const std::array<StyleEntry, 6> entries = {{
        {QStringLiteral("B"), Tr("text.bold")},
        {QStringLiteral("I"), Tr("text.italic")},
        {QStringLiteral("U"), Tr("text.underline")},
        {QStringLiteral("S"), Tr("text.strikethrough")},
        {QStringLiteral("X²"), Tr("text.superscript")},
        {QStringLiteral("1ˢᵗ"), Tr("text.ordinalSuperscriptTitle")},
    }};
    for (size_t i = 0; i < entries.size(); ++i) {
        m_styles[i] = glyphButton(entries[i].glyph, entries[i].toolTip, true, this);
        styles->addWidget(m_styles[i]);
    }
    styles->addStretch(1);
    body()->addLayout(styles);
    // Each of the first four glyphs is drawn in the style it toggles.
    QFont bold = m_styles[0]->font();
    bold.setBold(true);
    m_styles[0]->setFont(bold);
    QFont italic = m_styles[1]->font();
    italic.setItalic(true);
    m_styles[1]->setFont(italic);
    QFont underline = m_styles[2]->font();
    underline.setUnderline(true);
    m_styles[2]->setFont(underline);
    QFont strike = m_styles[3]->font();
    strike.setStrikeOut(true);
    m_styles[3]->setFont(strike);
    connect(m_styles[0], &QToolButton::clicked, this, [this] {
        const Element* e = this->element();
        // The new value comes from the record, not the button: "bold" becomes "normal", and
        // anything else, a missing element included, becomes "bold".
        commit(Patch().set("fontWeight", e && e->stringOr("fontWeight", "normal") == "bold" ? "normal" : "bold"));
    });
    connect(m_styles[1], &QToolButton::clicked, this, [this] {
        const Element* e = this->element();
        commit(Patch().set("fontStyle", e && e->stringOr("fontStyle", "normal") == "italic" ? "normal" : "italic"));
    });
    // Underline and strike-through share one value; toggledDecoration is given the current value
    // and the decoration clicked.
    for (size_t i : {2u, 3u}) {
        const std::string decoration = i == 2 ? "underline" : "line-through";
        connect(m_styles[i], &QToolButton::clicked, this, [this, decoration] {
            const Element* e = this->element();
            commit(Patch().set("textDecoration", toggledDecoration(e ? e->stringOr("textDecoration", "none") : "none", decoration)));
        });
    }
    connect(m_styles[4], &QToolButton::clicked, this, [this] {
        const Element* e = this->element();
        // Flips the stored flag; when no element is found, the flag is set to true.
        commit(Patch().set("superscript", !(e && e->isTrue("superscript"))));
    });
    connect(m_styles[5], &QToolButton::clicked, this, [this] {
        const Element* e = this->element();
        commit(Patch().set("superscriptOrdinals", !(e && e->isTrue("superscriptOrdinals"))));
    });

    // Alignment.
    m_alignH = select({{"left", Tr("text.alignLeft")}, {"center", Tr("text.alignCenter")}, {"right", Tr("text.alignRight")}}, this);
    m_alignV = select({{"top", Tr("text.alignTop")}, {"middle", Tr("text.alignMiddle")}, {"bottom", Tr("text.alignBottom")}}, this);
    m_alignH->setObjectName(QStringLiteral("textAlign"));
    m_alignV->setObjectName(QStringLiteral("verticalAlign"));
    connect(m_alignH, &QComboBox::activated, this, [this] { commit(Patch().set("textAlign", selectedValue(m_alignH))); });
    connect(m_alignV, &QComboBox::activated, this, [this] { commit(Patch().set("verticalAlign", selectedValue(m_alignV))); });
    auto* aligns = new QHBoxLayout;
    aligns->addWidget(labelled(Tr("text.alignHLabel"), m_alignH));
    aligns->addWidget(labelled(Tr("text.alignVLabel"), m_alignV));
    body()->addLayout(aligns);

    show(element);
}

QStringList TextSection::importedFamilies() const
{
    return m_imported ? m_imported->families() : QStringList();
}

void TextSection::fillFonts(const QString& current)
{
    const QStringList imported = importedFamilies();
    const QStringList all = fontWheelFamilies(imported);
    // A family outside the list stays visible: it leads the list.
    const QString leading = all.contains(current) ? QString() : current;
    // The combo is rebuilt only when the leading family or the imported families differ from the
    // last fill; the count check forces the first fill.
    if (leading == m_filledFor && imported == m_filledImported && m_font->count() > 0)
        return;
    // Blocked so clearing and refilling emit no selection signals.
    const QSignalBlocker block(m_font);
    m_font->clear();
    const QFont base = m_font->font();
    if (!leading.isEmpty()) {
        m_font->addItem(leading, leading);
        // The FontRole makes the drop-down draw each name in its own face.
        m_font->setItemData(0, faceFont(leading, base), Qt::FontRole);
    }
    for (const FontCategoryGroup& group : FONTS_BY_CATEGORY) {
        textSectionAddHeader(m_font, qs(fontCategoryLabel(group.category)));
        for (const BuiltinFont& face : group.fonts) {
            m_font->addItem(qs(face.name), qs(face.family));
            m_font->setItemData(m_font->count() - 1, faceFont(qs(face.family), base), Qt::FontRole);
        }
    }
    if (!imported.isEmpty()) {
        textSectionAddHeader(m_font, I18n::t("categoryLabels.imported"));
        for (const QString& family : imported) {
            m_font->addItem(family, family);
            m_font->setItemData(m_font->count() - 1, faceFont(family, base), Qt::FontRole);
        }
    }
    // Remembered for the check at the top.
    m_filledFor = leading;
    m_filledImported = imported;
}

void TextSection::show(const Element& e)
{
    const QString family = QString::fromStdString(e.stringOr("fontFamily", DEFAULT_FONT_FAMILY));
    fillFonts(family);
    {
        const QSignalBlocker block(m_font);
        // Items carry the family as data, so the lookup finds the family whatever name the item
        // shows.
        m_font->setCurrentIndex(m_font->findData(family));
    }
    m_preview->setFont(faceFont(family, font()));

    // Records without these keys show a size of 48 and no spacing.
    m_size->showValue(e.numberOr("fontSize", 48));
    m_spacing->showValue(e.numberOr("letterSpacing", 0));

    m_color->setCouleur(e.stringOr("color", "#000000"));
    const auto bg = e.string("backgroundColor");
    m_bg->setCouleur(isTransparent(bg) ? std::string("transparent") : *bg);
    // A remove button shows only when there is something to remove.
    m_removeBg->setVisible(!isTransparent(bg));
    const bool outline = e.numberOr("strokeWidth", 0) > 0;
    // The stroke swatch follows the width, not the colour: a colour with width 0 shows as
    // transparent.
    m_stroke->setCouleur(outline ? e.stringOr("strokeColor", "#000000") : std::string("transparent"));
    m_removeStroke->setVisible(outline);

    const std::string decoration = e.stringOr("textDecoration", "none");
    const std::array<bool, 6> active = {
        e.stringOr("fontWeight", "normal") == "bold",
        e.stringOr("fontStyle", "normal") == "italic",
        hasDecoration(decoration, "underline"),
        hasDecoration(decoration, "line-through"),
        e.isTrue("superscript"),
        e.isTrue("superscriptOrdinals"),
    };
    // Setting the check states here emits nothing, so no style is written back.
    for (size_t i = 0; i < m_styles.size(); ++i) {
        const QSignalBlocker block(m_styles[i]);
        m_styles[i]->setChecked(active[i]);
    }
    // These blockers last until the function ends, so they cover both selections.
    const QSignalBlocker a(m_alignH);
    const QSignalBlocker b(m_alignV);
    selectValue(m_alignH, e.stringOr("textAlign", "center"));
    selectValue(m_alignV, e.stringOr("verticalAlign", "middle"));
}

bool TextSection::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return PropertySection::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int delta = wheel->angleDelta().y();
    // A purely horizontal scroll has no vertical delta and is swallowed.
    if (delta == 0)
        return true;
    // The delta's sign is inverted before it reaches the font wheel; when the wheel steps, the
    // event ends here.
    if (m_wheel.step(-delta, fontWheelFamilies(importedFamilies())))
        return true;
    // The family is not in the list: the page scrolls as it would anywhere.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        // Only the nearest scroll area gets the event, sent to its viewport, where scrolling is
        // handled.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            QApplication::sendEvent(area->viewport(), event);
            break;
        }
    }
    // Wheel events never reach the combo itself, so turning the wheel cannot change the font
    // through it.
    return true;
}

} // namespace vellumo

#include "moc_TextSection.cpp"

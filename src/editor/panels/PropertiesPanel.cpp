/*
 * Builds the scrollable properties panel: a title, a message, a multi-selection hint, a type row
 * holding the zone colour swatch and the emoji button, and a closing stretch. refresh runs on
 * template changes, selection changes and language changes. It counts the selected ids still in
 * the template, picks the element, sets Showing, and then hides all sections or shows those of the
 * element's kind. The sections for each kind are built once by buildSections, cached in m_built,
 * inserted before the stretch and retargeted on later use. The emoji picker opens under its button
 * and closes on a second click, a click outside the type row, or when the selection no longer
 * allows it.
 */
#include "editor/panels/PropertiesPanel.h"

#include "controls/EmojiPicker.h"
#include "controls/PastilleCouleur.h"
#include "document/LayerModel.h"
#include "editor/panels/BorderSection.h"
#include "editor/panels/CornerRadiusSection.h"
#include "editor/panels/FontWheel.h"
#include "editor/panels/ImageSection.h"
#include "editor/panels/EmojiSection.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/panels/PositionSection.h"
#include "editor/panels/PreviewPhotoSection.h"
#include "editor/panels/ShadowSection.h"
#include "editor/panels/ShapeSection.h"
#include "editor/panels/TextSection.h"
#include "editor/state/SelectionModel.h"
#include "editor/state/TemplateModel.h"
#include "kit/ClickOutside.h"
#include "kit/I18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <unordered_set>

namespace vellumo {

namespace {

// Returns the translation key for a type, or an empty string for a value outside the listed cases.
QString typeKey(ElementType type)
{
    switch (type) {
    case ElementType::PhotoZone: return QStringLiteral("properties.typePhotoZone");
    case ElementType::Image: return QStringLiteral("properties.typeImage");
    case ElementType::Text: return QStringLiteral("properties.typeText");
    case ElementType::Shape: return QStringLiteral("properties.typeShape");
    case ElementType::Emoji: return QStringLiteral("properties.typeEmoji");
    }
    return QString();
}

} // namespace

PropertiesPanel::PropertiesPanel(TemplateModel& document, SelectionModel& selection, PanelServices services, QWidget* parent)
    : QWidget(parent)
    , m_document(document)
    , m_selection(selection)
    , m_services(std::move(services))
    , m_fontWheel(new FontWheel(document, this))
{
    setObjectName(QStringLiteral("PropertiesPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With the horizontal scroll bar off, the resizable content keeps the panel's width and its
    // labels wrap instead of scrolling.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    // The content widget is created without a parent; setWidget below makes the scroll area its
    // owner.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("propertiesContent"));
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(12, 12, 12, 12);
    m_layout->setSpacing(8);
    m_scroll->setWidget(m_content);

    m_layout->addWidget(sectionTitle(Tr("panels.properties"), m_content));
    m_message = new QLabel(m_content);
    m_message->setObjectName(QStringLiteral("propertiesMessage"));
    m_message->setWordWrap(true);
    m_message->setProperty("class", QStringLiteral("panel-message"));
    m_layout->addWidget(m_message);
    m_hint = new QLabel(m_content);
    m_hint->setObjectName(QStringLiteral("propertiesHint"));
    m_hint->setWordWrap(true);
    m_hint->setProperty("class", QStringLiteral("panel-hint"));
    I18n::bindText(m_hint, Tr("panels.multiSelectionHint"));
    m_layout->addWidget(m_hint);

    m_typeRow = new QWidget(m_content);
    m_typeRow->setObjectName(QStringLiteral("propertiesTypeRow"));
    auto* type = new QHBoxLayout(m_typeRow);
    type->setContentsMargins(0, 0, 0, 0);
    type->addWidget(fieldLabel(Tr("properties.type"), m_typeRow));
    m_typeName = new QLabel(m_typeRow);
    m_typeName->setObjectName(QStringLiteral("propertiesTypeName"));
    m_typeName->setProperty("class", QStringLiteral("panel-type-name"));
    type->addWidget(m_typeName);
    type->addStretch(1);
    // Writes backgroundColor to the primary selected element. It is shown only for an editable
    // photo zone.
    m_zoneColour = new PastilleCouleur(m_services.pipette, m_typeRow);
    m_zoneColour->setObjectName(QStringLiteral("photoZoneColor"));
    m_zoneColour->setLibelle(Tr("pipette.targets.photoZone"));
    m_zoneColour->setTitle(Tr("properties.photoZoneColorTitle"));
    m_zoneColour->setOnChange([this](const std::string& c) {
        if (const auto id = m_selection.selectedElementId())
            m_document.updateElement(*id, Patch().set("backgroundColor", c));
    });
    type->addWidget(m_zoneColour);
    m_emojiButton = new QToolButton(m_typeRow);
    m_emojiButton->setObjectName(QStringLiteral("propertiesEmoji"));
    m_emojiButton->setProperty("class", QStringLiteral("panel-emoji-button"));
    QFont emojiFont = m_emojiButton->font();
    // Noto Color Emoji is tried first, with the button's own family as fallback.
    emojiFont.setFamilies({QStringLiteral("Noto Color Emoji"), emojiFont.family()});
    emojiFont.setPixelSize(20);
    m_emojiButton->setFont(emojiFont);
    I18n::bindToolTip(m_emojiButton, Tr("properties.editEmojiTitle"));
    connect(m_emojiButton, &QToolButton::clicked, this, &PropertiesPanel::toggleEmojiPicker);
    type->addWidget(m_emojiButton);
    m_layout->addWidget(m_typeRow);
    // Clicks outside the type row close the picker. The watcher is active only while a picker is
    // open.
    m_emojiOutside = new ClickOutside(m_typeRow, [this] { closeEmojiPicker(); });

    // Must stay the last layout item, because showSectionsFor inserts sections at count() - 1.
    m_layout->addStretch(1);

    connect(&document, &TemplateModel::templateChanged, this, &PropertiesPanel::refresh);
    connect(&selection, &SelectionModel::selectionChanged, this, &PropertiesPanel::refresh);
    // A language change refreshes the panel so the message and type texts are translated again.
    I18n::bind(this, [this] { refresh(); });
}

PropertiesPanel::~PropertiesPanel()
{
    // The watcher is switched off before the picker is deleted, so no close callback runs during
    // teardown.
    m_emojiOutside->setActive(false);
    delete m_emojiPicker.data();
    // The running font series is committed before the sections go.
    m_fontWheel->commitPending();
}

void PropertiesPanel::refresh()
{
    const Template& doc = m_document.currentTemplate();
    // The layout's ids gathered once: select all on a crowded layout asked
    // the whole layout for each of its thousands of elements.
    std::unordered_set<std::string> present;
    present.reserve(doc.elements.size());
    for (const Element& e : doc.elements)
        present.insert(e.id());
    int named = 0;
    // Only ids still in the template count. With {a, b} selected and b removed by an undo, named
    // is 1.
    for (const std::string& id : m_selection.selectedElementIds())
        named += present.count(id) ? 1 : 0;
    const auto primary = m_selection.selectedElementId();
    // An element is resolved only when exactly one selected id exists in the template.
    const Element* element = named == 1 && primary ? doc.findElement(*primary) : nullptr;
    if (named == 1 && !element) {
        // The first id names nothing (an undo removed it): show the one that remains.
        for (const std::string& id : m_selection.selectedElementIds())
            if ((element = doc.findElement(id)))
                break;
    }

    // The font wheel's session follows the shown element; with no element it gets an empty key.
    m_fontWheel->setSessionKey(element ? element->id() : std::string());

    if (named > 1) {
        m_showing = Showing::Several;
        m_message->setText(I18n::t("panels.multiSelection", {{QStringLiteral("count"), named}}));
    } else if (!element) {
        m_showing = Showing::Nothing;
        m_message->setText(I18n::t("panels.noSelection"));
    } else {
        const bool editable = isElementEditable(*element, doc.folderList());
        m_showing = editable ? Showing::Element : Showing::Locked;
        m_message->setText(editable ? QString() : I18n::t("properties.lockedNotice"));
    }
    m_message->setVisible(m_showing != Showing::Element);
    m_hint->setVisible(m_showing == Showing::Several);
    // The type row also shows for a locked element, but its swatch and emoji button stay hidden
    // because they need editable.
    m_typeRow->setVisible(element && named == 1);

    const bool editable = m_showing == Showing::Element;
    // The built markers are cleared, so the next single selection rebuilds or retargets even if it
    // is the same element.
    if (!element || named != 1) {
        closeEmojiPicker();
        showSectionsFor(nullptr);
        m_builtFor.clear();
        m_builtKind.reset();
        return;
    }
    // A missing type counts as Shape only for the visibility checks below. The type name stays
    // blank, and showSectionsFor shows nothing for it.
    const ElementType kind = element->type().value_or(ElementType::Shape);
    m_typeName->setText(element->type() ? I18n::t(typeKey(kind)) : QString());
    m_zoneColour->setVisible(editable && kind == ElementType::PhotoZone);
    // When the zone has no backgroundColor, the swatch shows this default.
    m_zoneColour->setCouleur(element->stringOr("backgroundColor", "#ff6b6b"));
    m_emojiButton->setVisible(editable && kind == ElementType::Emoji);
    m_emojiButton->setText(QString::fromStdString(element->stringOr("emoji", "")));
    if (!(editable && kind == ElementType::Emoji))
        closeEmojiPicker();

    // Sections are swapped only when the element, its type or its editability changes; a locked
    // element hides them all. Otherwise show refreshes them in place, so a field being edited is
    // kept.
    if (element->id() != m_builtFor || element->type() != m_builtKind || editable != m_builtEditable) {
        showSectionsFor(editable ? element : nullptr);
        m_builtFor = element->id();
        m_builtKind = element->type();
        m_builtEditable = editable;
        return;
    }
    for (PropertySection* s : m_sections)
        s->show(*element);
}

void PropertiesPanel::showSectionsFor(const Element* element)
{
    // Every section shown so far is hidden. They stay cached in m_built and are not deleted.
    for (PropertySection* s : m_sections)
        s->hide();
    m_sections.clear();
    if (!element || !element->type())
        return;
    auto built = m_built.find(*element->type());
    // The first element of a kind builds its sections. Starting with title, message, hint, type
    // row and stretch (count 5), photo zone sections go in at 4 to 8; the stretch moves to 9, so a
    // later kind goes in at 9.
    if (built == m_built.end()) {
        built = m_built.emplace(*element->type(), buildSections(*element)).first;
        // Before the closing stretch.
        int at = m_layout->count() - 1;
        for (PropertySection* s : built->second)
            m_layout->insertWidget(at++, s);
    } else {
        // A cached kind is pointed at the new element instead of being rebuilt.
        for (PropertySection* s : built->second)
            s->retarget(*element);
    }
    m_sections = built->second;
    for (PropertySection* s : m_sections)
        s->setVisible(true);
}

std::vector<PropertySection*> PropertiesPanel::buildSections(const Element& e)
{
    // Each section is parented to m_content, so the panel's widget tree owns it. PositionSection
    // comes first for every kind.
    TemplateModel& doc = m_document;
    PipetteModel* pipette = m_services.pipette;
    switch (*e.type()) {
    case ElementType::PhotoZone:
        return {new PositionSection(doc, e, m_content), new CornerRadiusSection(doc, e, m_content),
            new BorderSection(doc, e, pipette, m_content), new ShadowSection(doc, e, pipette, m_content),
            new PreviewPhotoSection(doc, e, m_services.previewPhotos, m_services.dialogs, m_content)};
    case ElementType::Image:
        return {new PositionSection(doc, e, m_content),
            new ImageSection(doc, e, pipette, m_services.imageLibrary, m_content), new ShadowSection(doc, e, pipette, m_content)};
    case ElementType::Text:
        return {new PositionSection(doc, e, m_content),
            new TextSection(doc, e, pipette, *m_fontWheel, m_services.importedFonts, m_services.openFontsDialog, m_content),
            new BorderSection(doc, e, pipette, m_content), new ShadowSection(doc, e, pipette, m_content)};
    case ElementType::Shape:
        return {new PositionSection(doc, e, m_content), new ShapeSection(doc, e, pipette, m_content),
            new ShadowSection(doc, e, pipette, m_content)};
    case ElementType::Emoji:
        return {new PositionSection(doc, e, m_content), new EmojiSection(doc, e, m_content),
            new BorderSection(doc, e, pipette, m_content), new ShadowSection(doc, e, pipette, m_content)};
    }
    // Any type outside the listed cases gets no sections.
    return {};
}

void PropertiesPanel::toggleEmojiPicker()
{
    if (m_emojiPicker) {
        closeEmojiPicker();
        return;
    }
    EmojiPicker::Callbacks callbacks;
    callbacks.onSelect = [this](const std::string& emoji) {
        // The chosen emoji goes to the primary selected element, if there still is one.
        if (const auto id = m_selection.selectedElementId())
            m_document.updateElement(*id, Patch().set("emoji", emoji));
    };
    callbacks.onClose = [this] { closeEmojiPicker(); };
    // Held in a QPointer, so the pointer becomes null if the picker is deleted elsewhere.
    m_emojiPicker = EmojiPicker::openUnder(m_emojiButton, m_typeRow, std::move(callbacks));
    m_emojiPicker->setObjectName(QStringLiteral("propertiesEmojiPicker"));
    m_emojiOutside->setActive(true);
}

void PropertiesPanel::closeEmojiPicker()
{
    m_emojiOutside->setActive(false);
    if (m_emojiPicker) {
        m_emojiPicker->hide();
        // deleteLater is used so that a call coming from the picker's own onClose does not destroy
        // it while that callback is still running.
        m_emojiPicker->deleteLater();
        // Clearing the pointer makes the next toggle open a fresh picker.
        m_emojiPicker = nullptr;
    }
}

} // namespace vellumo

#include "moc_PropertiesPanel.cpp"

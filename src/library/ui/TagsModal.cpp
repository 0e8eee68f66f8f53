/*
 * Builds the tag dialog from three parts: a wrapping row of checkable chips for the vocabulary's
 * motif and occasion entries, a field and button for adding free tags, and a wrapping row of
 * removable free-tag chips. `m_tags` and `m_freeTags` start from the props and are edited in place
 * by the chips and the field. Save hands both lists to `onConfirm` and Cancel calls `onCancel`;
 * neither closes the dialog here. `rebuild` recreates every chip from these lists. It runs at
 * construction, when the vocabulary arrives, and after each free-tag change.
 */
#include "library/ui/TagsModal.h"

#include "kit/I18n.h"
#include "library/CatalogVocabulary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vellumo {

namespace {

// Chips that wrap onto as many lines as they need.
class ChipFlow : public QWidget
{
public:
    // Positions its chips by hand instead of through a layout, and reports a height that depends
    // on its width so the body layout can wrap it.
    explicit ChipFlow(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setChips(const QList<QWidget*>& chips)
    {
        // The old chips are deleted later from the event loop, so a chip whose click led here is
        // not destroyed inside its own signal.
        for (QWidget* w : m_chips)
            w->deleteLater();
        m_chips = chips;
        for (QWidget* w : m_chips) {
            // The new chips are reparented to this widget, which then owns them.
            w->setParent(this);
            w->show();
        }
        arrange();
    }
    bool hasHeightForWidth() const override { return true; }
    // Computes positions without moving anything, so the layout can ask for the height at any
    // width.
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return QSize(400, place(400, false)); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    void arrange()
    {
        // Before the first show the width can be 0, so 400 is used, the same width as `sizeHint`.
        const int h = place(width() > 0 ? width() : 400, true);
        // The minimum height is set to the wrapped height so the body gives room to every line.
        setMinimumHeight(h);
    }
    // Example with width 200, chips 80×30 and gaps of 6: the first chip sits at x 0 and the second
    // at 86 (86+80=166 ≤ 200). The third would end at 252, so it wraps to y 36. The result is
    // 36+30=66.
    int place(int width, bool move) const
    {
        int x = 0, y = 0, line = 0;
        for (QWidget* w : m_chips) {
            const QSize s = w->sizeHint();
            // The `x > 0` test keeps a chip wider than the whole width on a line of its own
            // instead of opening an empty line before it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (move)
                w->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            line = std::max(line, s.height());
        }
        return y + line;
    }
    QList<QWidget*> m_chips;
};

} // namespace

TagsModal::TagsModal(TagsModalProps props, QWidget* parent)
    : ModalFrame(
          [] {
              // One layer above `Z_MODAL`, so the dialog stacks over frames opened at that layer.
              auto o = Options::named(QStringLiteral("tags-modal"), layers::Z_MODAL + 1, 520);
              o.closeButton = Tr(QStringLiteral("imageLibrary.cancel"));
              return o;
          }(),
          parent)
    , m_props(std::move(props))
    , m_tags(m_props.initialTags)
    , m_freeTags(m_props.initialFreeTags)
{
    setTitle(Tr(QStringLiteral("imageLibrary.tagsTitle")));
    auto* proposedLabel = new QLabel(body());
    proposedLabel->setObjectName(QStringLiteral("tags-modal-section"));
    I18n::bindText(proposedLabel, Tr(QStringLiteral("imageLibrary.tagsClosedLabel")));
    m_proposed = new ChipFlow(body());
    m_proposed->setObjectName(QStringLiteral("tags-modal-proposed"));
    auto* freeLabel = new QLabel(body());
    freeLabel->setObjectName(QStringLiteral("tags-modal-section"));
    I18n::bindText(freeLabel, Tr(QStringLiteral("imageLibrary.tagsFreeLabel")));
    auto* row = new QHBoxLayout;
    m_field = new QLineEdit(body());
    m_field->setObjectName(QStringLiteral("tags-modal-field"));
    I18n::bindPlaceholder(m_field, Tr(QStringLiteral("imageLibrary.tagsFreePlaceholder")));
    auto* add = new QPushButton(body());
    add->setObjectName(QStringLiteral("tags-modal-add"));
    // The dialog's own button and chip looks: a button no rule names is
    // drawn bare, its text against its border.
    add->setProperty("variant", QStringLiteral("ghost"));
    add->setCursor(Qt::PointingHandCursor);
    I18n::bindText(add, Tr(QStringLiteral("imageLibrary.tagsAdd")));
    row->addWidget(m_field, 1);
    row->addWidget(add);
    m_free = new ChipFlow(body());
    m_free->setObjectName(QStringLiteral("tags-modal-free"));
    bodyLayout()->addWidget(proposedLabel);
    bodyLayout()->addWidget(m_proposed);
    bodyLayout()->addSpacing(8);
    bodyLayout()->addWidget(freeLabel);
    bodyLayout()->addLayout(row);
    bodyLayout()->addWidget(m_free);
    // The button and the Return key both add the field's text.
    connect(add, &QPushButton::clicked, this, [this] { addFreeTag(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { addFreeTag(); });
    addButton("tags-modal-cancel", Tr(QStringLiteral("imageLibrary.cancel")), ButtonVariant::Ghost,
        [this] { cancelRequested(); });
    // Save passes the lists as they stand; the caller closes the dialog.
    addButton("tags-modal-save", Tr(QStringLiteral("imageLibrary.save")), ButtonVariant::Accent, [this] {
        if (m_props.onConfirm)
            m_props.onConfirm(m_tags, m_freeTags);
    });
    setInitialFocus(m_field);
    rebuild();
}

TagsModal* TagsModal::open(QWidget* owner, TagsModalProps props)
{
    auto* modal = new TagsModal(std::move(props));
    modal->openOver(owner);
    return modal;
}

void TagsModal::setVocabulary(std::shared_ptr<const Vocabulary> vocabulary)
{
    m_vocabulary = std::move(vocabulary);
    // The proposed chips are rebuilt with their checks taken from `m_tags`, so choices made before
    // the vocabulary arrived are kept.
    rebuild();
}

void TagsModal::addFreeTag()
{
    // The text is trimmed and empty text ignored. A duplicate is not added again, but the field is
    // still cleared.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return;
    if (!m_freeTags.contains(text))
        m_freeTags << text;
    m_field->clear();
    rebuild();
}

void TagsModal::cancelRequested()
{
    if (m_props.onCancel)
        m_props.onCancel();
}

void TagsModal::rebuild()
{
    const QString language = I18n::currentLanguage();
    QList<QWidget*> proposed;
    // With no vocabulary yet, the proposed row is empty.
    if (m_vocabulary) {
        for (const VocabularyEntry& entry :
            m_vocabulary->vocabularyForAxes({QStringLiteral("motif"), QStringLiteral("occasion")})) {
            // The chip shows the label in the current language, while the key is what goes into
            // `m_tags`.
            auto* chip = new QPushButton(m_vocabulary->tagLabel(entry.cle, language));
            chip->setObjectName(QStringLiteral("tags-chip"));
            chip->setProperty("variant", QStringLiteral("chip"));
            chip->setCursor(Qt::PointingHandCursor);
            chip->setCheckable(true);
            // Keys in `m_tags` that are not in the vocabulary have no chip and stay in the list
            // untouched.
            chip->setChecked(m_tags.contains(entry.cle));
            chip->setProperty("tagKey", entry.cle);
            const QString key = entry.cle;
            // Toggling edits `m_tags` without a rebuild, and new keys are appended in the order
            // they are switched on.
            connect(chip, &QPushButton::clicked, this, [this, key](bool on) {
                if (on && !m_tags.contains(key))
                    m_tags << key;
                else if (!on)
                    m_tags.removeAll(key);
            });
            proposed << chip;
        }
    }
    static_cast<ChipFlow*>(m_proposed)->setChips(proposed);
    QList<QWidget*> free;
    for (const QString& tag : m_freeTags) {
        auto* chip = new QPushButton(tag + QStringLiteral("  ×"));
        chip->setObjectName(QStringLiteral("tags-free-chip"));
        chip->setProperty("variant", QStringLiteral("chip"));
        chip->setCursor(Qt::PointingHandCursor);
        // The visible text ends in "×" while the accessible name ends in "✕".
        chip->setAccessibleName(tag + QStringLiteral(" ✕"));
        connect(chip, &QPushButton::clicked, this, [this, tag] {
            m_freeTags.removeAll(tag);
            // Queued so the rebuild, which replaces this chip, runs after the click handler
            // returns.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        free << chip;
    }
    static_cast<ChipFlow*>(m_free)->setChips(free);
    // Both rows may have changed height, so the frame is laid out again.
    relayout();
}

} // namespace vellumo

#include "moc_TagsModal.cpp"

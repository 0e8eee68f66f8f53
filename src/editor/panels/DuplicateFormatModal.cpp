/*
 * Builds the duplicate dialog from a DuplicateFormatPlan. The dialog holds an optional
 * output-format combo, a card grid per bucket, a row of screen cards, and up to two batch buttons
 * in a flow layout. Cards and buttons only pass targets computed by the plan to the callbacks in
 * the props. Layout cards and the per-group batch read selectedFormat() when clicked, so the
 * combo's value at that moment decides the format. cancelRequested() forwards the close to
 * onClose.
 */
#include "editor/panels/DuplicateFormatModal.h"

#include "controls/TemplateThumbnailSvg.h"
#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "newproject/TemplateRegistry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

ModalFrame::Options frameOptions()
{
    auto o = ModalFrame::Options::named(QStringLiteral("dfm"), layers::Z_MODAL, DuplicateFormatModal::MAX_WIDTH);
    o.maxHeightRatio = 0.9;
    // With Escape and backdrop clicks turned off, the close button is the only way to cancel.
    o.escapeCancels = false;
    o.backdropCancels = false;
    o.closeButton = Tr(QStringLiteral("duplicateFormat.close"));
    return o;
}

QLabel* textLabel(Tr text, const char* name, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    // A click on a card's text passes through the label to the card button beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    I18n::bindText(label, std::move(text));
    return label;
}

QString qualityClass(LayoutMatch quality)
{
    // The quality's name becomes a suffix of the style class, as in "dfm-card--" followed by it.
    return QString::fromLatin1(toString(quality).data());
}

// A card is a button whose children only show; the button takes the clicks.
QPushButton* cardButton(const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // The cards of one row take the row's height, the tallest card's, and
    // so stand on one top edge; their contents stay at the top.
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(button);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    // A button does not size itself from its layout.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    return button;
}

} // namespace

DuplicateFormatModal::DuplicateFormatModal(DuplicateFormatProps props, QWidget* parent)
    : ModalFrame(frameOptions(), parent)
    , m_props(std::move(props))
{
    // Without entries in the props, the built-in catalogue is used.
    const std::vector<TemplateCatalogEntry>& entries = m_props.entries ? *m_props.entries : BUILTIN_TEMPLATES.all();
    m_plan = std::make_unique<DuplicateFormatPlan>(m_props.source, entries, m_props.matches);
    setTitle(Tr(QStringLiteral("duplicateFormat.title")));

    QVBoxLayout* body = bodyLayout();
    body->setSpacing(12);
    body->addWidget(textLabel(Tr(QStringLiteral("duplicateFormat.intro")), "dfm-intro", this, true));

    const auto& formats = m_plan->outputFormats();
    // With fewer than two output formats there is no combo; m_output stays null and
    // selectedFormat() returns the plan's default.
    if (formats.size() >= 2) {
        auto* row = new QHBoxLayout();
        row->addWidget(textLabel(Tr(QStringLiteral("duplicateFormat.outputFormat")), "dfm-output-label", this));
        m_output = new QComboBox(this);
        m_output->setObjectName(QStringLiteral("dfm-output"));
        for (const std::string& format : formats)
            m_output->addItem(QString(), QString::fromStdString(format));
        // Bound through I18n, so the item texts are rebuilt when the language changes. The default
        // format gets the "same" suffix.
        auto relabel = [this] {
            const auto& list = m_plan->outputFormats();
            for (int i = 0; i < m_output->count() && i < int(list.size()); ++i) {
                QString text = formatDisplayName(list[size_t(i)]);
                if (list[size_t(i)] == m_plan->defaultFormat())
                    text += QStringLiteral(" — ") + I18n::t(QStringLiteral("duplicateFormat.outputSame"));
                m_output->setItemText(i, text);
            }
        };
        I18n::bind(m_output, relabel);
        if (const auto& d = m_plan->defaultFormat())
            m_output->setCurrentIndex(int(std::find(formats.begin(), formats.end(), *d) - formats.begin()));
        row->addWidget(m_output);
        row->addStretch(1);
        body->addLayout(row);
    }

    for (const DuplicateBucket& bucket : m_plan->buckets()) {
        const QString name = QString::fromStdString(bucket.name);
        // The heading's translation key is built from the bucket name. The "bucket" property
        // carries that name for the style sheet.
        auto* heading = textLabel(Tr(QStringLiteral("duplicateFormat.bucket.") + name), "dfm-bucket-title", this);
        heading->setProperty("bucket", name);
        body->addWidget(heading);
        auto* grid = new QGridLayout();
        grid->setSpacing(8);
        for (size_t i = 0; i < bucket.cards.size(); ++i)
            grid->addWidget(buildCard(bucket.cards[i], this), int(i) / CARD_COLUMNS, int(i) % CARD_COLUMNS);
        for (int c = 0; c < CARD_COLUMNS; ++c)
            grid->setColumnStretch(c, 1);
        body->addLayout(grid);
    }

    body->addWidget(textLabel(Tr(QStringLiteral("duplicateFormat.bucket.screen")), "dfm-bucket-title", this));
    body->addWidget(textLabel(Tr(QStringLiteral("duplicateFormat.screenNote")), "dfm-screen-note", this, true));
    auto* screens = new QHBoxLayout();
    screens->setSpacing(8);
    // The screen section is always shown, with one card per entry of DUPLICATE_SCREENS.
    for (const DuplicateScreen& screen : DUPLICATE_SCREENS)
        screens->addWidget(buildScreenCard(screen, this));
    screens->addStretch(1);
    body->addLayout(screens);

    // The batch buttons wrap rather than widen the box: side by side, their
    // texts are wider than the dialog in some languages.
    auto* batchRow = new QWidget(this);
    batchRow->setObjectName(QStringLiteral("dfm-batches"));
    auto* batches = new FlowLayout(batchRow, 8);
    // The group batch is offered only when the plan found entries for it.
    if (!m_plan->groupBatch().empty()) {
        m_groupBatch = new QPushButton(batchRow);
        m_groupBatch->setObjectName(QStringLiteral("dfm-batch-group"));
        // The dialog's own button look (padding, border, height): no rule
        // names these buttons, and a button without one is drawn bare.
        m_groupBatch->setProperty("variant", QStringLiteral("ghost"));
        m_groupBatch->setCursor(Qt::PointingHandCursor);
        // "count" is the number of distinct references and "files" the number of entries. Three
        // references in two formats each give 3 and 6.
        I18n::bindText(m_groupBatch, Tr(QStringLiteral("duplicateFormat.batchGroup"),
            {{QStringLiteral("count"), m_plan->groupBatchReferenceCount()},
                {QStringLiteral("files"), int(m_plan->groupBatch().size())}}));
        connect(m_groupBatch, &QPushButton::clicked, this, [this] {
            if (m_props.onBatch)
                m_props.onBatch(m_plan->groupBatchTargets());
        });
        batches->addWidget(m_groupBatch);
    }
    auto screenLabel = [](const char* key) { return I18n::t(QString::fromLatin1(key)); };
    // Counted once without a format: perGroupBatch yields one target per group leader plus one per
    // screen whatever the format, so the size is fixed.
    const int perGroup = int(m_plan->perGroupBatch(std::nullopt, screenLabel).size());
    if (perGroup > 1) {
        m_perGroupBatch = new QPushButton(batchRow);
        m_perGroupBatch->setObjectName(QStringLiteral("dfm-batch-per-group"));
        m_perGroupBatch->setProperty("variant", QStringLiteral("ghost"));
        m_perGroupBatch->setCursor(Qt::PointingHandCursor);
        I18n::bindText(
            m_perGroupBatch, Tr(QStringLiteral("duplicateFormat.batchPerGroup"), {{QStringLiteral("count"), perGroup}}));
        connect(m_perGroupBatch, &QPushButton::clicked, this, [this, screenLabel] {
            if (m_props.onBatch)
                m_props.onBatch(m_plan->perGroupBatch(selectedFormat(), screenLabel));
        });
        batches->addWidget(m_perGroupBatch);
    }
    // A row with no buttons is deleted rather than left empty in the layout.
    if (batches->count() > 0)
        body->addWidget(batchRow);
    else
        delete batchRow;

    footerLayout()->addWidget(textLabel(Tr(QStringLiteral("duplicateFormat.legend")), "dfm-legend", this, true));
}

DuplicateFormatModal* DuplicateFormatModal::open(QWidget* owner, DuplicateFormatProps props)
{
    auto* modal = new DuplicateFormatModal(std::move(props));
    modal->openOver(owner);
    return modal;
}

std::optional<std::string> DuplicateFormatModal::selectedFormat() const
{
    // With no combo or no current item, the plan's default is used. Otherwise effectiveFormat
    // checks the stored format and falls back to the default if it is not listed.
    if (!m_output || m_output->currentIndex() < 0)
        return m_plan->defaultFormat();
    return m_plan->effectiveFormat(m_output->currentData().toString().toStdString());
}

QPushButton* DuplicateFormatModal::card(const std::string& reference) const
{
    // Searches children by object name; returns null for a reference without a card.
    return findChild<QPushButton*>(QStringLiteral("dfm-card-") + QString::fromStdString(reference));
}

QPushButton* DuplicateFormatModal::screenCard(int index) const
{
    // An index outside the built screen cards gives null.
    return index >= 0 && index < int(m_screenCards.size()) ? m_screenCards[size_t(index)] : nullptr;
}

void DuplicateFormatModal::cancelRequested()
{
    // Only the caller's onClose is run, and only if it is set.
    if (m_props.onClose)
        m_props.onClose();
}

QWidget* DuplicateFormatModal::buildCard(const DuplicateCard& card, QWidget* parent)
{
    const QString reference = QString::fromStdString(card.entry.reference);
    QPushButton* button = cardButton(QStringLiteral("dfm-card-") + reference, parent);
    button->setProperty("class", QStringLiteral("dfm-card dfm-card--") + qualityClass(card.quality));
    // cardButton installs a QVBoxLayout on every card, which this cast relies on.
    auto* column = static_cast<QVBoxLayout*>(button->layout());

    auto* schematic = new TemplateThumbnailSvg(card.entry, button);
    schematic->setMaxWidth(SCHEMATIC_SIZE);
    schematic->setMaxHeight(SCHEMATIC_SIZE);
    schematic->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(schematic, 0, Qt::AlignHCenter);

    auto* name = textLabel(Tr::plain(reference), "dfm-card-reference", button);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);
    const int photos = card.entry.photoCount;
    // The key is clamped to photos_1 … photos_4 while "count" keeps the real number: 0 photos uses
    // photos_1, and 7 uses photos_4 with 7 shown.
    auto* count = textLabel(Tr(QStringLiteral("duplicateFormat.photos_%1").arg(std::clamp(photos, 1, 4)),
                                {{QStringLiteral("count"), photos}}),
        "dfm-card-photos", button);
    count->setAlignment(Qt::AlignHCenter);
    column->addWidget(count);
    const QString qualityKey = qualityLabelKey(card.quality);
    auto* badge = textLabel(Tr(qualityKey), "dfm-badge", button);
    badge->setProperty("class", QStringLiteral("dfm-badge dfm-badge--") + qualityClass(card.quality));
    badge->setAlignment(Qt::AlignHCenter);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Computed, so the quality word follows a language change.
    I18n::bindToolTip(button, Tr::computed([reference, qualityKey] {
        return reference + QStringLiteral(" — ") + I18n::t(qualityKey);
    }));

    const std::string ref = card.entry.reference;
    // The entry is resolved at click time with the format then selected.
    connect(button, &QPushButton::clicked, this, [this, ref] {
        if (m_props.onChoose)
            m_props.onChoose(m_plan->layoutTarget(ref, selectedFormat()));
    });
    return button;
}

QWidget* DuplicateFormatModal::buildScreenCard(const DuplicateScreen& screen, QWidget* parent)
{
    QPushButton* button = cardButton(QStringLiteral("dfm-") + QString::fromLatin1(screen.formatId), parent);
    button->setProperty("class", QStringLiteral("dfm-card dfm-card--screen"));
    auto* column = static_cast<QVBoxLayout*>(button->layout());
    auto* shape = new QWidget(button);
    shape->setObjectName(QStringLiteral("dfm-screen-shape"));
    shape->setAttribute(Qt::WA_StyledBackground);
    shape->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The longer side is scaled to 72 px. For 1920 × 1080 the scale is 0.0375, which gives 72 ×
    // 41: 40.5 + 0.5 truncates to 41.
    const double scale = 72.0 / std::max(screen.width, screen.height);
    shape->setFixedSize(int(screen.width * scale + 0.5), int(screen.height * scale + 0.5));
    column->addWidget(shape, 0, Qt::AlignHCenter);
    column->addWidget(textLabel(Tr(QString::fromLatin1(screen.labelKey)), "dfm-card-reference", button), 0,
        Qt::AlignHCenter);
    column->addWidget(
        textLabel(Tr::plain(QStringLiteral("%1×%2").arg(screen.width).arg(screen.height)), "dfm-card-photos", button),
        0, Qt::AlignHCenter);
    column->addStretch(1);
    // Pushed in DUPLICATE_SCREENS order, which is the index screenCard(i) uses.
    m_screenCards.push_back(button);

    const DuplicateScreen s = screen;
    connect(button, &QPushButton::clicked, this, [this, s] {
        if (!m_props.onChoose)
            return;
        // A screen target carries no catalogue entry, only its size and a label translated at
        // click time.
        DuplicateTarget target;
        target.kind = DuplicateTarget::Kind::Screen;
        target.width = s.width;
        target.height = s.height;
        target.label = I18n::t(QString::fromLatin1(s.labelKey));
        m_props.onChoose(target);
    });
    return button;
}

} // namespace vellumo

#include "moc_DuplicateFormatModal.cpp"

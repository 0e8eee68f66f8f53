/*
 * Builds the home screen's filter bar and keeps it in step with the library model. The search
 * field, sort, page size, card size, content types, statuses and event filter write straight into
 * the library model or the publish request flow; refresh reads the model back into the widgets
 * with their signals blocked, so nothing is written back. The status buttons are rebuilt from the
 * library's counts only when their signature changes, and the event menu is a dropdown over the
 * page, one at a time, tracked in m_eventMenu.
 */
#include "home/HomeFilterBar.h"

#include "controls/StatusBadge.h"
#include "document/ProjectStatuses.h"
#include "kit/ClickOutside.h"
#include "kit/FlowLayout.h"
#include "kit/I18n.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "home/HomeDropdown.h"
#include "home/HomeFilterRules.h"
#include "home/HomeLibraryModel.h"
#include "home/PublishRequestFlow.h"
#include "projects/DossiersBibliotheque.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace vellumo {

namespace {

// Beyond the placeholder's words: the field's frame and its text margins.
constexpr int EVENT_SEARCH_ROOM = 16;

// Translates a key given as a Latin-1 C string, with optional parameters.
QString homeFilterBarTxt(const char* key, const TrParams& params = {})
{
    return I18n::t(QString::fromLatin1(key), params);
}

} // namespace

HomeFilterBar::HomeFilterBar(HomeLibraryModel& library, DossiersBibliotheque& folders,
    PublishRequestFlow& publishRequest, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_folders(folders)
    , m_publishRequest(publishRequest)
{
    setObjectName(QStringLiteral("home-controls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* first = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("home-search"));
    m_search->setClearButtonEnabled(true);
    I18n::bindPlaceholder(m_search, Tr(QStringLiteral("home.searchPlaceholder")));
    // The query is handed both to the folders' setRechercheAccueil and to the library's search.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_folders.setRechercheAccueil(text);
        m_library.setSearch(text);
    });
    first->addWidget(m_search, 1);

    auto* sortLabel = new QLabel(this);
    I18n::bindText(sortLabel, Tr(QStringLiteral("home.sortBy")));
    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("home-sort"));
    // Sized again when the language changes its texts, not only when first shown.
    m_sort->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each item carries its sort's string form as data, which refresh finds with findData; the
    // texts come from the language binding below, so they follow language changes.
    for (HomeSort s : {HomeSort::Modified, HomeSort::Created, HomeSort::NameAsc, HomeSort::NameDesc})
        m_sort->addItem(QString(), toString(s));
    I18n::bind(m_sort, [this] {
        const char* keys[] = {"home.sortModified", "home.sortCreated", "home.sortNameAsc", "home.sortNameDesc"};
        for (int i = 0; i < 4; ++i)
            m_sort->setItemText(i, homeFilterBarTxt(keys[i]));
    });
    // activated fires only on a user's choice, not on refresh's setCurrentIndex, so showing the
    // model's sort never writes it back.
    connect(m_sort, &QComboBox::activated, this,
        [this](int i) { m_library.setSort(readSortPreference(m_sort->itemData(i).toString())); });
    first->addWidget(sortLabel);
    first->addWidget(m_sort);

    auto* perPage = new QLabel(this);
    I18n::bindText(perPage, Tr(QStringLiteral("home.perPage")));
    m_pageSize = new QComboBox(this);
    m_pageSize->setObjectName(QStringLiteral("home-page-size"));
    // Only 20, 50 and 100 are offered; a library page size outside them finds no item in refresh,
    // and the box then shows none.
    for (int n : {20, 50, 100})
        m_pageSize->addItem(QString::number(n), n);
    connect(m_pageSize, &QComboBox::activated, this,
        [this](int i) { m_library.setPageSize(m_pageSize->itemData(i).toInt()); });
    first->addWidget(perPage);
    first->addWidget(m_pageSize);

    auto* small = new QLabel(this);
    I18n::bindText(small, Tr(QStringLiteral("home.cardSizeSmall")));
    m_cardSize = new QSlider(Qt::Horizontal, this);
    m_cardSize->setObjectName(QStringLiteral("home-card-size"));
    // steppedCardSize turns the slider's raw value into the card size the library is given;
    // refresh puts the library's size back on the slider.
    m_cardSize->setRange(CARD_SIZE_MIN, CARD_SIZE_MAX);
    m_cardSize->setSingleStep(CARD_SIZE_STEP);
    m_cardSize->setPageStep(CARD_SIZE_STEP * 3);
    m_cardSize->setFixedWidth(110);
    I18n::bindAccessibleName(m_cardSize, Tr(QStringLiteral("home.cardSize")));
    connect(m_cardSize, &QSlider::valueChanged, this, [this](int value) { m_library.setCardSize(steppedCardSize(value)); });
    auto* large = new QLabel(this);
    I18n::bindText(large, Tr(QStringLiteral("home.cardSizeLarge")));
    first->addWidget(small);
    first->addWidget(m_cardSize);
    first->addWidget(large);
    column->addLayout(first);

    // The status buttons and the event filter wrap onto more lines rather
    // than widen the window: their words are long in some languages, and a
    // row that cannot wrap sets the window's least width.
    auto* second = new QHBoxLayout;
    m_chips = new QWidget(this);
    m_chips->setObjectName(QStringLiteral("home-filter-chips"));
    m_chipRow = new FlowLayout(m_chips, 6);
    second->addWidget(m_chips, 1);
    m_eventButton = new QPushButton(m_chips);
    m_eventButton->setObjectName(QStringLiteral("home-event-filter"));
    m_eventButton->setProperty("variant", QStringLiteral("chip"));
    m_eventButton->setCheckable(true);
    // Clicking toggles the checkable button, but opening and closing the menu both go through
    // refreshEventFilter, which resets the check to whether an event is chosen.
    connect(m_eventButton, &QPushButton::clicked, this, [this] {
        if (m_eventMenu)
            closeEventMenu();
        else
            openEventMenu();
    });
    m_chipRow->addWidget(m_eventButton);
    auto* typeRow = new QHBoxLayout;
    typeRow->setSpacing(6);
    second->addLayout(typeRow);
    second->setAlignment(typeRow, Qt::AlignTop);
    const std::pair<const char*, std::optional<ContentType>> types[] = {
        {"screen.filterAll", std::nullopt},
        {"screen.filterLayouts", ContentType::Layout},
        {"screen.filterScreens", ContentType::Screen},
        {"video.filterVideos", ContentType::Video},
    };
    for (const auto& [key, type] : types) {
        auto* b = new QPushButton(this);
        b->setObjectName(QStringLiteral("home-type-filter"));
        b->setProperty("variant", QStringLiteral("chip"));
        b->setCursor(Qt::PointingHandCursor);
        I18n::bindText(b, Tr(QString::fromLatin1(key)));
        b->setCheckable(true);
        // An empty contentType property marks the button for all types; refresh compares it with
        // the library's filter to check exactly one button.
        b->setProperty("contentType", type ? QString::fromLatin1(toString(*type).data()) : QString());
        connect(b, &QPushButton::clicked, this, [this, type = type] { m_library.setContentType(type); });
        m_typeButtons.append(b);
        typeRow->addWidget(b);
    }
    column->addLayout(second);
    // The status buttons compose their labels and take the theme's status
    // colours: made again when either changes.
    I18n::bind(this, [this] {
        // Clearing the remembered signature makes the next refreshStatusButtons rebuild the
        // buttons whatever else changed.
        m_statusShown.clear();
        refreshStatusButtons();
        refreshEventFilter();
    });
    // The dots and the chosen button take the theme's status colours.
    Theme::onChanged(this, [this] { refreshStatusButtons(); });
}

void HomeFilterBar::refresh()
{
    const HomeFilters& f = m_library.filters();
    // Set only when it differs, so the model echoing the typed text back does not disturb typing.
    if (m_search->text() != f.search) {
        QSignalBlocker block(m_search);
        m_search->setText(f.search);
    }
    {
        QSignalBlocker block(m_sort);
        m_sort->setCurrentIndex(m_sort->findData(toString(f.sort)));
    }
    {
        QSignalBlocker block(m_pageSize);
        m_pageSize->setCurrentIndex(m_pageSize->findData(m_library.pageSize()));
    }
    {
        QSignalBlocker block(m_cardSize);
        m_cardSize->setValue(m_library.cardSize());
    }
    for (QPushButton* b : m_typeButtons) {
        const QString type = b->property("contentType").toString();
        const bool on = f.contentType ? type == QString::fromLatin1(toString(*f.contentType).data()) : type.isEmpty();
        b->setChecked(on);
    }
    // The whole bar is hidden while the library has no rows.
    setVisible(!m_library.rows().empty());
    refreshStatusButtons();
    refreshEventFilter();
}

void HomeFilterBar::refreshEventFilter()
{
    const auto& chosen = m_library.filters().eventId;
    // Shown only when some event has counted projects, and checked while an event is chosen.
    m_eventButton->setVisible(!m_library.eventCounts().empty());
    m_eventButton->setChecked(bool(chosen));
    const QString name = m_publishRequest.chosenEventName();
    m_eventButton->setText(I18n::buttonText(QStringLiteral("📤 ") + (chosen ? name : homeFilterBarTxt("eventFilter.byEvent"))));
    m_eventButton->setToolTip(chosen ? homeFilterBarTxt("eventFilter.filteredBy", {{QStringLiteral("name"), name}})
                                     : homeFilterBarTxt("eventFilter.filterByEvent"));
}

void HomeFilterBar::closeEventMenu()
{
    // deleteLater, since this runs from clicks inside the menu and from its ClickOutside handler.
    if (m_eventMenu)
        m_eventMenu->deleteLater();
    m_eventMenu = nullptr;
    refreshEventFilter();
}

void HomeFilterBar::openEventMenu()
{
    // Any earlier menu is closed first, so only one exists at a time.
    closeEventMenu();
    auto* menu = new QFrame;
    menu->setObjectName(QStringLiteral("home-event-menu"));
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);
    auto* search = new QLineEdit(menu);
    search->setObjectName(QStringLiteral("home-event-search"));
    I18n::bindPlaceholder(search, Tr(QStringLiteral("eventFilter.searchPlaceholder")));
    // As wide as its placeholder, which would otherwise lose its end.
    I18n::bind(search, [search] {
        search->ensurePolished();
        const QString placeholder = I18n::t(QStringLiteral("eventFilter.searchPlaceholder"));
        search->setMinimumWidth(search->fontMetrics().horizontalAdvance(placeholder) + EVENT_SEARCH_ROOM);
    });
    column->addWidget(search);
    auto* entries = new QVBoxLayout;
    entries->setSpacing(2);
    column->addLayout(entries);

    // Rebuilds the entries for a query: every old entry widget is deleted, the all-events entry
    // with the list's total comes first, the matching events follow with their counts, and a
    // no-events label is added when none match. A query matching nothing thus still shows the
    // all-events entry and the label.
    const auto fill = [this, menu, entries](const QString& query) {
        while (QLayoutItem* item = entries->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto add = [&](const QString& text, std::optional<QString> eventId) {
            auto* b = new QPushButton(I18n::buttonText(text), menu);
            b->setObjectName(QStringLiteral("home-event-option"));
            b->setProperty("variant", QStringLiteral("menu"));
            b->setProperty("eventId", eventId.value_or(QString()));
            // Choosing an entry, all events included with no id, sets the publish flow's chosen
            // event and closes the menu.
            connect(b, &QPushButton::clicked, this, [this, eventId] {
                m_publishRequest.chooseEvent(eventId);
                closeEventMenu();
            });
            entries->addWidget(b);
        };
        const EventMenuList list = m_publishRequest.eventMenu(query);
        add(homeFilterBarTxt("eventFilter.allEvents") + QStringLiteral(" (%1)").arg(list.total), std::nullopt);
        for (const EventCount& e : list.shown)
            add(e.eventName + QStringLiteral(" (%1)").arg(e.count), e.eventId);
        if (list.shown.empty()) {
            auto* none = new QLabel(homeFilterBarTxt("eventFilter.noEvents"), menu);
            none->setObjectName(QStringLiteral("home-event-none"));
            entries->addWidget(none);
        }
        // Resized after each fill, since the entries change with the query.
        menu->adjustSize();
    };
    fill(QString());
    connect(search, &QLineEdit::textChanged, menu, fill);

    // Placed 4 px below the event button's bottom-left corner, mapped through the window into the
    // overlay host's coordinates.
    OverlayHost* host = openHomeDropdown(this, menu, m_eventButton);
    menu->adjustSize();
    menu->move(host->mapFrom(window(), m_eventButton->mapTo(window(), QPoint(0, m_eventButton->height() + 4))));
    menu->raise();
    // A click outside the menu closes it as a choice does.
    auto* outside = new ClickOutside(menu, [this] { closeEventMenu(); });
    outside->setActive(true);
    m_eventMenu = menu;
    search->setFocus();
}

// Rebuilds the status buttons from the library's status counts: an all-statuses button first, one
// button per counted status, then the event filter moved back to the end of the flow.
void HomeFilterBar::refreshStatusButtons()
{
    // The buttons are made again only when what they show changed: paging
    // and scrolling leave them as they are.
    QStringList shown{QString::number(m_library.rows().size()),
        m_library.filters().status ? QString::fromLatin1(toString(*m_library.filters().status).data()) : QString(),
        I18n::currentLanguage(), Theme::current()};
    // The signature joins the row count, the chosen status, the language, the theme and one
    // status:count entry per status; two statuses counted 5 and 7 add two entries ending in :5 and
    // :7.
    for (const StatusCount& count : m_library.statusCounts())
        shown << QString::fromLatin1(toString(count.status).data()) + QLatin1Char(':') + QString::number(count.count);
    // An unchanged signature keeps the buttons, unless none exist yet, as on the first call.
    if (shown == m_statusShown && !m_statusButtons.isEmpty())
        return;
    m_statusShown = shown;
    // The button clicked may be the one that asked for this: it goes later.
    for (QPushButton* b : m_statusButtons) {
        // Hidden and taken out of the flow now, so the layout ignores them while their deletion
        // waits.
        b->hide();
        m_chipRow->removeWidget(b);
        b->deleteLater();
    }
    m_statusButtons.clear();
    // The event filter follows the status buttons made anew.
    m_chipRow->removeWidget(m_eventButton);
    const std::optional<ProjectStatus> chosen = m_library.filters().status;
    auto* all = new QPushButton(m_chips);
    all->setObjectName(QStringLiteral("home-status-filter"));
    all->setProperty("variant", QStringLiteral("chip"));
    all->setCheckable(true);
    all->setChecked(!chosen);
    // Counts every row of the library, and is checked when no status is chosen.
    all->setText(I18n::buttonText(homeFilterBarTxt("home.allStatuses", {{QStringLiteral("count"), int(m_library.rows().size())}})));
    connect(all, &QPushButton::clicked, this, [this] { m_library.setStatus(std::nullopt); });
    m_chipRow->addWidget(all);
    m_statusButtons.append(all);
    for (const StatusCount& count : m_library.statusCounts()) {
        const ProjectStatusRow& row = projectStatusRow(count.status);
        auto* b = new QPushButton(m_chips);
        b->setObjectName(QStringLiteral("home-status-filter"));
        b->setProperty("variant", QStringLiteral("chip"));
        b->setProperty("status", QString::fromLatin1(toString(count.status).data()));
        b->setCheckable(true);
        b->setChecked(chosen == count.status);
        // The status's icon, else a dot in its colour.
        const QString icon = row.icon.empty() ? QString() : QString::fromUtf8(row.icon.data(), qsizetype(row.icon.size())) + QLatin1Char(' ');
        // A status without an icon gets a dot drawn at this widget's device pixel ratio instead.
        if (row.icon.empty())
            b->setIcon(statusDotIcon(count.status, devicePixelRatioF()));
        b->setText(I18n::buttonText(
            icon + I18n::t(QString::fromLatin1(row.labelKey.data(), qsizetype(row.labelKey.size())))
            + QStringLiteral(" (%1)").arg(count.count)));
        // The chosen status shows in its own colours.
        if (chosen == count.status)
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %1; background: %2; }")
                                 .arg(statusColour(count.status).name(QColor::HexArgb),
                                     statusBackground(count.status).name(QColor::HexArgb)));
        // Captured by value; count refers into the counts of this pass.
        const ProjectStatus status = count.status;
        connect(b, &QPushButton::clicked, this, [this, status] {
            // Choosing the chosen status again clears it.
            m_library.setStatus(m_library.filters().status == status ? std::nullopt : std::optional(status));
        });
        m_chipRow->addWidget(b);
        m_statusButtons.append(b);
    }
    m_chipRow->addWidget(m_eventButton);
    // Items added to a flow ask for no new placing by themselves.
    m_chipRow->invalidate();
    // A new widget comes last in the Tab order: put the status buttons back
    // where they show, after the card size and before the event filter and
    // the content types.
    QWidget* before = m_cardSize;
    // The chain runs card size, each status button, event filter, first content type.
    for (QPushButton* b : std::as_const(m_statusButtons)) {
        QWidget::setTabOrder(before, b);
        before = b;
    }
    QWidget::setTabOrder(before, m_eventButton);
    if (!m_typeButtons.isEmpty())
        QWidget::setTabOrder(m_eventButton, m_typeButtons.first());
}

} // namespace vellumo

#include "moc_HomeFilterBar.cpp"

// The status badge: what it shows for each status and event list, and its
// menu and confirmation driven by real clicks.

#include "support/Translations.h"
#include "support/WindowFixture.h"

#include "controls/StatusBadge.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// One row of the content table. The name becomes the test name; status, eventName and evenements
// are the inputs; events, label and toolTip are the expected output.
struct ContentCase
{
    const char* name;
    ProjectStatus status;
    std::optional<QString> eventName;
    std::optional<QStringList> evenements;
    QStringList events;
    QString label;
    QString toolTip;
};

class StatusBadgeContentTable : public WindowFixture, public ::testing::WithParamInterface<ContentCase>
{
};

// Used both as the input list and as the expected events in several cases.
const QStringList THREE = {QStringLiteral("Salon"), QStringLiteral("Mariage"), QStringLiteral("Gala")};

// Counts the presses that reach it, as a project card would.
class Card : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // Any press that propagates up from the badge is counted; a badge that accepts its own press
    // leaves the count at 0.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Builds props with every other field left at its default; makeBadge fills in onStatusChange
// afterwards.
StatusBadgeProps props(ProjectStatus status, std::optional<QString> eventName = std::nullopt,
    std::optional<QStringList> evenements = std::nullopt)
{
    StatusBadgeProps p;
    p.status = status;
    p.eventName = std::move(eventName);
    p.evenements = std::move(evenements);
    return p;
}

} // namespace

TEST_P(StatusBadgeContentTable, ShowsItsStatus)
{
    const ContentCase& c = GetParam();
    // statusBadgeContent is called directly, with no widget, so these cases test only the text
    // rules.
    const StatusBadgeContent content = statusBadgeContent(c.status, c.eventName, c.evenements);
    EXPECT_EQ(content.events, c.events);
    EXPECT_EQ(content.label, c.label);
    EXPECT_EQ(content.toolTip, c.toolTip);
}

// Worked rules: the label is the last name plus the number of other events, so 3 events give "Gala
// +2". Without a name, the first listed event leads, giving "Salon +1". An empty list leaves no
// events but keeps the name. No list makes the name the only event. No name and no list shows the
// bare status word. A draft ignores its events.
INSTANTIATE_TEST_SUITE_P(StatusBadge, StatusBadgeContentTable,
    ::testing::Values(
        ContentCase {"PublishedToThree", ProjectStatus::Published, QStringLiteral("Gala"), THREE, THREE,
            QStringLiteral("Gala +2"), QStringLiteral("Envoyé — Salon, Mariage, Gala")},
        ContentCase {"NameWithAnEmptyList", ProjectStatus::Published, QStringLiteral("Gala"), QStringList(), {},
            QStringLiteral("Gala"), QStringLiteral("Envoyé — Gala")},
        ContentCase {"NameWithoutAList", ProjectStatus::Published, QStringLiteral("Gala"), std::nullopt,
            {QStringLiteral("Gala")}, QStringLiteral("Gala"), QStringLiteral("Envoyé — Gala")},
        ContentCase {"ListWithoutAName", ProjectStatus::ToRepublish, std::nullopt,
            QStringList {QStringLiteral("Salon"), QStringLiteral("Gala")},
            {QStringLiteral("Salon"), QStringLiteral("Gala")}, QStringLiteral("Salon +1"),
            QStringLiteral("À republier — Salon, Gala")},
        ContentCase {"PublishedNowhere", ProjectStatus::Published, QString(), std::nullopt, {}, QStringLiteral("Envoyé"),
            QStringLiteral("Envoyé")},
        ContentCase {"DraftIgnoresEvents", ProjectStatus::Draft, QStringLiteral("Gala"), THREE, {},
            QStringLiteral("Brouillon"), QStringLiteral("Brouillon")}),
    [](const auto& info) { return std::string(info.param.name); });

class StatusBadgeTest : public WindowFixture
{
protected:
    // Each call makes a new Card inside the page, with the badge as the card's child at (10, 10).
    // A handler that records into chosen is installed only when the props are interactive and
    // noHandler is false; otherwise it is nullptr. The card pointer always refers to the latest
    // card.
    StatusBadge* makeBadge(StatusBadgeProps props)
    {
        card = new Card(page);
        card->setGeometry(20, 100, 300, 120);
        card->show();
        props.onStatusChange = props.interactive && !noHandler
            ? std::function<void(ProjectStatus)>([this](ProjectStatus s) { chosen.push_back(s); })
            : nullptr;
        auto* badge = new StatusBadge(std::move(props), card);
        badge->move(10, 10);
        // The badge has no layout to size it, so it is resized to its size hint by hand.
        badge->resize(badge->sizeHint());
        badge->show();
        settle();
        return badge;
    }

    // Clicks the widget's center, then settles, so menus and confirmations exist before the next
    // check.
    void click(QWidget* widget)
    {
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // Returns nullptr when no menu is open or when no option has that status, so a caller that
    // dereferences the result relies on the menu being open.
    QPushButton* option(StatusBadge* badge, const char* status)
    {
        if (!badge->menu())
            return nullptr;
        for (auto* b : badge->menu()->findChildren<QPushButton*>(QStringLiteral("status-badge-option")))
            if (b->property("status").toString() == QLatin1String(status))
                return b;
        return nullptr;
    }

    // Unlike option, this dereferences menu() without a check, so the menu must be open.
    QStringList menuTexts(StatusBadge* badge, const char* name)
    {
        QStringList out;
        for (auto* l : badge->menu()->findChildren<QLabel*>(QLatin1String(name)))
            out << l->text();
        return out;
    }

    Card* card = nullptr;
    bool noHandler = false;
    // Every status passed to the handler, in order; it stays empty when a change is cancelled or
    // not made.
    std::vector<ProjectStatus> chosen;
};

TEST_F(StatusBadgeTest, ADraftChangesAtOnce)
{
    StatusBadge* badge = makeBadge(props(ProjectStatus::Draft));
    EXPECT_TRUE(badge->hasChevron());
    EXPECT_TRUE(badge->iconText().isEmpty());
    click(badge);
    ASSERT_TRUE(badge->isMenuOpen());
    // The badge accepts its press, so opening the menu does not also press the card.
    EXPECT_EQ(card->presses, 0) << "the click on the badge reached the card";
    EXPECT_GE(badge->menu()->width(), StatusBadge::MENU_MIN_WIDTH);
    QStringList listed;
    for (auto* b : badge->menu()->findChildren<QPushButton*>(QStringLiteral("status-badge-option")))
        listed << b->property("status").toString();
    // The menu offers only these four statuses, in this order; neither published nor to-republish
    // is offered.
    EXPECT_EQ(listed, (QStringList {"draft", "in_progress", "validated", "template"}));
    EXPECT_TRUE(option(badge, "draft")->property("active").toBool());
    EXPECT_TRUE(menuTexts(badge, "status-badge-menu-group").isEmpty());

    click(option(badge, "in_progress"));
    // From a draft the change happens at once: the handler gets the status, the menu closes, and
    // no confirmation appears.
    EXPECT_EQ(chosen, std::vector<ProjectStatus> {ProjectStatus::InProgress});
    EXPECT_FALSE(badge->isMenuOpen());
    EXPECT_EQ(badge->confirmation(), nullptr);
    EXPECT_EQ(card->presses, 0);
}

TEST_F(StatusBadgeTest, ChoosingTheCurrentStatusDoesNothing)
{
    StatusBadge* badge = makeBadge(props(ProjectStatus::Validated));
    click(badge);
    // Picking the current status closes the menu without calling the handler.
    click(option(badge, "validated"));
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(badge->isMenuOpen());
}

TEST_F(StatusBadgeTest, LeavingPublishedAsksFirst)
{
    StatusBadge* badge = makeBadge(props(ProjectStatus::Published, QStringLiteral("Gala"), THREE));
    EXPECT_EQ(badge->labelText(), "Gala +2");
    click(badge);
    // The group header counts the events: 3 events give "Envoyé à 3 événements".
    EXPECT_EQ(menuTexts(badge, "status-badge-menu-group"), QStringList {"Envoyé à 3 événements"});
    EXPECT_EQ(menuTexts(badge, "status-badge-menu-event"), THREE);

    // Cancelled with its button.
    click(option(badge, "in_progress"));
    // Leaving Published opens a confirmation first; the handler has not been called yet.
    ASSERT_NE(badge->confirmation(), nullptr);
    EXPECT_TRUE(chosen.empty());
    EXPECT_LE(badge->confirmation()->box()->width(), StatusBadge::CONFIRM_MAX_WIDTH);
    click(badge->confirmation()->cancelButton());
    EXPECT_EQ(badge->confirmation(), nullptr);
    EXPECT_TRUE(chosen.empty());

    // Cancelled by a click on the backdrop.
    click(badge);
    click(option(badge, "validated"));
    ASSERT_NE(badge->confirmation(), nullptr);
    // A point near the bottom-left corner of the window stands for a click on the backdrop.
    clickAt(QPoint(5, window->height() - 5));
    settle();
    EXPECT_EQ(badge->confirmation(), nullptr);
    EXPECT_TRUE(chosen.empty());

    // Confirmed.
    click(badge);
    click(option(badge, "template"));
    ASSERT_NE(badge->confirmation(), nullptr);
    // Only the confirm button passes the chosen status to the handler, and the confirmation is
    // then gone.
    click(badge->confirmation()->confirmButton());
    EXPECT_EQ(chosen, std::vector<ProjectStatus> {ProjectStatus::Template});
    EXPECT_EQ(badge->confirmation(), nullptr);
}

TEST_F(StatusBadgeTest, EventGroupFollowsTheList)
{
    // A last name with an empty list: no group.
    StatusBadge* badge = makeBadge(props(ProjectStatus::Published, QStringLiteral("Gala"), QStringList()));
    EXPECT_EQ(badge->labelText(), "Gala");
    click(badge);
    EXPECT_TRUE(menuTexts(badge, "status-badge-menu-group").isEmpty());
    // A second click on the badge closes the menu it opened.
    click(badge);
    EXPECT_FALSE(badge->isMenuOpen());

    // No list at all: the last name stands for it.
    badge->setProps({ProjectStatus::Published, QStringLiteral("Gala"), std::nullopt,
        [this](ProjectStatus s) { chosen.push_back(s); }});
    click(badge);
    // With a single event, the header uses the singular form.
    EXPECT_EQ(menuTexts(badge, "status-badge-menu-group"), QStringList {"Envoyé à 1 événement"});
    EXPECT_EQ(menuTexts(badge, "status-badge-menu-event"), QStringList {"Gala"});
}

TEST_F(StatusBadgeTest, ToRepublishShowsTheWarningIcon)
{
    StatusBadge* badge = makeBadge(props(ProjectStatus::ToRepublish, QStringLiteral("Gala")));
    EXPECT_EQ(badge->iconText(), QStringLiteral("⚠️"));
    EXPECT_EQ(badge->labelText(), "Gala");
    EXPECT_EQ(badge->toolTip(), QStringLiteral("À republier — Gala"));
}

TEST_F(StatusBadgeTest, AClickOutsideClosesTheMenu)
{
    StatusBadge* badge = makeBadge(props(ProjectStatus::Draft));
    click(badge);
    ASSERT_TRUE(badge->isMenuOpen());
    // A click near the bottom-right corner of the window is outside the badge and its menu, so the
    // menu closes without any choice.
    clickAt(QPoint(window->width() - 10, window->height() - 10));
    settle();
    EXPECT_FALSE(badge->isMenuOpen());
    EXPECT_TRUE(chosen.empty());
}

TEST_F(StatusBadgeTest, WithoutChangeNoChevronNoMenu)
{
    // In both passes the handler ends up null: once because the props are not interactive, once
    // because noHandler blocks it. Either way there is no chevron and no menu.
    for (const bool interactive : {false, true}) {
        noHandler = interactive; // interactive without a handler, then not interactive
        StatusBadgeProps p = props(ProjectStatus::Draft);
        p.interactive = interactive;
        StatusBadge* badge = makeBadge(std::move(p));
        EXPECT_FALSE(badge->hasChevron());
        click(badge);
        EXPECT_FALSE(badge->isMenuOpen());
        // makeBadge makes a fresh card on each pass, so its count is 1 both times.
        EXPECT_EQ(card->presses, 1) << "the click should reach the card";
    }
}

TEST_F(StatusBadgeTest, LabelsFollowTheLanguage)
{
    StatusBadge* badge = makeBadge(props(ProjectStatus::InProgress));
    EXPECT_EQ(badge->labelText(), "En cours");
    test::translations().changeLanguage(QStringLiteral("en"));
    settle();
    // Only a change away from the French text is checked, not the exact English wording.
    EXPECT_NE(badge->labelText(), "En cours");
    EXPECT_FALSE(badge->labelText().isEmpty());
}

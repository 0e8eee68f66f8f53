// Pictures of the badges of every status, the menu of a published badge and
// the question before leaving it, in both themes and two languages, kept in
// the build folder (tests/controls/screenshots/).

#include "support/Translations.h"
#include "support/WindowFixture.h"

#include "controls/StatusBadge.h"
#include "kit/Theme.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace vellumo;
using vellumo::test::WindowFixture;

using Look = std::tuple<const char*, const char*>;

// Each run gets a (theme, language) pair; the instantiation at the end makes the four combinations
// of dark/light and fr/en.
class StatusBadgeScreenshot : public WindowFixture, public ::testing::WithParamInterface<Look>
{
protected:
    // The theme is set back to dark after the base teardown, so the next test does not inherit the
    // light theme.
    void TearDown() override
    {
        WindowFixture::TearDown();
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }
    // Settles pending layout and paint, creates the screenshots folder, and saves a grab of the
    // whole window as <what>-<theme>-<language>.png, for example badge-menu-light-en.png. The
    // result of save is not checked.
    void shoot(const QString& what)
    {
        settle();
        const QString dir = QStringLiteral(VELLUMO_TEST_OUTPUT_DIR "/screenshots");
        QDir().mkpath(dir);
        window->grab().toImage().save(dir + QStringLiteral("/%1-%2-%3.png").arg(what, theme, language));
    }
    QString theme;
    QString language;
};

TEST_P(StatusBadgeScreenshot, MenuAndConfirmation)
{
    // The theme and language are stored in the fixture before any shot, because shoot builds the
    // file name from them.
    theme = QString::fromLatin1(std::get<0>(GetParam()));
    language = QString::fromLatin1(std::get<1>(GetParam()));
    Theme::setTheme(theme);
    test::translations().changeLanguage(language);
    // The fixture's own button and field are hidden, so only the badges appear in the pictures.
    pageButton->hide();
    pageField->hide();

    auto* rows = new QWidget(page);
    auto* column = new QVBoxLayout(rows);
    // A non-null handler that does nothing gives the badges their interactive look without
    // changing any status.
    const auto onChange = [](ProjectStatus) {};
    // There are two rows, one for the "sm" size and one for "md". Each row has the five listed
    // statuses, then a non-interactive validated badge, then a stretch that keeps them packed to
    // the left.
    for (const char* size : {"sm", "md"}) {
        auto* line = new QHBoxLayout;
        for (ProjectStatus s : {ProjectStatus::Draft, ProjectStatus::InProgress, ProjectStatus::Validated,
                 ProjectStatus::Template, ProjectStatus::ToRepublish}) {
            StatusBadgeProps p {s, QStringLiteral("Salon"), std::nullopt, onChange};
            p.size = QString::fromLatin1(size);
            line->addWidget(new StatusBadge(p, rows));
        }
        StatusBadgeProps fixed;
        fixed.status = ProjectStatus::Validated;
        fixed.interactive = false;
        fixed.size = QString::fromLatin1(size);
        line->addWidget(new StatusBadge(fixed, rows));
        line->addStretch(1);
        column->addLayout(line);
    }
    // The published badge carries three events, so its menu shows the event group captured in the
    // first shot.
    auto* published = new StatusBadge({ProjectStatus::Published, QStringLiteral("Gala"),
                                          QStringList {"Salon du mariage", "Mariage Léa & Hugo", "Gala"}, onChange},
        rows);
    column->addWidget(published, 0, Qt::AlignLeft);
    column->addStretch(1);
    page->layout()->addWidget(rows);
    settle();

    QTest::mouseClick(published, Qt::LeftButton, {}, published->rect().center());
    ASSERT_TRUE(published->isMenuOpen());
    shoot(QStringLiteral("badge-menu"));

    QPushButton* validated = nullptr;
    // The option is found by its status property rather than its text, so the lookup works in both
    // languages.
    for (auto* b : published->menu()->findChildren<QPushButton*>(QStringLiteral("status-badge-option")))
        if (b->property("status").toString() == QLatin1String("validated"))
            validated = b;
    ASSERT_NE(validated, nullptr);
    // On a published badge, choosing another status opens the confirmation instead of changing the
    // status, which is what the second shot shows.
    QTest::mouseClick(validated, Qt::LeftButton);
    settle();
    ASSERT_NE(published->confirmation(), nullptr);
    shoot(QStringLiteral("badge-confirm"));
}

INSTANTIATE_TEST_SUITE_P(Looks, StatusBadgeScreenshot,
    ::testing::Combine(::testing::Values("dark", "light"), ::testing::Values("fr", "en")),
    [](const auto& info) { return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param); });

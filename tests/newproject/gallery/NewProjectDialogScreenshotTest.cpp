// Pictures of the new-project dialog (blank layouts, an invalid canvas, the
// video page, the enlarged view) in both themes, the six languages and two
// window widths, kept in the build folder (tests/newproject/gallery/
// screenshots/) for a look.

#include "support/Translations.h"
#include "kit/Theme.h"
#include "newproject/gallery/NewProjectDialog.h"
#include "core/Futures.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

namespace vellumo {
namespace {

using Look = std::tuple<const char*, const char*, int>; // theme, language, window width

// Each parameter gives a theme, a language and a window width. Every instance opens its own dialog
// in SetUp and closes it in TearDown.
class NewProjectDialogScreenshot : public test::WindowFixture, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The theme, language and width are set before the dialog opens, so it is built in them
        // from the start.
        Theme::setTheme(QLatin1String(std::get<0>(GetParam())));
        test::translations().changeLanguage(QLatin1String(std::get<1>(GetParam())));
        window->resize(std::get<2>(GetParam()), 900);
        QDir().mkpath(outDir());
        NewProjectDialog::Context context;
        // Create answers at once with true.
        context.request.onCreate = [](const BlankDocumentOptions&) { return readyFuture(true); };
        dialog = NewProjectDialog::open(page, std::move(context));
        settle();
    }
    void TearDown() override
    {
        delete dialog.data();
        // The dark theme is restored for whatever runs next in the same process.
        Theme::setTheme(QLatin1String(Theme::DARK));
        WindowFixture::TearDown();
    }

    static QString outDir() { return QStringLiteral(VELLUMO_TEST_OUTPUT_DIR) + "/screenshots"; }

    void shoot(const char* what)
    {
        settle();
        const auto& [theme, language, width] = GetParam();
        // With what "layout" and Look{"dark", "fr", 1400}, the file is
        // "<outDir>/npg-layout-dark-fr-1400.png"; the second arg fills the width into %5.
        const QString name = QStringLiteral("%1/npg-%2-%3-%4-%5.png").arg(outDir(), QLatin1String(what), QLatin1String(theme),
            QLatin1String(language)).arg(width);
        EXPECT_TRUE(window->grab().save(name)) << name.toStdString();
    }

    void click(const char* name)
    {
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
        // A missing button fails the test, and only this helper returns early.
        ASSERT_TRUE(button) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    QPointer<NewProjectDialog> dialog;
};

TEST_P(NewProjectDialogScreenshot, Pages)
{
    shoot("blank");
    click("npg-layout-6x4-1photo-C");
    shoot("layout");
    click("npg-enlarge");
    shoot("zoom");
    // The enlarged view is closed by a direct call, not a click.
    dialog->closeZoom();
    click("npg-tab-canvas");
    auto* width = dialog->findChild<QLineEdit*>(QStringLiteral("npg-width"));
    ASSERT_TRUE(width);
    width->setFocus();
    width->selectAll();
    // "99" typed over the selected width gives the invalid canvas state that is shot next.
    QTest::keyClicks(width, QStringLiteral("99"));
    shoot("canvas-invalid");
    click("npg-kind-video");
    click("npg-tab-blank");
    shoot("video");
}

// Nine looks, mixing both themes, six languages and widths of 1400 and 760.
INSTANTIATE_TEST_SUITE_P(Looks, NewProjectDialogScreenshot,
    ::testing::Values(Look{"dark", "fr", 1400}, Look{"light", "de", 1400}, Look{"light", "fr", 760}, Look{"dark", "de", 760},
        Look{"light", "en", 1400}, Look{"dark", "es", 1400}, Look{"light", "it", 1400}, Look{"dark", "pt", 1400},
        Look{"dark", "es", 760}));

} // namespace
} // namespace vellumo

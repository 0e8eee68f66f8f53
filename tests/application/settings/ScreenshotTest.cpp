// The update views and the settings dialog in each theme and the six languages:
// checks that the style sheet reaches them, and keeps the pictures for a
// look (build folder, tests/application/settings/screenshots/).

#include "support/Translations.h"
#include "database/LibraryThread.h"
#include "database/LocalDatabase.h"
#include "database/Settings.h"
#include "kit/OverlayHost.h"
#include "kit/Theme.h"
#include "application/settings/BoutonReglages.h"
#include "application/settings/DialogueReglages.h"
#include "application/settings/RequiredUpdateModal.h"
#include "application/settings/UpdateBanner.h"
#include "application/settings/VoletFichiers.h"
#include "application/update/UpdateModel.h"
#include "live/LiveEngineSetting.h"
#include "core/Futures.h"
#include "UpdateModelFixture.h"

#include <QDir>
#include <QPromise>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Mean of the three channels, from 0 to 255: (30, 60, 90) gives 60. This tells a dark scrim from a
// light page whatever the hue.
int lightness(QColor c)
{
    return (c.red() + c.green() + c.blue()) / 3;
}

// Each instance pairs a theme name with a language code, and both apply before any view is built.
// The fixture supplies window, page, model(), listener, download and settle().
class Screenshot : public UpdateModelFixture, public ::testing::WithParamInterface<std::pair<const char*, const char*>>
{
protected:
    void SetUp() override
    {
        UpdateModelFixture::SetUp();
        // Theme and language change only after the fixture's own setup. settle() then runs before
        // any test adds its views.
        Theme::setTheme(QString::fromLatin1(GetParam().first));
        test::translations().changeLanguage(QString::fromLatin1(GetParam().second));
        // One fixed window size for every theme and language, so that the saved pictures line up
        // with one another.
        window->resize(1000, 680);
        settle();
    }
    void TearDown() override
    {
        UpdateModelFixture::TearDown();
        // Only the theme is put back to dark for the next test; the language stays as this
        // instance set it.
        Theme::setTheme(QString::fromLatin1(Theme::DARK));
    }

    // Settles, grabs the whole window and saves it as name-theme-language.png in screenshots/
    // under the current directory, for example banner-offered-dark-fr.png. mkpath creates the
    // folder if it is missing. The image is returned so that callers can check pixels.
    QImage shot(const QString& name) const
    {
        settle();
        const QImage image = window->grab().toImage();
        const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        image.save(folder + u'/' + name + u'-' + QString::fromLatin1(GetParam().first) + u'-'
            + QString::fromLatin1(GetParam().second) + QStringLiteral(".png"));
        return image;
    }
};

} // namespace

TEST_P(Screenshot, UpdateBannerInItsStates)
{
    // The same version with the second flag true and then false. Each model gets its own banner.
    auto offered = model("0.24.14", true);
    auto byHand = model("0.24.14", false);
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    auto* failed = new UpdateBanner(*offered, page);
    column->insertWidget(0, failed);
    // Both banners are inserted at index 0, so the byHand banner ends up above the offered one,
    // named failed.
    column->insertWidget(0, new UpdateBanner(*byHand, page));
    shot("banner-offered");
    const QColor pageColour = Theme::color("--bg-primary");
    const QImage image = window->grab().toImage();
    const QPoint inBanner = failed->mapTo(window.get(), QPoint(4, 4));
    // Image pixels are in device pixels, so the widget point is scaled by the grab's
    // devicePixelRatio. The point (4, 4) inside the banner must not be the --bg-primary colour.
    EXPECT_NE(image.pixelColor(inBanner * image.devicePixelRatio()), pageColour) << "the banner has its own colour";

    // Drives the same banner through its states: the update starts, the listener gets a start
    // event and then a progress event, and finally the download future fails with an exception.
    offered->startUpdate();
    listener({UpdateDownloadEvent::Kind::Started, 100, {}});
    listener({UpdateDownloadEvent::Kind::Progress, {}, 42});
    shot("banner-downloading");
    download->setException(std::make_exception_ptr(std::runtime_error("cut")));
    download->finish();
    shot("banner-failed");
}

TEST_P(Screenshot, BlockingScreenDimsThePage)
{
    auto required = model("0.25.0", true);
    auto byHand = model("0.25.0", false);
    RequiredUpdateModal::mount(*required, page);
    QImage image = shot("required");
    // Pixel (2, 2) is the window's corner. It must stay below 70 in the light theme too, so the
    // page has to be dimmed and not merely framed.
    EXPECT_LT(lightness(image.pixelColor(2, 2)), 70) << "the scrim covers the page in both themes";
    // The first modal is removed before the second is mounted. deleteLater only takes effect once
    // settle() has run the event loop.
    OverlayHost::of(page)->topModal()->deleteLater();
    settle();
    RequiredUpdateModal::mount(*byHand, page);
    shot("required-by-hand");
}

TEST_P(Screenshot, SettingsTabs)
{
    LibraryThread library(LocalDatabase::defaultPath());
    QObject owner;
    Settings settings(library, &owner);
    LiveEngineSetting live(settings);
    ReglagesServices services;
    services.settings = &settings;
    services.moteurLive = &live;
    // The projects folder is a fixed, ready future, so the files tab shows a path without looking
    // up any real folder.
    services.getProjectsDir = [] { return readyFuture(QStringLiteral("/home/photobooth/Documents/Vellumo/projects")); };
    auto* button = new BoutonReglages(services, page);
    page->layout()->addWidget(button);
    button->ouvrir();
    // Each tab is shown in turn. The files panel reads its settings asynchronously, so the shot
    // waits up to 10 s for lu() first.
    for (const QString& tab : DialogueReglages::onglets()) {
        button->dialogue()->choisirOnglet(tab);
        if (auto* files = qobject_cast<VoletFichiers*>(button->dialogue()->voletActif())) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return files->lu(); }, 10000));
        }
        shot("settings-" + tab);
    }
    // The dialog is closed and the button deleted before settle(), so nothing is left over for the
    // next instance.
    button->fermer();
    delete button;
    settle();
}

INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, Screenshot,
    ::testing::Values(std::make_pair("dark", "fr"), std::make_pair("light", "de"), std::make_pair("dark", "en"),
        std::make_pair("light", "es"), std::make_pair("dark", "it"), std::make_pair("light", "pt")),
    [](const ::testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
        // Instance names join theme and language, for example dark_fr.
        return std::string(info.param.first) + "_" + info.param.second;
    });

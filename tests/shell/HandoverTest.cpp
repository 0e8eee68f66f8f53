/*
 * Tests what NativeShell::sur_seconde_instance does with a later launch's argument list, and how
 * DeepLinkService keeps links. Per the tables, the shell emits deepLinkReceived once, for the
 * first element that starts with the exact lower-case scheme prefix, whether or not it is a valid
 * URL, and even when that element is the program path. The service takes a list only when its
 * single argument after the program path is a valid URL of its scheme, whatever the scheme's case.
 * setLaunchArguments stores a link without emitting newUrls. handleArguments replaces the current
 * link with a later one and leaves it as it was when no link comes. A minimised main window is
 * restored, and with no window or service the signal is still sent. currentUrls asks the
 * capability set first, and throws ServiceError when that set denies it.
 */
#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "config/ServiceError.h"
#include "platform/DeepLinkService.h"
#include "shell/NativeShell.h"

#include <QMainWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// Stands in the place of the program path in each list that launch builds.
const QString PROGRAM = QStringLiteral("/opt/vellumo/vellumo");

std::shared_ptr<const CapabilitySet> production()
{
    // Built once and shared by every service these tests create.
    static const auto set = std::make_shared<const CapabilitySet>(CapabilitySet::production(ConfigRecord::defaults()));
    return set;
}

// The service as start-up sets it up.
std::unique_ptr<DeepLinkService> deepLinkService()
{
    // The list names the single scheme the service accepts.
    return std::make_unique<DeepLinkService>(production(), QStringList{QStringLiteral("vellumo")}, nullptr);
}

QStringList launch(std::initializer_list<const char*> arguments)
{
    // The program path comes first, as in a real argument list.
    QStringList list{PROGRAM};
    for (const char* a : arguments)
        list.append(QString::fromUtf8(a));
    return list;
}

TEST(Handover, WhatALaterLaunchAnnounces)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        QStringList received; // deepLinkReceived
        QStringList announced; // the deep-link service's new URLs
    };
    // In the two-link case the shell still emits the first link, but the service, needing a single
    // argument, takes neither.
    const Case cases[] = {
        {"no argument", launch({}), {}, {}},
        {"one valid link", launch({"vellumo://publish?event=12"}), {"vellumo://publish?event=12"},
         {"vellumo://publish?event=12"}},
        {"two links: only the first is emitted, the service takes neither",
         launch({"vellumo://open?path=%2Fa.vlmo", "vellumo://publish"}), {"vellumo://open?path=%2Fa.vlmo"}, {}},
        {"scheme in upper case: a URL of the scheme, but not the exact prefix", launch({"VELLUMO://open"}), {},
         {"VELLUMO://open"}},
        {"not a valid URL: emitted for the page to judge, not taken by the service", launch({"vellumo://%%"}),
         {"vellumo://%%"}, {}},
        {"another scheme", launch({"https://example.com/"}), {}, {}},
        {"a plain file argument before a link", launch({"/tmp/a.vlmo", "vellumo://open"}), {"vellumo://open"}, {}},
        {"the program path counts", {QStringLiteral("vellumo://odd")}, {"vellumo://odd"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeShell shell(nullptr);
        const auto service = deepLinkService();
        DeepLinkService& deepLinks = *service;
        shell.services().deepLinks = &deepLinks;
        QSignalSpy received(&shell, &NativeShell::deepLinkReceived);
        QSignalSpy announced(&deepLinks, &DeepLinkService::newUrls);

        // The second argument is not used by these checks.
        shell.sur_seconde_instance(c.arguments, QStringLiteral("/ignored"));

        QStringList got;
        for (const auto& args : received)
            got.append(args.at(0).toString());
        EXPECT_EQ(got, c.received);
        // When nothing is announced, the service's current link must be unset too, not merely left
        // unannounced.
        if (c.announced.isEmpty()) {
            EXPECT_EQ(announced.count(), 0);
            EXPECT_FALSE(deepLinks.currentUrls().has_value());
        } else {
            ASSERT_EQ(announced.count(), 1);
            EXPECT_EQ(announced.at(0).at(0).toStringList(), c.announced);
            EXPECT_EQ(deepLinks.currentUrls(), std::optional<QStringList>(c.announced));
        }
    }
}

TEST(Handover, RestoresAndFocusesAMinimisedMainWindow)
{
    NativeShell shell(nullptr);
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.show();
    // The window is minimised after show, so the handover has a window to restore.
    window.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(window.isMinimized());
    shell.setMainWindow(&window);

    QSignalSpy received(&shell, &NativeShell::deepLinkReceived);
    shell.sur_seconde_instance(launch({"vellumo://open"}), {});
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(received.count(), 1);
}

TEST(Handover, WorksWithoutWindowOrDeepLinkService)
{
    NativeShell shell(nullptr);
    QSignalSpy received(&shell, &NativeShell::deepLinkReceived);
    shell.sur_seconde_instance(launch({"vellumo://open"}), {});
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), QStringLiteral("vellumo://open"));
}

TEST(DeepLinkService, KeepsTheLaunchLinkWithoutAnnouncingIt)
{
    struct Case
    {
        QStringList arguments;
        std::optional<QStringList> current;
    };
    // "--verbose" after a link makes two arguments, so the launch link is not kept either.
    const Case cases[] = {
        {launch({}), std::nullopt},
        {launch({"vellumo://import-mask?id=3"}), QStringList{QStringLiteral("vellumo://import-mask?id=3")}},
        {launch({"vellumo://open", "--verbose"}), std::nullopt},
        {launch({"mailto:someone@example.com"}), std::nullopt},
        {launch({"vellumo"}), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const auto service = deepLinkService();
        DeepLinkService& deepLinks = *service;
        QSignalSpy announced(&deepLinks, &DeepLinkService::newUrls);
        deepLinks.setLaunchArguments(c.arguments);
        EXPECT_EQ(deepLinks.currentUrls(), c.current);
        EXPECT_EQ(announced.count(), 0);
    }
}

TEST(DeepLinkService, ALaterLinkReplacesTheCurrentOne)
{
    const auto service = deepLinkService();
    DeepLinkService& deepLinks = *service;
    deepLinks.setLaunchArguments(launch({"vellumo://open?path=a"}));
    // A later link replaces the launch one rather than adding to it.
    deepLinks.handleArguments(launch({"vellumo://publish"}));
    EXPECT_EQ(deepLinks.currentUrls(), std::optional<QStringList>(QStringList{QStringLiteral("vellumo://publish")}));
    deepLinks.handleArguments(launch({})); // not a deep link: nothing changes
    EXPECT_EQ(deepLinks.currentUrls(), std::optional<QStringList>(QStringList{QStringLiteral("vellumo://publish")}));
}

TEST(DeepLinkService, AsksTheCapabilitySetBeforeAnswering)
{
    // A set that denies every permission, so the first read of the links must throw.
    DeepLinkService deepLinks(std::make_shared<const CapabilitySet>(CapabilitySet::denyAll()),
                              QStringList{QStringLiteral("vellumo")}, nullptr);
    deepLinks.setLaunchArguments(launch({"vellumo://open"}));
    try {
        (void)deepLinks.currentUrls();
        ADD_FAILURE() << "answered without the permission";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Command plugin:deep-link|get_current not allowed by ACL"));
    }
}

} // namespace

/*
 * Table-driven checks for the update rules: version ordering, the update status derived from a
 * minimum version, the capped one-line display of a version, and the download tracker that turns
 * started and progress events into a percentage. Each row holds its inputs and expected result,
 * and the failure message prints the row so a broken case can be found.
 */
#include "application/update/UpdateInstall.h"
#include "application/update/VersionRules.h"

#include <gtest/gtest.h>

using namespace vellumo;

// Parts compare as numbers, not as text, so "0.24.9" is below "0.24.14" because 9 < 14. The 25-
// and 26-digit rows are beyond any 64-bit integer and must still order correctly: 25 nines sort
// below a 1 followed by 25 zeros.
TEST(VersionRules, VersionInferieureComparesNumbersOfAnyLength)
{
    const struct
    {
        const char* a;
        const char* b;
        bool lower;
    } cases[] = {
        {"0.24.9", "0.24.14", true},
        {"0.24.14", "0.24.9", false},
        {"0.24.14", "0.24.14", false},
        {"1.0.0-beta", "1.0", false},
        {"1.0", "1.0.0-beta", false},
        {"1.x", "1.0", false},
        {"1.x", "1.1", true},
        {"2", "10", true},
        {"", "0.0.1", true},
        {"1.1234567890123456789012345", "1.1234567890123456789012346", true},
        {"1.1234567890123456789012346", "1.1234567890123456789012345", false},
        {"9999999999999999999999999.0", "10000000000000000000000000", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(versionInferieure(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.lower)
            << c.a << " < " << c.b;
    }
}

// The current version is fixed at "0.24.14". A minimum equal to it gives Optional and a higher
// minimum gives Required. With no announced update the result is None whatever the minimum, and an
// absent minimum gives Optional.
TEST(VersionRules, StatutMiseAJour)
{
    const struct
    {
        std::optional<QString> minimum;
        bool hasUpdate;
        StatutMaj expected;
    } cases[] = {
        {QString("0.24.14"), true, StatutMaj::Optional},
        {QString("0.25.0"), true, StatutMaj::Required},
        {QString("0.25.0"), false, StatutMaj::None},
        {std::nullopt, true, StatutMaj::Optional},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statutMiseAJour("0.24.14", c.minimum, c.hasUpdate), c.expected) << c.minimum.value_or("-").toStdString();
}

// A 200-character suffix followed by a newline and markup comes back as 32 characters, ending in
// the ellipsis U+2026, with the newline gone.
TEST(VersionRules, ShownVersionIsOneCappedLine)
{
    EXPECT_EQ(versionAffichee("0.25.0"), "0.25.0");
    const QString shown = versionAffichee("1.0.0-" + QString(200, 'a') + "\n<b>x</b>");
    EXPECT_EQ(shown.size(), 32);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_FALSE(shown.contains('\n'));
}

TEST(UpdateInstall, DownloadPercentRoundsCapsAndNeedsAnAnnouncedSize)
{
    using Kind = UpdateDownloadEvent::Kind;
    // Started carries the announced total in the second field; progress events carry the chunk
    // length in the third.
    auto started = [](std::optional<qint64> length) { return UpdateDownloadEvent{Kind::Started, length, {}}; };
    auto chunk = [](std::optional<qint64> length) { return UpdateDownloadEvent{Kind::Progress, {}, length}; };
    const struct
    {
        const char* name;
        std::vector<UpdateDownloadEvent> events;
        std::vector<std::optional<int>> reported;
    } cases[] = {
        {"thirds", {started(3), chunk(1), chunk(1), chunk(1)}, {std::nullopt, 33, 67, 100}},
        {"half rounds up", {started(200), chunk(1)}, {std::nullopt, 1}},
        {"more than announced", {started(100), chunk(60), chunk(60)}, {std::nullopt, 60, 100}},
        {"no size", {started(std::nullopt), chunk(500)}, {std::nullopt, std::nullopt}},
        {"size 0", {started(0), chunk(500)}, {std::nullopt, std::nullopt}},
        {"chunk without length", {started(10), chunk(std::nullopt), chunk(5)}, {std::nullopt, 0, 50}},
    };
    for (const auto& c : cases) {
        // A fresh tracker for each row keeps totals from leaking between rows; reported[i] is the
        // expected answer to events[i].
        SuiviTelechargement suivi;
        for (size_t i = 0; i < c.events.size(); ++i)
            EXPECT_EQ(suivi.ajouter(c.events[i]), c.reported[i]) << c.name << " #" << i;
    }
}

/*
 * Exercises FontFaceSet, which registers font data under a chosen family name, and the mapping of
 * Windows faces to Liberation twins. Liberation Mono from the system font directory stands in for
 * face data, and QFuture results are awaited by polling while events are processed. The first test
 * covers rejecting bad data, case-insensitive lookup, resolution to the Qt family, load() counts
 * and removal. The second shows load() and ready() futures staying pending while a family opened
 * with beginLoading is unfinished and settling after endLoading. The last checks twin names,
 * metric flags and what Qt draws for an uninstalled Windows face.
 */
#include "fonts/FontFaceSet.h"
#include "fonts/WindowsFaceTwins.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include <gtest/gtest.h>

using namespace vellumo;

namespace {

// A real face from the fonts the program depends on, standing in for a
// downloaded or imported file.
QByteArray liberationMono()
{
    // Gives an empty array when the file is absent, which the first test turns into a failed
    // assertion.
    QFile file(QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T>
bool settlesSoon(const QFuture<T>& future)
{
    // qWaitFor keeps processing events while it polls, so futures finished by queued work can
    // complete; it gives false after 5000 ms.
    return QTest::qWaitFor([&] { return future.isFinished(); }, 5000);
}

} // namespace

TEST(FontFaceSet, AFaceAddedUnderAnotherNameAnswersToThatName)
{
    const QByteArray data = liberationMono();
    ASSERT_FALSE(data.isEmpty());
    FontFaceSet set;
    EXPECT_FALSE(set.hasFamily(QStringLiteral("Vellumo Test Face")));
    // Bytes that are not a font are refused and leave no family behind.
    EXPECT_FALSE(set.addFace(QStringLiteral("Broken"), QByteArray("not a font")));
    EXPECT_FALSE(set.hasFamily(QStringLiteral("Broken")));

    ASSERT_TRUE(set.addFace(QStringLiteral("Vellumo Test Face"), data));
    // The lookup ignores case.
    EXPECT_TRUE(set.hasFamily(QStringLiteral("vellumo test face")));
    // The added name resolves to the face's own family, Liberation Mono, in the Qt family list.
    EXPECT_EQ(set.qtFamilies(QStringLiteral("'Vellumo Test Face', cursive")).front(), QStringLiteral("Liberation Mono"));
    // Qt itself resolves the alias too, since QFontInfo reports the face's real family.
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Vellumo Test Face"))).family(), QStringLiteral("Liberation Mono"));

    // Resolves to the number of matching faces: 1 for the added family, while a generic family
    // alone gives 0.
    QFuture<int> faces = set.load(QStringLiteral("normal bold 40px 'Vellumo Test Face', sans-serif"), QStringLiteral("Aa"));
    ASSERT_TRUE(settlesSoon(faces));
    EXPECT_EQ(faces.result(), 1);
    QFuture<int> generic = set.load(QStringLiteral("normal normal 40px sans-serif"), QStringLiteral("Aa"));
    ASSERT_TRUE(settlesSoon(generic));
    EXPECT_EQ(generic.result(), 0);

    // After removal the alias no longer answers, but an installed family still does without being
    // added.
    set.removeFamily(QStringLiteral("Vellumo Test Face"));
    EXPECT_FALSE(set.hasFamily(QStringLiteral("Vellumo Test Face")));
    // An installed face is ready without being added.
    EXPECT_TRUE(set.hasFamily(QStringLiteral("Liberation Serif")));
}

TEST(FontFaceSet, LoadsAndReadyWaitForFamiliesStillLoading)
{
    FontFaceSet set;
    set.beginLoading(QStringLiteral("Pacifico"));
    set.beginLoading(QStringLiteral("Lora"));
    // Pacifico is still loading, so this future waits, while Caveat was never begun and settles at
    // once with 0.
    QFuture<int> pacifico = set.load(QStringLiteral("normal normal 40px Pacifico"), QStringLiteral("Aa"));
    QFuture<int> other = set.load(QStringLiteral("normal normal 40px Caveat"), QStringLiteral("Aa"));
    // Waits for every family still loading, here both Pacifico and Lora.
    QFuture<void> ready = set.ready();
    ASSERT_TRUE(settlesSoon(other));
    EXPECT_EQ(other.result(), 0);
    EXPECT_FALSE(pacifico.isFinished());

    ASSERT_TRUE(set.addFace(QStringLiteral("Pacifico"), liberationMono()));
    // The face is added before endLoading, so the waiting load counts it and gives 1.
    set.endLoading(QStringLiteral("Pacifico"));
    ASSERT_TRUE(settlesSoon(pacifico));
    EXPECT_EQ(pacifico.result(), 1);
    EXPECT_FALSE(ready.isFinished());
    set.endLoading(QStringLiteral("Lora")); // failed: nothing added
    // ready settles once the last loading family ends, even one that ended without a face.
    ASSERT_TRUE(settlesSoon(ready));
    EXPECT_FALSE(set.hasFamily(QStringLiteral("Lora")));
}

TEST(WindowsFaceTwins, MissingWindowsFacesDrawInTheirLiberationTwin)
{
    // Installed before any query so that Qt can substitute the twins below.
    installWindowsFaceTwins();
    const struct
    {
        const char* family;
        const char* twin;
        bool metric;
    } cases[] = {
        {"Arial", "Liberation Sans", true},
        {"Times New Roman", "Liberation Serif", true},
        {"Courier New", "Liberation Mono", true},
        {"Palatino Linotype", "Liberation Serif", false},
        {"Comic Sans MS", "Liberation Sans", false},
    };
    for (const auto& c : cases) {
        const QString family = QString::fromUtf8(c.family);
        EXPECT_EQ(windowsFaceTwin(family), QString::fromUtf8(c.twin));
        // Only Arial, Times New Roman and Courier New have metric twins; Palatino Linotype and
        // Comic Sans MS map to a twin without the flag.
        EXPECT_EQ(isMetricTwin(family), c.metric) << c.family;
        // Checked only when the Windows face is not installed, since Qt would otherwise draw the
        // real face.
        if (!QFontDatabase::hasFamily(family)) {
            EXPECT_EQ(QFontInfo(QFont(family)).family(), QString::fromUtf8(c.twin)) << c.family;
        }
    }
    // A family with no twin gives an empty string.
    EXPECT_TRUE(windowsFaceTwin(QStringLiteral("Roboto")).isEmpty());
}

/*
 * Tests three notices that show toasts on a page: a substituted-font notice and an
 * unavailable-background notice, both fed by signals emitted on a shared NoticeSignals hub, and a
 * test-space warning built from a bundle of service hooks. The helpers in the anonymous namespace
 * build futures that are already finished, either with a value, with an exception or empty, so
 * each hook can answer at once or fail on demand. The EspaceEssaiNotice fixture records every hook
 * call in order into `steps` and counts reads. This lets the tests check which calls happened, in
 * what order, and which were skipped. `start` waits for the notice's `settled` signal before any
 * assertion looks at its toast.
 */
#include "support/WindowFixture.h"

#include "frame/base/AvertissementEspaceEssai.h"
#include "frame/base/FondUnavailableNotice.h"
#include "frame/base/FontSubstitutedNotice.h"
#include "frame/base/NoticeSignals.h"
#include "frame/base/Toast.h"
#include "frame/base/ToastHost.h"
#include "frame/base/ToastSlot.h"
#include "platform/LocalStorage.h"

#include <QPromise>
#include <QSignalSpy>

#include <stdexcept>
#include <thread>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// Handed to the notice as the default catalogue base. A switch is expected to write this exact
// value back, so the step lists below expect "ecrire " followed by it.
const QString kDefaultUrl = QStringLiteral("https://catalogue.example.com/prod/");

// Runs start, then addResult, then finish before returning, so the future is already finished and
// holds one result when the notice awaits it.
QFuture<QString> readyText(const QString& value)
{
    QPromise<QString> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

// Templated so that one helper can fail both the QString read hook and the void step hooks. The
// exception is stored before finish, so awaiting the future reports the error instead of a result.
template <typename T>
QFuture<T> failed(const char* message)
{
    QPromise<T> p;
    p.start();
    p.setException(std::make_exception_ptr(std::runtime_error(message)));
    p.finish();
    return p.future();
}

// A finished void future with no result, standing for a step that succeeded.
QFuture<void> done()
{
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

} // namespace

class NoticesTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Created with the window as parent, so it is deleted along with the window and needs no
        // pointer kept here.
        new ToastHost(window.get());
    }

    // Gives an empty string when the slot holds no toast, so the tests can compare text without
    // dereferencing a null toast.
    QString shown(ToastSlot* slot) const { return slot->toast() ? slot->toast()->messageText() : QString(); }

    // The tests emit on this hub themselves. gtest builds a new fixture for each test, so no
    // notice from an earlier test stays connected to it.
    NoticeSignals hub;
};

TEST_F(NoticesTest, SubstitutedFontIsToldOncePerFamily)
{
    auto* notice = new FontSubstitutedNotice(page, hub);
    emit hub.fontSubstituted(QStringLiteral("Pacifico"));
    EXPECT_EQ(shown(notice->toast()),
        QStringLiteral("La police « Pacifico » n’est pas disponible : une police de remplacement est utilisée."));
    // Emptying the slot first makes the next check meaningful: a null toast afterwards means the
    // repeated family was suppressed, not that the old toast was left behind.
    notice->toast()->clear();
    emit hub.fontSubstituted(QStringLiteral("Pacifico"));
    EXPECT_EQ(notice->toast()->toast(), nullptr);
    // A family not seen before must show again, so the once-only rule is kept per family name and
    // not globally.
    emit hub.fontSubstituted(QStringLiteral("Lobster"));
    EXPECT_TRUE(shown(notice->toast()).contains(QStringLiteral("Lobster")));
    EXPECT_EQ(notice->toast()->toast()->closeButton()->accessibleName(), QStringLiteral("Fermer"));
}

TEST_F(NoticesTest, SourcesMayReportFromAnotherThread)
{
    auto* notice = new FontSubstitutedNotice(page, hub);
    // The signal is emitted from a plain std::thread, and join makes sure the emission has
    // happened. qWaitFor then runs the event loop for up to 5000 ms, so a delivery queued to the
    // GUI thread can arrive before the text is checked.
    std::thread renderer([this] { emit hub.fontSubstituted(QStringLiteral("Caveat")); });
    renderer.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(notice->toast()).contains(QStringLiteral("Caveat")); }, 5000));
}

TEST_F(NoticesTest, UnavailableBackgroundIsToldOncePerBaseAndOrigin)
{
    auto* notice = new FondUnavailableNotice(page, hub);
    // The rows run in order against one notice. Row 2 repeats row 1's base and origin with another
    // motif and must stay silent, so the once-only rule keys on base and origin, not motif. Row 3
    // keeps the base with a new origin, and row 4 uses a new base, and both show again. The cause
    // words follow the motif and the effect words follow the origin.
    const struct { const char* base; const char* motif; const char* origine; bool shows; const char* cause; const char* effect; } cases[] = {
        {"fonds/or", "connexion", "ecran", true, "la connexion ne répond pas", "Une couleur unie le remplace à l’écran"},
        {"fonds/or", "autre", "ecran", false, "", ""},
        {"fonds/or", "droit", "rendu", true, "l’accès au catalogue", "L’image produite"},
        {"fonds/bleu", "autre", "rendu", true, "le catalogue n’a pas répondu correctement", "L’image produite"},
    };
    for (const auto& c : cases) {
        // Cleared before every row, so an empty text means this row's emission was suppressed
        // rather than hidden by the toast of a previous row.
        notice->toast()->clear();
        emit hub.fondUnavailable(QString::fromUtf8(c.base), QString::fromUtf8(c.motif), QString::fromUtf8(c.origine));
        const QString text = shown(notice->toast());
        // Base and origin are streamed into the failure message to name the row that failed.
        EXPECT_EQ(!text.isEmpty(), c.shows) << c.base << " " << c.origine;
        if (!c.shows)
            continue;
        EXPECT_TRUE(text.startsWith(QStringLiteral("Un fond n’a pas pu être chargé : "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.cause))) << text.toStdString();
        // The effect must directly follow ". ", so the text is expected to end the cause sentence
        // before the effect sentence begins.
        EXPECT_TRUE(text.contains(QStringLiteral(". ") + QString::fromUtf8(c.effect))) << text.toStdString();
    }
    // Checked once after the loop, on the toast left by the last row.
    EXPECT_EQ(notice->toast()->toast()->closeButton()->accessibleName(), QStringLiteral("Fermer"));
}

// Covers the static check against the default URL. Accepted: the test path on the default host
// with or without a trailing slash, padded with spaces, or with the host in upper case. Rejected:
// a sub-path under it, the production path, the bare host, another host, a path with no host, an
// empty string and text that is not an address.
TEST(EspaceEssai, RecognisesOnlyTheTestSpaceOfTheDefaultHost)
{
    const struct { const char* value; bool expected; } cases[] = {
        {"https://catalogue.example.com/dev/", true},
        {"https://catalogue.example.com/dev", true},
        {"  https://catalogue.example.com/dev/  ", true},
        {"https://CATALOGUE.example.com/dev/", true},
        {"https://catalogue.example.com/dev/collections/", false},
        {"https://catalogue.example.com/prod/", false},
        {"https://catalogue.example.com/", false},
        {"https://autre.example.com/dev/", false},
        {"/dev/", false},
        {"", false},
        {"pas une adresse", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AvertissementEspaceEssai::estEspaceEssai(QString::fromUtf8(c.value), kDefaultUrl), c.expected) << c.value;
}

class EspaceEssaiNotice : public NoticesTest
{
protected:
    // `stored` is captured by value, so the read hook always answers with the value given at build
    // time.
    EspaceEssaiServices services(const QString& stored)
    {
        EspaceEssaiServices s;
        s.defaultCatalogBaseUrl = kDefaultUrl;
        // The counter lets a test prove that the stored base was never read when the notice was
        // told to stay quiet.
        s.lireCatalogBaseUrl = [this, stored] {
            ++reads;
            return readyText(stored);
        };
        // Records the written URL as well as the call, so a test can check that the switch writes
        // the default base.
        s.ecrireCatalogBaseUrl = [this](const QString& url) {
            steps << QStringLiteral("ecrire ") + url;
            return done();
        };
        // Each hook appends its own name and succeeds at once, so the order of `steps` is the
        // order in which the notice called them.
        s.clearCollectionsCache = [this] { steps << QStringLiteral("collections"); return done(); };
        s.clearGalleryPreviews = [this] { steps << QStringLiteral("apercus"); return done(); };
        s.clearTextureCache = [this] { steps << QStringLiteral("textures"); return done(); };
        s.syncCollectionsForce = [this] { steps << QStringLiteral("sync"); return done(); };
        // This hook returns nothing to await, unlike the others.
        s.notifyCollectionsChanged = [this] { steps << QStringLiteral("notifier"); };
        return s;
    }

    AvertissementEspaceEssai* start(EspaceEssaiServices s)
    {
        auto* notice = new AvertissementEspaceEssai(page, std::move(s));
        // The spy is attached right after construction. qWaitFor then processes events for up to 5
        // s until `settled` has fired at least once, so the read and the decision to show a toast
        // have finished.
        QSignalSpy settled(notice, &AvertissementEspaceEssai::settled);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled.count() > 0; }, 5000));
        return notice;
    }

    int reads = 0;
    QStringList steps;
};

TEST_F(EspaceEssaiNotice, ShowsAnActionToastForTheTestSpace)
{
    AvertissementEspaceEssai* notice = start(services(QStringLiteral("https://catalogue.example.com/dev/")));
    Toast* toast = notice->toast();
    ASSERT_TRUE(toast);
    // The test-space warning is an action toast: no close button, no countdown, and three buttons
    // whose order the later tests rely on (0 switch, 1 later, 2 never again).
    EXPECT_TRUE(toast->messageText().startsWith(QStringLiteral("Ce Vellumo lit l’espace d’essai")));
    EXPECT_EQ(toast->closeButton(), nullptr);
    EXPECT_FALSE(toast->isCounting());
    QStringList labels;
    for (QPushButton* b : toast->actionButtons())
        labels << b->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Passer à l’espace en ligne"), QStringLiteral("Plus tard"),
                          QStringLiteral("Ne plus afficher sur ce poste")}));
}

TEST_F(EspaceEssaiNotice, StaysQuietOutsideTheTestSpaceOrWhenAskedTo)
{
    // Three quiet cases: a stored production base, a read that throws, and a stored dismissal
    // flag.
    EXPECT_EQ(start(services(QStringLiteral("https://catalogue.example.com/prod/")))->toast(), nullptr);
    EspaceEssaiServices unreadable = services(QString());
    // A read that fails must leave the notice without a toast, not keep it waiting; `start` still
    // expects `settled`.
    unreadable.lireCatalogBaseUrl = [] { return failed<QString>("base fermée"); };
    EXPECT_EQ(start(unreadable)->toast(), nullptr);

    // With the key already set, `reads` staying at 0 shows that the flag is checked before the
    // stored base is read.
    LocalStorage::setItem(QString::fromLatin1(AvertissementEspaceEssai::STORAGE_KEY), QStringLiteral("1"));
    reads = 0;
    EXPECT_EQ(start(services(QStringLiteral("https://catalogue.example.com/dev/")))->toast(), nullptr);
    EXPECT_EQ(reads, 0);
}

TEST_F(EspaceEssaiNotice, SwitchingRunsEveryStepInOrderThenHides)
{
    QPromise<void> sync;
    // The stored value has no trailing slash, which the recogniser test above still accepts.
    EspaceEssaiServices s = services(QStringLiteral("https://catalogue.example.com/dev"));
    // The sync promise lives in the test and is captured by reference. It is started inside the
    // hook, so the returned future stays running until the test finishes it.
    s.syncCollectionsForce = [this, &sync] {
        steps << QStringLiteral("sync");
        sync.start();
        return sync.future();
    };
    AvertissementEspaceEssai* notice = start(std::move(s));
    // A QPointer turns null when the toast object is deleted, which is how the test later sees the
    // notice hide.
    QPointer<Toast> toast = notice->toast();
    ASSERT_TRUE(toast);
    toast->actionButtons().first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.contains(QStringLiteral("sync")); }, 5000));
    // While sync is still pending, every button must be disabled, so a second switch cannot start
    // in the middle of a run.
    for (QPushButton* b : toast->actionButtons())
        EXPECT_FALSE(b->isEnabled());
    // Finishing sync lets the chain go on to the notification and the hiding.
    sync.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 5000));
    // The full order: write the default, clear collections, previews and textures, force a sync,
    // then notify.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("ecrire ") + kDefaultUrl, QStringLiteral("collections"),
                         QStringLiteral("apercus"), QStringLiteral("textures"), QStringLiteral("sync"), QStringLiteral("notifier")}));
}

TEST_F(EspaceEssaiNotice, AFailedSwitchKeepsTheNoticeUsable)
{
    EspaceEssaiServices s = services(QStringLiteral("https://catalogue.example.com/dev/"));
    // The replacement hook fails without recording a name, so "apercus" never appears in `steps`.
    s.clearGalleryPreviews = [] { return failed<void>("disque plein"); };
    AvertissementEspaceEssai* notice = start(std::move(s));
    ASSERT_TRUE(notice->toast());
    QSignalSpy settled(notice, &AvertissementEspaceEssai::settled);
    // Calls the switch directly rather than through a button, and waits for a second `settled`
    // that marks the end of the failed run.
    notice->passer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() > 0; }, 5000));
    ASSERT_TRUE(notice->toast());
    for (QPushButton* b : notice->toast()->actionButtons())
        EXPECT_TRUE(b->isEnabled());
    // Nothing after the failing preview step was called, so the chain stops at the first failed
    // future. The toast remains and its buttons are enabled again.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("ecrire ") + kDefaultUrl, QStringLiteral("collections")}));
}

TEST_F(EspaceEssaiNotice, LaterHidesForNowAndNeverAgainIsRemembered)
{
    const QString key = QString::fromLatin1(AvertissementEspaceEssai::STORAGE_KEY);
    // "Later" (index 1) hides the toast and writes nothing to local storage. "Never again" (index
    // 2) also hides it and stores "1" under the key, which is the flag the quiet test relies on.
    AvertissementEspaceEssai* later = start(services(QStringLiteral("https://catalogue.example.com/dev/")));
    later->toast()->actionButtons().at(1)->click();
    EXPECT_EQ(later->toast(), nullptr);
    EXPECT_FALSE(LocalStorage::getItem(key).has_value());

    AvertissementEspaceEssai* never = start(services(QStringLiteral("https://catalogue.example.com/dev/")));
    never->toast()->actionButtons().at(2)->click();
    EXPECT_EQ(never->toast(), nullptr);
    EXPECT_EQ(LocalStorage::getItem(key), QStringLiteral("1"));
}

/*
 * Tests two kinds of notices that report through toasts. HubNotice instances each listen to one
 * signal of a shared NoticeSignals hub and tell each subject once. AvertissementEspaceEssai reads
 * a stored catalogue address, decides whether it is the test space, and offers an action toast
 * that runs a chain of injected services. Every test installs a ToastHost on the window first. The
 * service fakes append labels to `steps`, so the order of a switch can be compared as a list.
 */
#include "support/WindowFixture.h"

#include "kit/AvertissementEspaceEssai.h"
#include "kit/HubNotice.h"
#include "kit/NoticeSignals.h"
#include "kit/Toast.h"
#include "kit/ToastHost.h"
#include "kit/ToastSlot.h"
#include "platform/LocalStorage.h"

#include <QPromise>
#include <QSignalSpy>

#include <functional>
#include <stdexcept>
#include <thread>

using namespace vellumo;
using vellumo::test::WindowFixture;

namespace {

// Default catalogue base handed to the notice: recognition of the test space is judged against its
// host, and a successful switch writes exactly this value.
const QString kDefaultUrl = QStringLiteral("https://catalogue.example.com/prod/");

// Builds a future that has already finished with `value`, so injected services resolve without any
// real I/O or waiting.
QFuture<QString> readyText(const QString& value)
{
    QPromise<QString> p;
    p.start();
    p.addResult(value);
    p.finish();
    return p.future();
}

// Builds a finished future that carries a std::runtime_error, so any continuation on it sees a
// failure; it stands for an unreadable store or a step that fails.
template <typename T>
QFuture<T> failed(const char* message)
{
    QPromise<T> p;
    p.start();
    p.setException(std::make_exception_ptr(std::runtime_error(message)));
    p.finish();
    return p.future();
}

// Finished void future with no result: the success reply of every step service in these fakes.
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
        // Parented to the window and created in SetUp, before any notice is built in a test body.
        new ToastHost(window.get());
    }

    // Yields an empty string when the slot holds no toast, so "nothing shown" compares equal to an
    // empty expected text.
    QString shown(ToastSlot* slot) const { return slot->toast() ? slot->toast()->messageText() : QString(); }

    // Shared source for every notice in a test; the tests emit its signals directly to play the
    // part of reporters.
    NoticeSignals hub;
};

TEST_F(NoticesTest, EachHubNoticeTellsASubjectOnceForTheLifeOfThePage)
{
    // Both notices hang on the same hub, so each row of the table below checks that only the
    // intended one reacts.
    HubNotice* font = HubNotice::fontSubstituted(page, hub);
    HubNotice* fond = HubNotice::fondUnavailable(page, hub);
    EXPECT_EQ(font->objectName(), QStringLiteral("FontSubstitutedNotice"));
    EXPECT_EQ(fond->objectName(), QStringLiteral("FondUnavailableNotice"));

    // Returns a callable rather than emitting, so each table row can hold its report and run it
    // only after the toasts are cleared.
    const auto substituted = [this](const char* family) {
        return [this, family] { emit hub.fontSubstituted(QString::fromUtf8(family)); };
    };
    const auto unavailable = [this](const char* base, const char* motif, const char* origine) {
        return [this, base, motif, origine] {
            emit hub.fondUnavailable(QString::fromUtf8(base), QString::fromUtf8(motif), QString::fromUtf8(origine));
        };
    };
    const QString fontText = QStringLiteral("La police «\u00a0%1\u00a0» n’est pas disponible : une police de remplacement est utilisée.");
    const QString connexion = QStringLiteral("Un fond n’a pas pu être chargé : la connexion ne répond pas. Vérifiez votre connexion.");
    const QString droit = QStringLiteral("Un fond n’a pas pu être chargé : l’accès au catalogue manque ou a été refusé.");
    const QString autre = QStringLiteral("Un fond n’a pas pu être chargé : le catalogue n’a pas répondu correctement. "
                                         "Réessayez dans un instant ; si cela persiste, prévenez le support.");
    const QString ecran = QStringLiteral("Une couleur unie le remplace à l’écran ; rouvrez le projet pour réessayer.");
    const QString rendu = QStringLiteral("L’image produite (miniature, aperçu, série ou export) porte une couleur unie à la place : "
                                         "refaites-la ensuite.");
    // Rows run in order against the same notices, so the repeat rows depend on earlier ones. Row 2
    // repeats a family and shows nothing. Row 5 repeats the same base and origin with another
    // cause and shows nothing, while row 6 repeats the base with another origin and shows. The
    // last row checks that a family whose text resembles a told background still shows. A
    // background message is the cause sentence, a space, then the origin sentence.
    const struct {
        const char* what;
        std::function<void()> report;
        HubNotice* shows; // nullptr: neither notice shows anything
        QString text;
    } cases[] = {
        {"a new family", substituted("Pacifico"), font, fontText.arg(QStringLiteral("Pacifico"))},
        {"the same family again", substituted("Pacifico"), nullptr, {}},
        {"another family", substituted("Lobster"), font, fontText.arg(QStringLiteral("Lobster"))},
        {"a background failing on screen", unavailable("fonds/or", "connexion", "ecran"), fond, connexion + ' ' + ecran},
        {"the same background on screen, another cause", unavailable("fonds/or", "autre", "ecran"), nullptr, {}},
        {"the same background in a render", unavailable("fonds/or", "droit", "rendu"), fond, droit + ' ' + rendu},
        {"another background", unavailable("fonds/bleu", "autre", "rendu"), fond, autre + ' ' + rendu},
        {"a family spelt like a background told", substituted("fonds/or|ecran"), font, fontText.arg(QStringLiteral("fonds/or|ecran"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing empties the slots so a toast from an earlier row is not read as new; it does
        // not forget told subjects, as the repeat rows still expect silence.
        font->toast()->clear();
        fond->toast()->clear();
        c.report();
        for (HubNotice* notice : {font, fond}) {
            // At most one notice is expected to show; when `shows` is nullptr, both slots must
            // stay empty.
            const bool expected = notice == c.shows;
            EXPECT_EQ(shown(notice->toast()), expected ? c.text : QString()) << notice->objectName().toStdString();
            // Guarded so that a missing toast fails only the text check above and is never
            // dereferenced.
            if (expected && notice->toast()->toast()) {
                EXPECT_EQ(notice->toast()->toast()->closeButton()->accessibleName(), QStringLiteral("Fermer"));
            }
        }
    }
}

TEST_F(NoticesTest, SourcesMayReportFromAnotherThread)
{
    HubNotice* font = HubNotice::fontSubstituted(page, hub);
    HubNotice* fond = HubNotice::fondUnavailable(page, hub);
    // Emits from a plain std::thread, not from the thread that owns the widgets.
    std::thread renderer([this] {
        emit hub.fontSubstituted(QStringLiteral("Caveat"));
        emit hub.fondUnavailable(QStringLiteral("fonds/lin"), QStringLiteral("autre"), QStringLiteral("rendu"));
    });
    // Joining first guarantees both emissions happened; the checks then poll with qWaitFor, which
    // runs the event loop, so the toasts may appear only after the thread ends.
    renderer.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(font->toast()).contains(QStringLiteral("Caveat")); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(fond->toast()).startsWith(QStringLiteral("Un fond")); }, 5000));
}

TEST(EspaceEssai, RecognisesOnlyTheTestSpaceOfTheDefaultHost)
{
    // Only the dev path directly under the default host counts. Surrounding spaces, a missing
    // trailing slash and host case are tolerated. A deeper path, the prod path, the bare host,
    // another host, a path without a host, an empty string and a non-address are all rejected.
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
    // Every fake records a label in `steps`, or counts a read, so tests can tell which services
    // ran and in what order.
    EspaceEssaiServices services(const QString& stored)
    {
        EspaceEssaiServices s;
        s.defaultCatalogBaseUrl = kDefaultUrl;
        // `stored` is captured by value, and each call bumps `reads`, letting a test prove the
        // stored address was never consulted.
        s.lireCatalogBaseUrl = [this, stored] {
            ++reads;
            return readyText(stored);
        };
        s.ecrireCatalogBaseUrl = [this](const QString& url) {
            steps << QStringLiteral("ecrire ") + url;
            return done();
        };
        s.clearCollectionsCache = [this] { steps << QStringLiteral("collections"); return done(); };
        s.clearGalleryPreviews = [this] { steps << QStringLiteral("apercus"); return done(); };
        s.clearTextureCache = [this] { steps << QStringLiteral("textures"); return done(); };
        s.syncCollectionsForce = [this] { steps << QStringLiteral("sync"); return done(); };
        s.notifyCollectionsChanged = [this] { steps << QStringLiteral("notifier"); };
        // Points at the fixture's LocalStorage, whose file lies under the fixture's scratch path;
        // the notice reads and writes STORAGE_KEY there.
        s.storage = &storage;
        return s;
    }

    AvertissementEspaceEssai* start(EspaceEssaiServices s)
    {
        // Built on the page with the services moved in; the caller receives a raw pointer, and the
        // page is its parent.
        auto* notice = new AvertissementEspaceEssai(page, std::move(s));
        // The spy is attached after construction, so this wait only succeeds if `settled` is
        // emitted later from the event loop, not inside the constructor.
        QSignalSpy settled(notice, &AvertissementEspaceEssai::settled);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled.count() > 0; }, 5000));
        return notice;
    }

    LocalStorage storage{scratch.path() + QStringLiteral("/localstorage.ini")};
    int reads = 0;
    QStringList steps;
};

TEST_F(EspaceEssaiNotice, ShowsAnActionToastForTheTestSpace)
{
    AvertissementEspaceEssai* notice = start(services(QStringLiteral("https://catalogue.example.com/dev/")));
    Toast* toast = notice->toast();
    ASSERT_TRUE(toast);
    // The action toast has no close button and no countdown, and its three buttons come in a fixed
    // order: switch, later, never again. The tests below click them by index.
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
    // The prod address gives no toast; a read that fails with an exception also gives no toast
    // rather than an error.
    EXPECT_EQ(start(services(QStringLiteral("https://catalogue.example.com/prod/")))->toast(), nullptr);
    EspaceEssaiServices unreadable = services(QString());
    unreadable.lireCatalogBaseUrl = [] { return failed<QString>("base fermée"); };
    EXPECT_EQ(start(unreadable)->toast(), nullptr);

    // With the key stored as "1", the notice must not even read the address, which is why `reads`
    // is reset and then checked to stay 0.
    storage.setItem(QString::fromLatin1(AvertissementEspaceEssai::STORAGE_KEY), QStringLiteral("1"));
    reads = 0;
    EXPECT_EQ(start(services(QStringLiteral("https://catalogue.example.com/dev/")))->toast(), nullptr);
    EXPECT_EQ(reads, 0);
}

TEST_F(EspaceEssaiNotice, SwitchingRunsEveryStepInOrderThenHides)
{
    // Test-owned promise that holds the switch at its sync step; it lives on this stack until it
    // is finished below.
    QPromise<void> sync;
    EspaceEssaiServices s = services(QStringLiteral("https://catalogue.example.com/dev"));
    s.syncCollectionsForce = [this, &sync] {
        steps << QStringLiteral("sync");
        sync.start();
        return sync.future();
    };
    AvertissementEspaceEssai* notice = start(std::move(s));
    // QPointer because the toast is deleted after a successful switch; becoming null is what the
    // final wait checks.
    QPointer<Toast> toast = notice->toast();
    ASSERT_TRUE(toast);
    toast->actionButtons().first()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps.contains(QStringLiteral("sync")); }, 5000));
    // While sync is pending, every button is disabled, so a second click cannot start a parallel
    // switch.
    for (QPushButton* b : toast->actionButtons())
        EXPECT_FALSE(b->isEnabled());
    sync.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 5000));
    // A stored address without its trailing slash still triggers. The full chain writes the
    // default address, clears collections, previews and textures, forces a sync, and only then
    // notifies.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("ecrire ") + kDefaultUrl, QStringLiteral("collections"),
                         QStringLiteral("apercus"), QStringLiteral("textures"), QStringLiteral("sync"), QStringLiteral("notifier")}));
}

TEST_F(EspaceEssaiNotice, AFailedSwitchKeepsTheNoticeUsable)
{
    EspaceEssaiServices s = services(QStringLiteral("https://catalogue.example.com/dev/"));
    // The previews step fails, so the chain stops there: `steps` ends at "collections", and
    // textures, sync and notify never run.
    s.clearGalleryPreviews = [] { return failed<void>("disque plein"); };
    AvertissementEspaceEssai* notice = start(std::move(s));
    ASSERT_TRUE(notice->toast());
    // A fresh spy, because the one in start is gone; `settled` is expected again once the failed
    // attempt ends.
    QSignalSpy settled(notice, &AvertissementEspaceEssai::settled);
    notice->passer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.count() > 0; }, 5000));
    // After the failure the toast stays, and its buttons are re-enabled so the user can retry.
    ASSERT_TRUE(notice->toast());
    for (QPushButton* b : notice->toast()->actionButtons())
        EXPECT_TRUE(b->isEnabled());
    EXPECT_EQ(steps, (QStringList{QStringLiteral("ecrire ") + kDefaultUrl, QStringLiteral("collections")}));
}

TEST_F(EspaceEssaiNotice, LaterHidesForNowAndNeverAgainIsRemembered)
{
    const QString key = QString::fromLatin1(AvertissementEspaceEssai::STORAGE_KEY);
    AvertissementEspaceEssai* later = start(services(QStringLiteral("https://catalogue.example.com/dev/")));
    // "Later" hides the toast for this notice but writes nothing, so a later notice would show
    // again.
    later->toast()->actionButtons().at(1)->click();
    EXPECT_EQ(later->toast(), nullptr);
    EXPECT_FALSE(storage.getItem(key).has_value());

    AvertissementEspaceEssai* never = start(services(QStringLiteral("https://catalogue.example.com/dev/")));
    // "Never again" hides the toast and stores "1" under the key, the value that the silent case
    // above depends on.
    never->toast()->actionButtons().at(2)->click();
    EXPECT_EQ(never->toast(), nullptr);
    EXPECT_EQ(storage.getItem(key), QStringLiteral("1"));
}

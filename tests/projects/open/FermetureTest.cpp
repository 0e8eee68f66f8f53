// The page side of closing the window, driven with answering fakes: the
// user's answer, the shell's commands and the session end are futures the
// test settles, or leaves pending for ever.

#include "core/Timeouts.h"
#include "projects/open/Fermeture.h"
#include "support/LogCapture.h"

#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace vellumo;
using namespace vellumo::test;

namespace {

// Immediate settles at once, Jamais never settles, and Echec fails with a runtime_error.
enum class Reponse { Immediate, Jamais, Echec };

QFuture<void> answeredVoid(Reponse how)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    if (how == Reponse::Echec) {
        // The message "refus" appears in the logs as "Error: refus", the form texteErreur gives to
        // standard exceptions.
        promise->setException(std::make_exception_ptr(std::runtime_error("refus")));
        promise->finish();
    } else if (how == Reponse::Immediate) {
        promise->finish();
    } else {
        // A QPromise that is destroyed before it finishes cancels its future. Keeping each pending
        // promise alive for the whole run is what keeps the "never" case truly pending.
        static std::vector<std::shared_ptr<void>> neverSettled;
        neverSettled.push_back(promise);
    }
    return promise->future();
}

// Fake window: every callback appends its name to `ordre`, bumps its counter and answers as its
// chosen Reponse says.
struct Fenetre
{
    bool modifie = false;
    // The user's answer: each question takes the promise the test settles.
    std::vector<std::shared_ptr<QPromise<bool>>> questions;
    Reponse retenue = Reponse::Immediate;
    Reponse session = Reponse::Immediate;
    Reponse destruction = Reponse::Immediate;
    Reponse sortie = Reponse::Immediate;
    int retenues = 0, sessions = 0, destructions = 0, sorties = 0;
    std::vector<QString> ordre;
    QObject contexte;

    // Each lambda captures `this`, so the Fenetre must outlive the handler built from these
    // options.
    OptionsFermeture options()
    {
        OptionsFermeture o;
        // The flag is read when a request arrives, so changing `modifie` between requests changes
        // the path taken.
        o.estModifie = [this] { return modifie; };
        // Each question stays pending until the test calls repondre or fails it.
        o.confirmer = [this] {
            auto p = std::make_shared<QPromise<bool>>();
            p->start();
            questions.push_back(p);
            ordre.push_back("question");
            return p->future();
        };
        o.retenir = [this] { ++retenues; ordre.push_back("retenir"); return answeredVoid(retenue); };
        o.terminerSession = [this] { ++sessions; ordre.push_back("session"); return answeredVoid(session); };
        o.detruire = [this] { ++destructions; ordre.push_back("detruire"); return answeredVoid(destruction); };
        o.quitterDeForce = [this] { ++sorties; ordre.push_back("quitter"); return answeredVoid(sortie); };
        // Short delays keep the tests fast; the 30 ms limit is the one quoted in the destroy
        // warning.
        o.delaiTelemetrieMs = 20;
        o.delaiDestructionMs = 30;
        o.contexte = &contexte;
        return o;
    }

    void repondre(bool oui)
    {
        // Settles only the most recent question.
        auto p = questions.back();
        p->addResult(oui);
        p->finish();
    }
};

bool finishes(QFuture<void> f)
{
    // qWaitFor runs the event loop while it waits, so timers and continuations fire; it gives up
    // after 5 s.
    return QTest::qWaitFor([&] { return f.isFinished(); }, 5000);
}

} // namespace

TEST(Fermeture, ASavedProjectClosesWithoutQuestionNorAcknowledgement)
{
    Fenetre f;
    auto handler = creerGestionnaireFermeture(f.options());
    ASSERT_TRUE(finishes(handler()));
    // An unmodified window skips both the acknowledgement and the question, and the forced quit is
    // never needed.
    EXPECT_EQ(f.ordre, (std::vector<QString>{"session", "detruire"}));
}

TEST(Fermeture, CancellingTheQuestionKeepsTheWindow)
{
    Fenetre f;
    f.modifie = true;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> done = handler();
    // The acknowledgement is sent before the question is asked.
    EXPECT_EQ(f.ordre, (std::vector<QString>{"retenir", "question"}));
    f.repondre(false);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(f.destructions, 0);
    EXPECT_EQ(f.sessions, 0);
    EXPECT_TRUE(f.modifie);
    // Asked again at the next request.
    handler();
    EXPECT_EQ(f.questions.size(), 2u);
}

TEST(Fermeture, RequestsDuringTheQuestionAreAcknowledgedOnly)
{
    Fenetre f;
    f.modifie = true;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> first = handler();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(finishes(handler()));
    // 3 = the first request plus the two made while the question was open. Each later request is
    // only acknowledged and finishes at once, without a second question.
    EXPECT_EQ(f.retenues, 3);
    EXPECT_EQ(f.questions.size(), 1u);
    f.repondre(true);
    ASSERT_TRUE(finishes(first));
    EXPECT_EQ(f.destructions, 1);
}

TEST(Fermeture, ConfirmingEndsTheSessionWithinItsLimitThenDestroys)
{
    Fenetre f;
    f.modifie = true;
    f.session = Reponse::Jamais;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> done = handler();
    f.repondre(true);
    ASSERT_TRUE(finishes(done));
    // The session end never settles, yet destroy still follows, so the sequence does not wait on
    // it for ever.
    EXPECT_EQ(f.ordre, (std::vector<QString>{"retenir", "question", "session", "detruire"}));
    EXPECT_EQ(f.sorties, 0);
}

TEST(Fermeture, ADestroyThatNeverAnswersOrFailsEndsInTheForcedQuit)
{
    struct Case
    {
        Reponse destruction;
        QString warning;
    };
    const Case cases[] = {
        {Reponse::Jamais, "[Vellumo:Fermeture] destroy() sans réponse en 30 ms : sortie forcée"},
        {Reponse::Echec, "[Vellumo:Fermeture] destroy() refusé, sortie forcée : Error: refus"},
    };
    // Both a destroy that misses the 30 ms limit and one that fails lead to the forced quit and
    // one matching warning.
    for (const Case& c : cases) {
        LogCapture log;
        Fenetre f;
        f.destruction = c.destruction;
        auto handler = creerGestionnaireFermeture(f.options());
        ASSERT_TRUE(finishes(handler()));
        EXPECT_EQ(f.ordre, (std::vector<QString>{"session", "detruire", "quitter"}));
        EXPECT_EQ(log.count(c.warning), 1) << log.messages().join('\n').toStdString();
    }
}

TEST(Fermeture, ARefusedQuitLetsTheNextRequestCloseWithoutAskingAgain)
{
    LogCapture log;
    Fenetre f;
    f.modifie = true;
    f.destruction = Reponse::Echec;
    f.sortie = Reponse::Echec;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> first = handler();
    f.repondre(true);
    ASSERT_TRUE(finishes(first));
    // Here both destroy and the forced quit fail, and the failure is logged once.
    EXPECT_EQ(log.count("[Vellumo:Fermeture] sortie forcée refusée : Error: refus"), 1);

    f.sortie = Reponse::Immediate;
    ASSERT_TRUE(finishes(handler()));
    EXPECT_EQ(f.questions.size(), 1u);
    // The second request goes straight to the forced quit, with no new question and no
    // acknowledgement.
    EXPECT_EQ(f.sorties, 2);
    EXPECT_EQ(f.retenues, 1);
}

TEST(Fermeture, RequestsDuringTheClosingSequenceDoNothing)
{
    Fenetre f;
    f.destruction = Reponse::Jamais;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> first = handler();
    // The first request's destroy is still pending. A second request finishes at once without
    // acknowledging or starting another session, and the first one still ends through the forced
    // quit.
    EXPECT_TRUE(finishes(handler()));
    EXPECT_EQ(f.retenues, 0);
    EXPECT_EQ(f.sessions, 1);
    ASSERT_TRUE(finishes(first));
}

TEST(Fermeture, ARefusedAcknowledgementIsLoggedAndTheQuestionGoesOn)
{
    LogCapture log;
    Fenetre f;
    f.modifie = true;
    f.retenue = Reponse::Echec;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> done = handler();
    // Lets queued work run before the log is polled; the failed acknowledgement is only logged and
    // the question stays open.
    QTest::qWait(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.count("[Vellumo:Fermeture] signal « retenue » refusé : Error: refus") == 1; }, 2000));
    f.repondre(true);
    ASSERT_TRUE(finishes(done));
    EXPECT_EQ(f.destructions, 1);
}

TEST(Fermeture, AFailingQuestionClosesItAndKeepsTheWindow)
{
    Fenetre f;
    f.modifie = true;
    auto handler = creerGestionnaireFermeture(f.options());
    QFuture<void> done = handler();
    // A failing question makes the request's future carry that exception, and nothing is
    // destroyed.
    f.questions.back()->setException(std::make_exception_ptr(std::runtime_error("dialogue")));
    f.questions.back()->finish();
    ASSERT_TRUE(finishes(done));
    EXPECT_THROW(done.waitForFinished(), std::runtime_error);
    EXPECT_EQ(f.destructions, 0);
    // The question is closed: the next request asks again.
    handler();
    EXPECT_EQ(f.questions.size(), 2u);
}

TEST(CourseAvecExpiration, AnswersTheFirstToSettle)
{
    QObject context;
    // Each case races the future against a 10 ms limit.
    const auto race = [&](Reponse how) { return courseAvecExpiration(answeredVoid(how), 10, &context); };

    QFuture<IssueCourse> settled = race(Reponse::Immediate);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.isFinished(); }, 2000));
    EXPECT_EQ(settled.result(), IssueCourse::Reglee);

    QFuture<IssueCourse> expired = race(Reponse::Jamais);
    ASSERT_TRUE(QTest::qWaitFor([&] { return expired.isFinished(); }, 2000));
    EXPECT_EQ(expired.result(), IssueCourse::Expiree);

    QFuture<IssueCourse> failed = race(Reponse::Echec);
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed.isFinished(); }, 2000));
    EXPECT_THROW(failed.waitForFinished(), std::runtime_error);
}

TEST(TexteErreur, NamesTheErrorOrGivesTheText)
{
    // Standard exceptions get an "Error: " prefix, ErreurDelai gives its operation and limit in
    // ms, and a thrown QString comes back as it is.
    EXPECT_EQ(texteErreur(std::make_exception_ptr(std::runtime_error("disque plein"))), "Error: disque plein");
    EXPECT_EQ(texteErreur(std::make_exception_ptr(ErreurDelai("destroy", 2000))),
        "ErreurDelai: destroy : trop long (2000 ms)");
    EXPECT_EQ(texteErreur(std::make_exception_ptr(QStringLiteral("refusé"))), "refusé");
}

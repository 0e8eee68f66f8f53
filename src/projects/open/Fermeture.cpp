/*
 * Runs the page side of a window close as a chain of futures. One shared Gestionnaire keeps the
 * close state across requests: it asks about unsaved changes, then ends the session, destroys the
 * window and, when destroying fails or times out, quits by force. Each step settles through
 * whenSettled on the context object's thread, and each continuation captures a shared pointer to
 * the handler so it outlives the call that started it. courseAvecExpiration races a future against
 * a single-shot timer, and texteErreur renders captured exceptions for the log lines.
 */
#include "projects/open/Fermeture.h"

#include "core/Timeouts.h"
#include "core/Futures.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vellumo {

namespace {

const QString TAG = QStringLiteral("[Vellumo:Fermeture] ");

// Three flags shared by every request to one handler: a question is on screen, the closing
// sequence is under way, and the user has already agreed to lose the changes.
struct Etat
{
    bool questionOuverte = false;
    bool fermeture = false;
    bool confirme = false;
};

class Gestionnaire : public std::enable_shared_from_this<Gestionnaire>
{
public:
    explicit Gestionnaire(OptionsFermeture options)
        : m_options(std::move(options))
        , m_contexte(m_options.contexte)
    {
    }

    // Each request gets its own promise. A request that arrives during the question is only
    // acknowledged, and one that arrives during the closing sequence is dropped.
    QFuture<void> traiter()
    {
        // The page is gone: there is nobody left to decide.
        if (!m_contexte)
            return readyFuture();
        // A second request during the question is acknowledged again, so the shell keeps holding
        // the window, and it is answered at once.
        if (m_etat.questionOuverte) {
            retenir();
            return readyFuture();
        }
        if (m_etat.fermeture)
            return readyFuture();

        auto fin = std::make_shared<QPromise<void>>();
        fin->start();
        QFuture<void> answer = fin->future();

        bool modifie = false;
        try {
            modifie = m_options.estModifie && m_options.estModifie();
        } catch (...) {
            // Unknown counts as modified: asking is harmless, closing is not.
            modifie = true;
        }
        // Once the user has agreed (confirme), later requests skip the question, for example the
        // one after a failed forced quit resets fermeture.
        if (modifie && !m_etat.confirme) {
            m_etat.questionOuverte = true;
            // The acknowledgement goes out before the answer is awaited, not after the user
            // decides.
            retenir();
            auto self = shared_from_this();
            whenSettled(
                futureOfCall(m_options.confirmer), m_contexte.data(),
                [self, fin](bool oui) {
                    self->m_etat.questionOuverte = false;
                    // A refusal ends this request and leaves the window open, with no question
                    // marked open.
                    if (!oui) {
                        fin->finish();
                        return;
                    }
                    self->m_etat.confirme = true;
                    self->fermer(fin);
                },
                [self, fin](std::exception_ptr error) {
                    self->m_etat.questionOuverte = false;
                    fin->setException(error);
                    fin->finish();
                });
            return answer;
        }
        fermer(fin);
        return answer;
    }

private:
    // Nothing waits on this: a refused acknowledgement is only logged and never reaches the
    // request's future.
    void retenir()
    {
        whenSettled(
            futureOfCall(m_options.retenir), m_contexte.data(), [] {},
            [](std::exception_ptr error) {
                qWarning().noquote() << TAG + QStringLiteral("signal « retenue » refusé :") << texteErreur(error);
            });
    }

    void fermer(std::shared_ptr<QPromise<void>> fin)
    {
        // Set before anything is awaited, so requests that arrive during the sequence are dropped
        // by traiter.
        m_etat.fermeture = true;
        auto self = shared_from_this();
        // Both outcomes of the session race lead to destruction, so a session that fails or hangs
        // only delays closing by up to delaiTelemetrieMs.
        const auto apresSession = [self, fin] { self->detruire(fin); };
        // A session that fails or does not answer in time must not keep the
        // window open.
        whenSettled(courseAvecExpiration(futureOfCall(m_options.terminerSession), m_options.delaiTelemetrieMs, m_contexte),
            m_contexte.data(), [apresSession](IssueCourse) { apresSession(); },
            [apresSession](std::exception_ptr) { apresSession(); });
    }

    void detruire(std::shared_ptr<QPromise<void>> fin)
    {
        auto self = shared_from_this();
        const int limite = m_options.delaiDestructionMs;
        whenSettled(
            courseAvecExpiration(futureOfCall(m_options.detruire), limite, m_contexte), m_contexte.data(),
            [self, fin, limite](IssueCourse issue) {
                // Reglee means destroy answered in time. Expiree, after delaiDestructionMs (2000
                // ms by default), falls through to the forced quit.
                if (issue == IssueCourse::Reglee) {
                    fin->finish();
                    return;
                }
                qWarning().noquote() << TAG + QStringLiteral("destroy() sans réponse en ") + QString::number(limite)
                        + QStringLiteral(" ms : sortie forcée");
                self->quitter(fin);
            },
            [self, fin](std::exception_ptr error) {
                qWarning().noquote() << TAG + QStringLiteral("destroy() refusé, sortie forcée :") << texteErreur(error);
                self->quitter(fin);
            });
    }

    void quitter(std::shared_ptr<QPromise<void>> fin)
    {
        auto self = shared_from_this();
        whenSettled(
            futureOfCall(m_options.quitterDeForce), m_contexte.data(), [fin] { fin->finish(); },
            [self, fin](std::exception_ptr error) {
                qCritical().noquote() << TAG + QStringLiteral("sortie forcée refusée :") << texteErreur(error);
                // The next request runs the sequence again; the user who
                // already agreed is not asked twice.
                self->m_etat.fermeture = false;
                // The request's future still succeeds here: only a failed question fails it.
                fin->finish();
            });
    }

    OptionsFermeture m_options;
    QPointer<QObject> m_contexte;
    Etat m_etat;
};

} // namespace

// The lambda's capture keeps the one handler alive as long as the returned function, so its state
// spans every request.
GestionnaireFermeture creerGestionnaireFermeture(OptionsFermeture options)
{
    auto gestionnaire = std::make_shared<Gestionnaire>(std::move(options));
    return [gestionnaire] { return gestionnaire->traiter(); };
}

QFuture<IssueCourse> courseAvecExpiration(QFuture<void> future, int milliseconds, QObject* contexte)
{
    // Shared by the timer slot and the future's continuations. prendre lets only the first of them
    // settle the promise, and it schedules the timer's deletion.
    struct Course
    {
        QPromise<IssueCourse> promise;
        bool reglee = false;
        QPointer<QTimer> timer;

        bool prendre()
        {
            if (reglee)
                return false;
            reglee = true;
            if (timer)
                timer->deleteLater();
            return true;
        }
    };
    auto course = std::make_shared<Course>();
    course->promise.start();
    QFuture<IssueCourse> answer = course->promise.future();

    // Parented to contexte so the timer goes with the page. Its slot uses the timer as receiver,
    // so once the timer is deleted no late timeout can run.
    auto* timer = new QTimer(contexte);
    timer->setSingleShot(true);
    course->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [course] {
        if (!course->prendre())
            return;
        course->promise.addResult(IssueCourse::Expiree);
        course->promise.finish();
    });
    // Negative delays are clamped to 0, so -5 behaves like 0 and expires on the next pass of the
    // event loop.
    timer->start(std::max(0, milliseconds));

    // Both sides settle on the context's thread, so the flag needs no lock.
    whenSettled(
        std::move(future), contexte,
        [course] {
            if (!course->prendre())
                return;
            course->promise.addResult(IssueCourse::Reglee);
            course->promise.finish();
        },
        [course](std::exception_ptr error) {
            if (!course->prendre())
                return;
            course->promise.setException(asErrorObject(error));
            course->promise.finish();
        });
    return answer;
}

QString texteErreur(const std::exception_ptr& error)
{
    // A null pointer gives an empty string instead of rethrowing.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const ErreurDelai& e) {
        return QString::fromLatin1(ErreurDelai::NAME) + QStringLiteral(": ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    } catch (...) {
        // Values that are not std::exception, such as a thrown text, go to errorMessage.
        return errorMessage(error);
    }
}

} // namespace vellumo

#pragma once

// The page side of closing window `main` (module "fermeture"): every close
// request is held, the user is asked when the project has unsaved changes
// (the request is acknowledged to the shell meanwhile, so its watchdog leaves
// the window alone), the usage session ends, the window is destroyed, and
// when destroying fails or takes too long the program quits by force. All
// effects come in as options; the handler holds no platform code.
//
// Log lines: "[Vellumo:Fermeture] …".

#include <QFuture>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace vellumo {

struct OptionsFermeture
{
    // Whether the open project has unsaved changes, read at each request.
    std::function<bool()> estModifie;
    // Asks the user; true = close without saving.
    std::function<QFuture<bool>()> confirmer;
    // Acknowledges the current close request (the shell's
    // "fermeture_retenue").
    std::function<QFuture<void>()> retenir;
    // Ends the usage session.
    std::function<QFuture<void>()> terminerSession;
    // Destroys the window.
    std::function<QFuture<void>()> detruire;
    // The shell's "quitter_vellumo": ends the process with code 0.
    std::function<QFuture<void>()> quitterDeForce;
    int delaiTelemetrieMs = 1000;
    int delaiDestructionMs = 2000;
    // The page's thread: the handler's steps and races run there, and stop
    // when it goes.
    QObject* contexte = nullptr;
};

// Handles one close request; the window service has already held it (the
// default close is always prevented). The future ends when this request's
// handling ends: at once for a request met during the question or the
// closing sequence, else after the question, the session end, the destroy
// and, when needed, the forced quit. It fails only when the question fails.
using GestionnaireFermeture = std::function<QFuture<void>()>;

GestionnaireFermeture creerGestionnaireFermeture(OptionsFermeture options);

enum class IssueCourse { Reglee, Expiree };

// `future`'s outcome or, when `milliseconds` pass first, Expiree. A failure
// of `future` fails the answer. The raced operation is never cancelled; its
// late outcome is dropped. The timer lives on `contexte`'s thread.
QFuture<IssueCourse> courseAvecExpiration(QFuture<void> future, int milliseconds, QObject* contexte);

// For the logs: an error's name, ": " and its message ("Error" for an
// exception of no named kind); a thrown text as it stands.
QString texteErreur(const std::exception_ptr& error);

} // namespace vellumo

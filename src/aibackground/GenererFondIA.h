#pragma once

// One AI background from start to end: the work area and its framing, the
// reference of a print layout, one or two passes of the image service, and
// the clean-up into a JPEG at the work area's size. Every failure is an
// answer with a service code; only a broken dependency fails the future.

#include "aibackground/FondIAAtelier.h"
#include "aibackground/FondIAMoteurs.h"
#include "aibackground/FondIAResultats.h"
#include "document/Template.h"

#include <QFuture>
#include <QString>

#include <functional>

class QObject;

namespace vellumo {

struct DemandeFondIA
{
    Template modele;
    ContentType contentType = ContentType::Layout;
    const MoteurFondIA* moteur = nullptr;
    QString prompt;
};

struct DependancesFondIA
{
    FondIAAtelier atelier;
    std::function<QFuture<ResultatPasse>(const DemandePasse&)> demander;
};

// Runs on `context`'s thread (the interface thread); a context that goes
// away cancels the answer. Throws std::invalid_argument at once for video
// content, which never gets an AI background.
QFuture<ResultatFondIA> genererFondIA(const DemandeFondIA& demande, const DependancesFondIA& deps, QObject* context);

} // namespace vellumo

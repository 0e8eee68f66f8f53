/*
 * Drives one AI background through chained asynchronous steps that share a Generation record. For
 * layout content the workshop first makes a reference image and hole mask; then the first pass
 * asks the image service with the built prompt, an optional second pass reworks that image, and
 * the workshop retouches the result. Each callback runs on context and starts the next step, and
 * answer and fail each settle the promise at most once. A failed second pass falls back to a blend
 * of the first pass and keeps its code in the successful result. A failed reference, first pass or
 * retouch ends with a failure answer; only an exception from the transport in the first pass fails
 * the future.
 */
#include "aibackground/GenererFondIA.h"

#include "aibackground/FondIAConsignes.h"
#include "core/Timeouts.h"

#include <QPromise>

#include <stdexcept>

namespace vellumo {

using namespace codes_fond_ia;

namespace {

struct Generation
{
    DemandeFondIA demande;
    DependancesFondIA deps;
    QObject* context = nullptr;
    Cadrage cadrage;
    QString consigne;
    // Hole mask from the reference step; it stays null for content other than layouts.
    std::shared_ptr<const MasqueTrous> trous;
    // The current image: the first pass's, replaced by the second pass's when that succeeds.
    ImageSourcePtr image;
    // Fill mode handed to retouching; it switches to Fondu when the second pass fails.
    Remplissage remplissage = Remplissage::Aucun;
    // Set only when a second pass failed, and reported alongside the successful result.
    std::optional<QString> codeSecondePasse;
    QPromise<ResultatFondIA> promise;
    // Guards answer and fail so the promise is settled once.
    bool fini = false;

    void answer(ResultatFondIA r)
    {
        if (fini)
            return;
        fini = true;
        promise.addResult(std::move(r));
        promise.finish();
    }
    void fail(std::exception_ptr error)
    {
        if (fini)
            return;
        fini = true;
        promise.setException(std::move(error));
        promise.finish();
    }
};

using GenerationPtr = std::shared_ptr<Generation>;

QFuture<ResultatPasse> ask(const GenerationPtr& g, const DemandePasse& d)
{
    // A missing transport is a broken dependency. The throw reaches premierePasse, which fails the
    // future, or secondePasse, which falls back.
    if (!g->deps.demander)
        throw std::logic_error("genererFondIA : pas de transport");
    return g->deps.demander(d);
}

void retoucher(const GenerationPtr& g)
{
    QFuture<ImageRetouchee> f;
    try {
        // A synchronous throw from the workshop becomes an E_IMAGE answer.
        f = g->deps.atelier.retoucher(g->image, g->cadrage, g->trous, g->remplissage);
    } catch (...) {
        f = QFuture<ImageRetouchee>(); // handled below as a failure
        qWarning().noquote() << QStringLiteral("[fondIA] retouche en échec") << errorMessage(std::current_exception());
        g->answer(ResultatFondIA::echec(E_IMAGE));
        return;
    }
    whenSettled(
        f, g->context,
        [g](const ImageRetouchee& r) {
            ResultatFondIA ok;
            ok.ok = true;
            ok.image = r.image;
            ok.largeur = r.largeur;
            ok.hauteur = r.hauteur;
            // Retouching succeeded, but a second pass had failed: the image is the first pass's,
            // and the code tells why.
            if (g->codeSecondePasse) {
                ok.secondePasseEchouee = true;
                ok.codeSecondePasse = *g->codeSecondePasse;
            }
            g->answer(std::move(ok));
        },
        [g](const std::exception_ptr& error) {
            qWarning().noquote() << QStringLiteral("[fondIA] retouche en échec") << errorMessage(error);
            g->answer(ResultatFondIA::echec(E_IMAGE));
        });
}

void secondePasse(const GenerationPtr& g)
{
    const auto fallback = [g](const QString& code) {
        qWarning().noquote() << QStringLiteral("[fondIA] seconde passe en échec : ") + code +
                QStringLiteral("_PASSE2 — repli fondu sur la 1re passe");
        // The blend fill is applied to the first-pass image still held in g->image.
        g->codeSecondePasse = code;
        g->remplissage = Remplissage::Fondu;
        retoucher(g);
    };
    DemandePasse d;
    d.moteur = g->demande.moteur;
    // The second pass uses its fixed prompt and the first-pass image as reference, with the same
    // ratio.
    d.consigne = QString::fromUtf8(CONSIGNE_SECONDE_PASSE.data(), qsizetype(CONSIGNE_SECONDE_PASSE.size()));
    d.ratio = g->cadrage.ratio;
    d.reference = g->image;
    QFuture<ResultatPasse> f;
    try {
        f = ask(g, d);
    } catch (...) {
        fallback(QString::fromLatin1(E_SERVICE));
        return;
    }
    whenSettled(
        f, g->context,
        [g, fallback](const ResultatPasse& r) {
            if (!r.ok || !r.image) {
                // An ok pass with no image also falls back; E_SERVICE stands in when no code came.
                fallback(r.code.isEmpty() ? QString::fromLatin1(E_SERVICE) : r.code);
                return;
            }
            g->image = r.image;
            retoucher(g);
        },
        [fallback](const std::exception_ptr&) { fallback(QString::fromLatin1(E_SERVICE)); });
}

void premierePasse(const GenerationPtr& g, ImageSourcePtr reference)
{
    DemandePasse d;
    d.moteur = g->demande.moteur;
    d.consigne = g->consigne;
    d.ratio = g->cadrage.ratio;
    d.reference = std::move(reference);
    QFuture<ResultatPasse> f;
    try {
        f = ask(g, d);
    } catch (...) {
        g->fail(std::current_exception());
        return;
    }
    whenSettled(
        f, g->context,
        [g](const ResultatPasse& r) {
            if (!r.ok || !r.image) {
                // An ok answer without an image is reported as E_IMAGE; the after-debit flag and
                // recharge link are carried over to the final answer.
                ResultatFondIA echec = ResultatFondIA::echec(r.ok ? QString::fromLatin1(E_IMAGE) : r.code);
                echec.apresDebit = r.apresDebit;
                echec.lienRecharge = r.lienRecharge;
                g->answer(std::move(echec));
                return;
            }
            g->image = r.image;
            // The number of passes depends on the engine and the content type.
            if (nombreDePasses(*g->demande.moteur, g->demande.contentType) > 1)
                secondePasse(g);
            else
                retoucher(g);
        },
        [g](const std::exception_ptr& error) { g->fail(error); });
}

} // namespace

QFuture<ResultatFondIA> genererFondIA(const DemandeFondIA& demande, const DependancesFondIA& deps, QObject* context)
{
    if (demande.contentType == ContentType::Video)
        throw std::invalid_argument("genererFondIA : contentType « video » n'est jamais un fond IA valide");
    if (!demande.moteur)
        throw std::invalid_argument("genererFondIA : moteur absent");

    auto g = std::make_shared<Generation>();
    g->demande = demande;
    g->deps = deps;
    g->context = context;
    g->promise.start();
    QFuture<ResultatFondIA> future = g->promise.future();

    // The ratio and the prompt both come from the work area's canvas size in pixels.
    const Template zone = zoneDeTravail(demande.modele);
    const QSize size = canvasPixelSize(zone.canvas);
    g->cadrage = choisirRatio(size.width(), size.height());
    // Layout content builds a mask-style prompt and needs the reference first; any other accepted
    // type goes straight to the first pass without a reference.
    const bool masque = demande.contentType == ContentType::Layout;
    g->consigne = construireConsigne(masque ? TypeConsigne::Masque : TypeConsigne::Ecran, demande.prompt, size.width(),
        size.height(), demande.moteur->id);

    if (!masque) {
        premierePasse(g, nullptr);
        return future;
    }
    // A reference step that throws or fails ends with an E_IMAGE answer rather than an exception.
    const auto unreadable = [g](const std::exception_ptr& error) {
        qWarning().noquote() << QStringLiteral("[fondIA] référence illisible") << errorMessage(error);
        g->answer(ResultatFondIA::echec(E_IMAGE));
    };
    QFuture<ReferenceEtTrous> reference;
    try {
        reference = g->deps.atelier.referenceEtTrous(zone, g->cadrage);
    } catch (...) {
        unreadable(std::current_exception());
        return future;
    }
    whenSettled(
        reference, context,
        [g](const ReferenceEtTrous& r) {
            g->trous = r.trous;
            premierePasse(g, r.reference);
        },
        unreadable);
    return future;
}

} // namespace vellumo

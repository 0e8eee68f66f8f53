/*
 * Turns each creation request of the new-project dialog into a future that settles once the
 * project is open. Blank canvases and built-in templates go to the open-project hooks, then to the
 * editor through navigateAfter. Collection designs build a chain of futures with chain: load the
 * pattern or the finished member, lay it onto the layout or format and, for print and screen, wait
 * for a background resolver. finish then hands the document to newProjectFromTemplate, closes the
 * dialog and logs how long reading and opening took. Every continuation runs on this object's
 * thread.
 */
#include "home/HomeCreationService.h"

#include "core/Json.h"
#include "core/Timeouts.h"
#include "kit/I18n.h"
#include "projects/ProjectTags.h"
#include "core/Futures.h"

#include <QDateTime>
#include <QDebug>
#include <QPromise>

#include <stdexcept>

namespace vellumo {

namespace {

// Wall-clock milliseconds; only differences are used, for the durations finish logs.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

HomeCreationService::HomeCreationService(CollectionFunctions collections, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_collections(std::move(collections))
    , m_hooks(std::move(hooks))
{
}

// Passes the opening's answer through unchanged, after sending the user to the editor whether or
// not a new project was opened; a failed opening fails the result with the same exception and does
// not navigate.
QFuture<bool> HomeCreationService::navigateAfter(QFuture<bool> opening)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    whenSettled(
        opening, this,
        [this, promise](bool answer) {
            // The editor shows whatever is open, the kept project included.
            if (m_hooks.navigateToEditor)
                m_hooks.navigateToEditor();
            promise->addResult(answer);
            promise->finish();
        },
        [promise](std::exception_ptr error) {
            promise->setException(error);
            promise->finish();
        });
    return promise->future();
}

QFuture<bool> HomeCreationService::creerAuxDimensions(double width, double height, bool twoCut, ContentType type)
{
    // futureOfCall wraps the hook's call, so a throw from it reaches navigateAfter as a failed
    // future instead of escaping this method.
    return navigateAfter(futureOfCall<bool>([&] { return m_hooks.newProject(width, height, twoCut, type); }));
}

QFuture<bool> HomeCreationService::creerDepuisGabarit(const ProjectFile& file)
{
    // A built-in layout starts a project like a blank canvas does, under the
    // default name, as it does from the editor.
    return navigateAfter(futureOfCall<bool>([&] { return m_hooks.newProjectFromTemplate(file, QString()); }));
}

// A failure of the first future and a failure of next share the one fail handler, so the result
// settles once, whichever step breaks. next runs only after first has a value, and the future it
// returns is awaited before the result takes its value; the collection creations nest chains
// inside next.
template <class T, class U>
QFuture<U> HomeCreationService::chain(QFuture<T> first, std::function<QFuture<U>(const T&)> next)
{
    auto promise = std::make_shared<QPromise<U>>();
    promise->start();
    const auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    whenSettled(
        first, this,
        [this, promise, next, fail](const T& value) {
            whenSettled(
                futureOfCall<U>([&] { return next(value); }), this,
                [promise](const U& result) {
                    promise->addResult(result);
                    promise->finish();
                },
                fail);
        },
        fail);
    return promise->future();
}

// Tries the localizedText function for the current language, then the entry for that language,
// then the English one, then own. For example, with language "fr", no localizedText function and
// names holding only "en" → "Spring", the result is "Spring".
QString HomeCreationService::collectionName(const QHash<QString, QString>& names, const QString& own) const
{
    const QString language = m_hooks.language ? m_hooks.language() : I18n::currentLanguage();
    QString text = m_collections.localizedText ? m_collections.localizedText(names, language) : QString();
    if (text.isEmpty())
        text = names.value(language);
    if (text.isEmpty())
        text = names.value(QStringLiteral("en"));
    return text.isEmpty() ? own : text;
}

// A collection without a resolver function gets a ready null resolver, so callers chain on it the
// same way in both cases.
QFuture<FondResolverPtr> HomeCreationService::resolver(const ProjectFile& pattern)
{
    if (!m_collections.fondResolver)
        return readyFuture(FondResolverPtr());
    // resolverLimitMs defaults to RESOLVER_LIMIT_MS, 20000 ms; past it a null resolver is
    // answered.
    QFuture<FondResolverPtr> preparing =
        futureOfCall<FondResolverPtr>([&] { return m_collections.fondResolver(pattern); });
    // A resolver that takes too long is given up: the design is laid out
    // without it rather than never.
    return withTimeoutOrFallback(std::move(preparing), m_hooks.resolverLimitMs, FondResolverPtr(),
        QStringLiteral("[HomePage] préparation du fond"));
}

// Answers true once newProjectFromTemplate has settled, whatever it answered; the dialog is
// closed, the editor shown and the durations logged only when it opened a project. A failure at
// any step is passed to onError and answered as false instead of failing this future.
QFuture<bool> HomeCreationService::finish(
    QFuture<ProjectFile> document, qint64 start, std::function<void(std::exception_ptr)> onError)
{
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const auto fail = [promise, onError](std::exception_ptr error) {
        onError(error);
        promise->addResult(false);
        promise->finish();
    };
    whenSettled(
        document, this,
        [this, promise, start, fail](ProjectFile file) {
            // readyAt splits the time since start into reading the document and opening it.
            const qint64 readyAt = nowMs();
            // The project takes the name in the document's metadata, or an empty one, which
            // newProjectFromTemplate turns into the default name.
            const QString name = QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
            whenSettled(
                futureOfCall<bool>([&] { return m_hooks.newProjectFromTemplate(file, name); }), this,
                [this, promise, start, readyAt](bool opened) {
                    if (opened) {
                        if (m_hooks.closeDialog)
                            m_hooks.closeDialog();
                        if (m_hooks.navigateToEditor)
                            m_hooks.navigateToEditor();
                        qInfo().noquote() << "[creation] CREATION_DUREES lecture" << (readyAt - start) << "ouverture"
                                          << (nowMs() - readyAt);
                    }
                    promise->addResult(true);
                    promise->finish();
                },
                fail);
        },
        fail);
    return promise->future();
}

QFuture<bool> HomeCreationService::creerDepuisCollection(const QString& slug, const QString& layoutId)
{
    const qint64 start = nowMs();
    const std::optional<CollectionCard> card =
        m_collections.findCollectionCard ? m_collections.findCollectionCard(slug, layoutId) : std::nullopt;
    // An unknown layout answers false at once, with this warning only.
    if (!card) {
        qWarning().noquote() << "[HomePage] déclinaison collection introuvable" << slug << layoutId;
        return readyFuture(false);
    }
    // For example, a collection named "Spring" with format "A4" gives "Spring — A4".
    const QString name = collectionName(card->names, card->collectionName) + QStringLiteral(" — ") + card->format;
    const QStringList tags = {tagRef(card->reference)};
    QFuture<ProjectFile> document;
    // A finished member is copied under the new name and tags, with no re-laying and no background
    // resolver.
    if (card->provenance == QLatin1String("realise") && !card->memberPath.isEmpty()) {
        document = chain<ProjectFile, ProjectFile>(
            futureOfCall<ProjectFile>([&] { return m_collections.loadCollectionMember(*card); }),
            [this, name, tags](const ProjectFile& member) {
                return readyFuture(m_collections.copierDocument(member, name, tags));
            });
    } else if (card->pattern.isEmpty()) {
        // With neither a finished member nor a pattern the document fails at once, so finish logs
        // the error and answers false.
        document = failedFuture<ProjectFile>(std::make_exception_ptr(
            std::runtime_error("aucun patron pour le masque « " + layoutId.toStdString() + " »")));
    } else {
        // The pattern of the layout's own group: each group of a collection
        // has its own design.
        const CollectionCard found = *card;
        document = chain<ProjectFile, ProjectFile>(
            futureOfCall<ProjectFile>([&] { return m_collections.loadPattern(found.slug, found.pattern); }),
            [this, found, name, tags](const ProjectFile& pattern) {
                // Pattern, then built-in layout, then resolver: the re-laying needs all three, and
                // the copies captured here outlive this call.
                return chain<ProjectFile, ProjectFile>(m_collections.loadBuiltinTemplate(found),
                    [this, pattern, name, tags](const ProjectFile& layout) {
                        return chain<FondResolverPtr, ProjectFile>(
                            resolver(pattern), [this, pattern, layout, name, tags](const FondResolverPtr& fond) {
                                return m_collections.declinerSurGabarit(pattern, layout, name, tags, fond);
                            });
                    });
            });
    }
    return finish(document, start, [slug, layoutId](std::exception_ptr error) {
        qCritical().noquote() << "[HomePage] création depuis collection échouée" << slug << layoutId << errorMessage(error);
    });
}

QFuture<bool> HomeCreationService::creerEcranDeCollection(const QString& slug, const QString& formatId)
{
    return creerFormat(slug, formatId, false);
}

QFuture<bool> HomeCreationService::creerVideoDeCollection(const QString& slug, const QString& formatId)
{
    return creerFormat(slug, formatId, true);
}

// video selects among the collection's videos and skips the background resolver.
QFuture<bool> HomeCreationService::creerFormat(const QString& slug, const QString& formatId, bool video)
{
    const qint64 start = nowMs();
    const std::optional<CollectionFormat> format =
        m_collections.findCollectionFormat ? m_collections.findCollectionFormat(slug, formatId, video) : std::nullopt;
    if (!format) {
        qWarning().noquote() << (video ? "[HomePage] vidéo de collection introuvable" : "[HomePage] écran de collection introuvable")
                             << slug << formatId;
        return readyFuture(false);
    }
    // The nameScreen or nameVideo text takes the collection's display name as its "nom" parameter;
    // the one tag refers to the format id.
    const QString name = I18n::t(video ? QStringLiteral("projectGallery.nameVideo") : QStringLiteral("projectGallery.nameScreen"),
        {{QStringLiteral("nom"), collectionName(format->names, format->collectionName)}});
    const QStringList tags = {tagRef(format->formatId)};
    const CollectionFormat found = *format;
    // The format's own pattern, not another format's of the same collection.
    QFuture<ProjectFile> document = chain<ProjectFile, ProjectFile>(
        futureOfCall<ProjectFile>([&] { return m_collections.loadPattern(found.slug, found.pattern); }),
        [this, found, name, tags, video](const ProjectFile& pattern) -> QFuture<ProjectFile> {
            // A video has no background to resolve.
            if (video)
                return m_collections.declinerEnVideo(pattern, found.width, found.height, name, tags);
            // Screens wait for the resolver, which after resolverLimitMs gives way to a null one.
            return chain<FondResolverPtr, ProjectFile>(
                resolver(pattern), [this, found, pattern, name, tags](const FondResolverPtr& fond) {
                    return m_collections.declinerEnEcran(pattern, found.width, found.height, name, tags, fond);
                });
        });
    return finish(document, start, [slug, formatId, video](std::exception_ptr error) {
        qCritical().noquote() << (video ? "[HomePage] création vidéo depuis collection échouée"
                                        : "[HomePage] création écran depuis collection échouée")
                              << slug << formatId << errorMessage(error);
    });
}

} // namespace vellumo

#include "moc_HomeCreationService.cpp"

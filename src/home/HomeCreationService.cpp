#include "home/HomeCreationService.h"

#include "core/Json.h"
#include "core/Timeouts.h"
#include "frame/base/I18n.h"
#include "projects/ProjectTags.h"

#include <QDateTime>
#include <QDebug>
#include <QPromise>

namespace vellumo {

namespace {

template <class T>
QFuture<T> ready(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// Starts `start`, turning a throw into a failed future.
template <class T>
QFuture<T> started(const std::function<QFuture<T>()>& start)
{
    try {
        return start();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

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
    return navigateAfter(started<bool>([&] { return m_hooks.newProject(width, height, twoCut, type); }));
}

QFuture<bool> HomeCreationService::creerDepuisGabarit(const ProjectFile& file)
{
    const QString name = QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
    return navigateAfter(started<bool>([&] { return m_hooks.newProjectFromTemplate(file, name); }));
}

QString HomeCreationService::collectionName(const QHash<QString, QString>& names, const QString& own) const
{
    const QString language = m_hooks.language ? m_hooks.language() : I18n::instance().language();
    QString text = m_collections.localizedText ? m_collections.localizedText(names, language) : QString();
    if (text.isEmpty())
        text = names.value(language);
    if (text.isEmpty())
        text = names.value(QStringLiteral("en"));
    return text.isEmpty() ? own : text;
}

QFuture<FondResolverPtr> HomeCreationService::resolver(const ProjectFile& pattern)
{
    if (!m_collections.fondResolver)
        return ready(FondResolverPtr());
    QFuture<FondResolverPtr> preparing =
        started<FondResolverPtr>([&] { return m_collections.fondResolver(pattern); });
    // A resolver that takes too long is given up: the design is laid out
    // without it rather than never.
    return withTimeoutOrFallback(std::move(preparing), m_hooks.resolverLimitMs, FondResolverPtr(),
        QStringLiteral("[HomePage] préparation du fond"));
}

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
            const qint64 readyAt = nowMs();
            const QString name = QString::fromStdString(jsonStringOr(file.metadata, "name", ""));
            whenSettled(
                started<bool>([&] { return m_hooks.newProjectFromTemplate(file, name); }), this,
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
    if (!card) {
        qWarning().noquote() << "[HomePage] déclinaison collection introuvable" << slug << layoutId;
        return ready(false);
    }
    const QString name = collectionName(card->names, card->collectionName) + QStringLiteral(" — ") + card->format;
    const QStringList tags = {tagRef(card->reference)};
    auto document = std::make_shared<QPromise<ProjectFile>>();
    document->start();
    const auto failed = [document](std::exception_ptr error) {
        document->setException(error);
        document->finish();
    };
    if (card->provenance == QLatin1String("realise") && !card->memberPath.isEmpty()) {
        whenSettled(
            started<ProjectFile>([&] { return m_collections.loadCollectionMember(*card); }), this,
            [this, document, name, tags, failed](ProjectFile member) {
                try {
                    document->addResult(m_collections.copierDocument(member, name, tags));
                    document->finish();
                } catch (...) {
                    failed(std::current_exception());
                }
            },
            failed);
    } else {
        whenSettled(
            started<ProjectFile>([&] { return m_collections.loadPattern(slug); }), this,
            [this, card = *card, document, name, tags, failed](ProjectFile pattern) {
                whenSettled(
                    started<ProjectFile>([&] { return m_collections.loadBuiltinTemplate(card); }), this,
                    [this, pattern, document, name, tags, failed](ProjectFile layout) {
                        whenSettled(
                            resolver(pattern), this,
                            [this, pattern, layout, document, name, tags, failed](FondResolverPtr fond) {
                                try {
                                    document->addResult(m_collections.declinerSurGabarit(pattern, layout, name, tags, fond));
                                    document->finish();
                                } catch (...) {
                                    failed(std::current_exception());
                                }
                            },
                            failed);
                    },
                    failed);
            },
            failed);
    }
    return finish(document->future(), start, [slug, layoutId](std::exception_ptr error) {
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

QFuture<bool> HomeCreationService::creerFormat(const QString& slug, const QString& formatId, bool video)
{
    const qint64 start = nowMs();
    const std::optional<CollectionFormat> format =
        m_collections.findCollectionFormat ? m_collections.findCollectionFormat(slug, formatId, video) : std::nullopt;
    if (!format) {
        qWarning().noquote() << (video ? "[HomePage] vidéo de collection introuvable" : "[HomePage] écran de collection introuvable")
                             << slug << formatId;
        return ready(false);
    }
    const QString name = I18n::t(video ? QStringLiteral("projectGallery.nameVideo") : QStringLiteral("projectGallery.nameScreen"),
        {{QStringLiteral("nom"), collectionName(format->names, format->collectionName)}});
    const QStringList tags = {tagRef(format->formatId)};
    auto document = std::make_shared<QPromise<ProjectFile>>();
    document->start();
    const auto failed = [document](std::exception_ptr error) {
        document->setException(error);
        document->finish();
    };
    const auto lay = [this, format = *format, document, name, tags, failed, video](const ProjectFile& pattern,
                         const FondResolverPtr& fond) {
        try {
            document->addResult(video ? m_collections.declinerEnVideo(pattern, format.width, format.height, name, tags)
                                      : m_collections.declinerEnEcran(pattern, format.width, format.height, name, tags, fond));
            document->finish();
        } catch (...) {
            failed(std::current_exception());
        }
    };
    whenSettled(
        started<ProjectFile>([&] { return m_collections.loadPattern(slug); }), this,
        [this, lay, failed, video](ProjectFile pattern) {
            // A video has no background to resolve.
            if (video) {
                lay(pattern, nullptr);
                return;
            }
            whenSettled(
                resolver(pattern), this, [lay, pattern](FondResolverPtr fond) { lay(pattern, fond); }, failed);
        },
        failed);
    return finish(document->future(), start, [slug, formatId, video](std::exception_ptr error) {
        qCritical().noquote() << (video ? "[HomePage] création vidéo depuis collection échouée"
                                        : "[HomePage] création écran depuis collection échouée")
                              << slug << formatId << errorMessage(error);
    });
}

} // namespace vellumo

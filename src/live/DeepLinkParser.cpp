/*
 * Turns an incoming link text into a DeepLinkResult. LinkUrl::read does the parsing, and a read
 * failure becomes Invalide with the reader's reason. A web link carrying "evenement" becomes
 * EvenementWeb. For the program's own scheme each request name is checked on its own to fill the
 * matching field; the type becomes LienBureau only when at least one request field was filled, and
 * stays Aucun otherwise.
 */
#include "live/DeepLinkParser.h"

#include "live/LinkUrl.h"

namespace vellumo {

namespace {

const QString PROGRAM_SCHEME = QStringLiteral("vellumo");

bool names(const LinkUrl& url, const QString& request)
{
    return url.host == request || url.path == QLatin1Char('/') + request ||
        url.path == QLatin1String("//") + request;
}

std::optional<MaskReference> maskReferenceOf(const LinkUrl& url)
{
    // Absent parameters become empty texts; whether they make a valid reference is left to
    // MaskReference::fromTexts.
    return MaskReference::fromTexts(url.queryValue(QStringLiteral("event_id")).value_or(QString()),
        url.queryValue(QStringLiteral("event_name")).value_or(QString()),
        url.queryValue(QStringLiteral("mask_id")).value_or(QString()),
        url.queryValue(QStringLiteral("mode")).value_or(QString()));
}

DeepLinkResult invalid(const QString& reason)
{
    DeepLinkResult result;
    result.type = DeepLinkResult::Type::Invalide;
    result.raison = reason;
    return result;
}

} // namespace

QString toString(DeepLinkResult::Type type)
{
    switch (type) {
    case DeepLinkResult::Type::LienBureau:
        return QStringLiteral("lien-bureau");
    case DeepLinkResult::Type::Aucun:
        return QStringLiteral("aucun");
    case DeepLinkResult::Type::EvenementWeb:
        return QStringLiteral("evenement-web");
    case DeepLinkResult::Type::Invalide:
        return QStringLiteral("invalide");
    }
    // Reached only for a value outside the enumerators; answers an empty text.
    return {};
}

DeepLinkResult parseDeepLink(const QString& text)
{
    QString error;
    const auto url = LinkUrl::read(text, &error);
    if (!url)
        return invalid(error);

    DeepLinkResult result;
    if ((url->scheme == QLatin1String("http") || url->scheme == QLatin1String("https")) &&
        url->queryValue(QStringLiteral("evenement"))) {
        result.type = DeepLinkResult::Type::EvenementWeb;
        return result;
    }
    if (url->scheme != PROGRAM_SCHEME)
        return result;

    if (names(*url, QStringLiteral("publish"))) {
        const QString eventId = url->queryValue(QStringLiteral("event_id")).value_or(QString());
        if (!eventId.isEmpty()) {
            // queryValue has already form-decoded the name once. This second, strict pass turns
            // "%2541" into "A", and a malformed escape (such as a lone "%" left by the first pass)
            // makes the whole link Invalide.
            const auto eventName =
                decodeUriComponentStrict(url->queryValue(QStringLiteral("event_name")).value_or(QString()));
            if (!eventName)
                return invalid(QStringLiteral("URI malformed"));
            result.publier = PublishRequest{eventId, *eventName};
        }
    }
    if (names(*url, QStringLiteral("open"))) {
        const QString project = url->queryValue(QStringLiteral("project")).value_or(QString());
        if (!project.isEmpty()) {
            result.ouvrirProjet = project;
            // The fallback mask is read only alongside a non-empty project, and stays empty when
            // its parameters don't form a valid reference.
            result.masqueDeSecours = maskReferenceOf(*url);
        }
    }
    if (names(*url, QStringLiteral("import-mask")))
        result.importerMasque = maskReferenceOf(*url);

    // masqueDeSecours is not counted, since it is only ever set together with ouvrirProjet.
    if (result.publier || result.ouvrirProjet || result.importerMasque)
        result.type = DeepLinkResult::Type::LienBureau;
    return result;
}

} // namespace vellumo

/*
 * Turns a failed live-engine call into a message and a class. failureMessage rethrows the stored
 * exception to read its text. classerEchecMoteurLive uses that text and the exception itself to
 * tell a scope refusal from an unanswered request, and logs a warning for each case.
 */
#include "live/LiveEngineFailure.h"

#include "config/ServiceError.h"

#include <QDebug>

namespace vellumo {

QString toString(EchecMoteurLive kind)
{
    return kind == EchecMoteurLive::HorsPortee ? QStringLiteral("hors-portee") : QStringLiteral("reseau");
}

QString failureMessage(const std::exception_ptr& error)
{
    // A null pointer carries no failure, so the message is empty rather than the generic text.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

EchecMoteurLive classerEchecMoteurLive(
    const QString& label, const std::exception_ptr& error, const QString& scopeEndpoint)
{
    const QString message = failureMessage(error);
    // Both the exception and its text are checked, so a refusal known only through its message
    // still counts as HorsPortee.
    if (isScopeRefusal(error) || isScopeRefusal(message)) {
        qWarning().noquote() << QStringLiteral("[Vellumo] ") + label +
                QStringLiteral(" : la requête N'EST JAMAIS PARTIE — l'URL visée est hors de la portée de "
                               "http:allow-fetch (") +
                scopeEndpoint +
                QStringLiteral("). Ce n'est PAS une panne du moteur Live, et le rallumer n'y changera rien. "
                               "Message brut : ") +
                message;
        return EchecMoteurLive::HorsPortee;
    }
    qWarning().noquote() << QStringLiteral("[Vellumo] ") + label +
            QStringLiteral(" : le moteur Live n'a pas répondu (la requête est bien partie). Message brut : ") + message;
    return EchecMoteurLive::Reseau;
}

} // namespace vellumo

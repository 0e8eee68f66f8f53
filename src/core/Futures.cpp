#include "core/Futures.h"

#include <QDebug>
#include <QException>

namespace vellumo {

namespace {

// QtConcurrent wraps what is not a QException in QUnhandledException; the
// error that matters is the one inside.
std::exception_ptr unwrapped(const std::exception_ptr& error)
{
    std::exception_ptr current = error;
    while (current) {
        try {
            std::rethrow_exception(current);
        } catch (const QUnhandledException& wrapped) {
            if (!wrapped.exception())
                return current;
            current = wrapped.exception();
            continue;
        } catch (...) {
            return current;
        }
    }
    return current;
}

} // namespace

OperationAnnulee::OperationAnnulee()
    : std::runtime_error("opération annulée")
{
}

QString errorMessage(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(unwrapped(error));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& text) {
        return text;
    } catch (const std::string& text) {
        return QString::fromStdString(text);
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
    }
    return {};
}

QString errorText(const std::exception_ptr& error)
{
    const QString text = errorMessage(error);
    return text.isEmpty() ? QStringLiteral("erreur inconnue") : text;
}

std::exception_ptr asErrorObject(const std::exception_ptr& error)
{
    if (!error)
        return error;
    const std::exception_ptr inner = unwrapped(error);
    try {
        std::rethrow_exception(inner);
    } catch (const QUnhandledException&) {
        return inner;
    } catch (const std::exception&) {
        return inner;
    } catch (const QString& text) {
        return std::make_exception_ptr(std::runtime_error(text.toStdString()));
    } catch (const std::string& text) {
        return std::make_exception_ptr(std::runtime_error(text));
    } catch (const char* text) {
        return std::make_exception_ptr(std::runtime_error(text ? text : ""));
    } catch (...) {
    }
    return inner;
}

bool isCancellation(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(unwrapped(error));
    } catch (const OperationAnnulee&) {
        return true;
    } catch (...) {
    }
    return false;
}

namespace detail {

void logHandlerFailure(const char* operation, const std::exception_ptr& error)
{
    const QString name = operation && *operation ? QString::fromUtf8(operation) : QStringLiteral("tâche");
    qCritical().noquote() << name + QStringLiteral(" : erreur inattendue dans le traitement du résultat : ")
            + errorText(error);
}

void queueOn(const QPointer<QObject>& context, std::function<void()> deliver)
{
    // The pointer is read once: a context deleted after this point drops
    // the queued call with its other pending events.
    if (QObject* target = context.data())
        QMetaObject::invokeMethod(target, std::move(deliver), Qt::QueuedConnection);
}

} // namespace detail

} // namespace vellumo

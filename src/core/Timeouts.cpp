#include "core/Timeouts.h"

#include <QDebug>

namespace vellumo {

ErreurDelai::ErreurDelai(QString label, int milliseconds)
    : std::runtime_error(
        (label + QStringLiteral(" : trop long (") + QString::number(milliseconds) + QStringLiteral(" ms)")).toStdString())
    , m_label(std::move(label))
    , m_milliseconds(milliseconds)
{
}

OperationAnnulee::OperationAnnulee()
    : std::runtime_error("opération annulée")
{
}

QString errorMessage(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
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
    try {
        std::rethrow_exception(error);
    } catch (const std::exception&) {
        return error;
    } catch (const QString& text) {
        return std::make_exception_ptr(std::runtime_error(text.toStdString()));
    } catch (const std::string& text) {
        return std::make_exception_ptr(std::runtime_error(text));
    } catch (const char* text) {
        return std::make_exception_ptr(std::runtime_error(text ? text : ""));
    } catch (...) {
    }
    return error;
}

namespace detail {

void logFallback(const QString& label, const QString& message)
{
    qWarning().noquote() << label + QStringLiteral(" : ") + message + QStringLiteral(" → repli");
}

} // namespace detail

} // namespace vellumo

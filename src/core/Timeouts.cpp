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

namespace detail {

void logFallback(const QString& label, const QString& message)
{
    qWarning().noquote() << label + QStringLiteral(" : ") + message + QStringLiteral(" → repli");
}

} // namespace detail

} // namespace vellumo

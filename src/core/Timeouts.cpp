#include "core/Timeouts.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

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

void keepWithThread(QObject* object)
{
    QThread* thread = QThread::currentThread();
    if (QCoreApplication* application = QCoreApplication::instance(); application && application->thread() == thread) {
        object->setParent(application);
        return;
    }
    // `finished` is emitted by the thread itself as it ends: the object is
    // deleted on its own thread. The connection goes with the object.
    QObject::connect(thread, &QThread::finished, object, [object] { delete object; }, Qt::DirectConnection);
}

} // namespace detail

} // namespace vellumo

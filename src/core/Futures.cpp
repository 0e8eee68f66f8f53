#include "core/Futures.h"

#include <QDebug>
#include <QException>
#include <QHash>
#include <QMutex>

#include <atomic>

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

class ContextGate
{
public:
    explicit ContextGate(QObject* target)
        : m_target(target)
    {
    }

    bool post(std::function<void()> deliver)
    {
        // Posting under the lock: the context cannot finish its destruction
        // (and drop its pending events) in the middle of it.
        QMutexLocker lock(&m_mutex);
        return m_target && QMetaObject::invokeMethod(m_target, std::move(deliver), Qt::QueuedConnection);
    }

    void close()
    {
        QMutexLocker lock(&m_mutex);
        m_target = nullptr;
    }

private:
    QMutex m_mutex;
    QObject* m_target;
};

namespace {

// The open gates by context. An entry leaves as its context is destroyed, so
// an address reused by a later object never finds an old gate.
struct GateRegistry
{
    QMutex mutex;
    QHash<QObject*, std::shared_ptr<ContextGate>> gates;
};

GateRegistry& gateRegistry()
{
    // Never destroyed: an object may go after the program's statics, and its
    // gate still has to close.
    static auto* registry = new GateRegistry;
    return *registry;
}

} // namespace

std::shared_ptr<ContextGate> gateOf(QObject* context)
{
    if (!context)
        return std::make_shared<ContextGate>(nullptr);
    GateRegistry& registry = gateRegistry();
    QMutexLocker lock(&registry.mutex);
    if (auto found = registry.gates.constFind(context); found != registry.gates.constEnd())
        return *found;
    auto gate = std::make_shared<ContextGate>(context);
    registry.gates.insert(context, gate);
    lock.unlock();
    // Without a context object the handler runs directly, on the deleting
    // thread, as `destroyed` is emitted: before the object's pending events
    // are removed.
    QObject::connect(context, &QObject::destroyed, [context, gate] {
        gate->close();
        GateRegistry& r = gateRegistry();
        QMutexLocker l(&r.mutex);
        r.gates.remove(context);
    });
    return gate;
}

bool queueOn(const std::shared_ptr<ContextGate>& gate, std::function<void()> deliver)
{
    return gate->post(std::move(deliver));
}

namespace {

// QFuture keeps its shared state private and QFutureInterfaceBase keeps its
// continuation setter protected, though both are what `then` itself uses.
// The state is reached through an explicit instantiation (which takes any
// member, whatever its access), the setter through a class derived for that.
using FutureState = QFutureInterfaceBase QFuture<void>::*;
struct FutureStateKey
{
};
FutureState futureStateMember(FutureStateKey);
template <FutureState Member>
struct FutureStateReach
{
    friend FutureState futureStateMember(FutureStateKey) { return Member; }
};
template struct FutureStateReach<&QFuture<void>::d>;

using Continuation = std::function<void(const QFutureInterfaceBase&)>;
using SetContinuation = void (QFutureInterfaceBase::*)(Continuation);
struct ContinuationSetter : QFutureInterfaceBase
{
    static SetContinuation member() { return &ContinuationSetter::setContinuation; }
};

} // namespace

void attachOnce(const QFuture<void>& future, Continuation run)
{
    struct Once
    {
        std::atomic_bool claimed = false;
        Continuation run;
    };
    auto once = std::make_shared<Once>();
    once->run = std::move(run);
    QFuture<void> held = future;
    QFutureInterfaceBase& state = held.*futureStateMember(FutureStateKey {});
    (state.*ContinuationSetter::member())([once](const QFutureInterfaceBase& settled) {
        if (once->claimed.exchange(true))
            return;
        // Released as soon as it ran: Qt keeps the continuation until the
        // future's state goes, and with it whatever the handler holds.
        Continuation run = std::move(once->run);
        once->run = nullptr;
        run(settled);
    });
}

} // namespace detail

} // namespace vellumo

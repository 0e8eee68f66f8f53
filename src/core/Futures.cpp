#include "core/Futures.h"

#include <QDebug>
#include <QException>
#include <QHash>
#include <QMutex>
#include <QThread>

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

// QObject keeps its state behind a protected pointer; the state itself
// (QObjectData) is declared in Qt's public header.
struct ObjectState : QObject
{
    static const QObjectData& of(const QObject* object) { return *(object->*(&ObjectState::d_ptr)); }
};

// Whether `context`'s destruction has begun far enough that its destroyed()
// was emitted already: a connection made now would never be called. Read
// on the context's own thread only, where its destruction runs.
bool destructionBegun(const QObject* context)
{
    if (context->thread() != QThread::currentThread())
        return false;
    const QObjectData& state = ObjectState::of(context);
    // wasDeleted: inside ~QObject, which emits destroyed() first thing;
    // isDeletingChildren: after destroyed() in ~QObject and ~QWidget alike.
    return state.wasDeleted || state.isDeletingChildren;
}

} // namespace

std::shared_ptr<ContextGate> gateOf(QObject* context)
{
    // A context being destroyed takes nothing more: its gate is born closed
    // and kept out of the registry, where a later object at the same address
    // would find it.
    if (!context || destructionBegun(context))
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
        if (auto it = r.gates.find(context); it != r.gates.end() && *it == gate)
            r.gates.erase(it);
    });
    return gate;
}

bool queueOn(const std::shared_ptr<ContextGate>& gate, std::function<void()> deliver)
{
    return gate->post(std::move(deliver));
}

// ---- pools -----------------------------------------------------------------

class PoolGate
{
public:
    explicit PoolGate(QThreadPool* pool)
        : m_pool(pool)
    {
    }

    bool start(std::function<void()>& task)
    {
        // Started under the lock: the pool cannot close, and then go, in the
        // middle of it.
        QMutexLocker lock(&m_mutex);
        if (!m_pool || m_state == PoolState::Closed)
            return false;
        if (m_state == PoolState::OwnWorkOnly && !m_pool->contains(QThread::currentThread()))
            return false;
        m_pool->start(std::move(task));
        return true;
    }

    void set(PoolState state)
    {
        QMutexLocker lock(&m_mutex);
        m_state = state;
        if (state == PoolState::Closed)
            m_pool = nullptr;
    }

private:
    QMutex m_mutex;
    QThreadPool* m_pool;
    PoolState m_state = PoolState::Open;
};

namespace {

struct PoolRegistry
{
    QMutex mutex;
    QHash<QThreadPool*, std::shared_ptr<PoolGate>> gates;
};

PoolRegistry& poolRegistry()
{
    static auto* registry = new PoolRegistry;
    return *registry;
}

} // namespace

std::shared_ptr<PoolGate> poolGateOf(QThreadPool* pool)
{
    if (!pool)
        return nullptr;
    if (destructionBegun(pool))
        return std::make_shared<PoolGate>(nullptr);
    PoolRegistry& registry = poolRegistry();
    QMutexLocker lock(&registry.mutex);
    if (auto found = registry.gates.constFind(pool); found != registry.gates.constEnd())
        return *found;
    auto gate = std::make_shared<PoolGate>(pool);
    registry.gates.insert(pool, gate);
    lock.unlock();
    // A pool's owner closes it before destroying it (WorkerPools does);
    // this is the last stop for one that did not.
    QObject::connect(pool, &QObject::destroyed, [pool, gate] {
        gate->set(PoolState::Closed);
        PoolRegistry& r = poolRegistry();
        QMutexLocker l(&r.mutex);
        if (auto it = r.gates.find(pool); it != r.gates.end() && *it == gate)
            r.gates.erase(it);
    });
    return gate;
}

void setPoolState(QThreadPool* pool, PoolState state)
{
    if (const auto gate = poolGateOf(pool))
        gate->set(state);
}

bool startOnPool(const std::shared_ptr<PoolGate>& gate, std::function<void()>& task)
{
    return gate->start(task);
}

// ---- continuations ---------------------------------------------------------

// Qt runs its continuations on the state the future shares; the setter is
// protected, and reached through a class derived for that.
static_assert(continuationsChecked(QT_VERSION),
    "the futures toolkit sets Qt's continuations itself and was checked against Qt 6.4 only: check "
    "attachOnce against this Qt version (FutureRaceTest), then widen continuationsChecked()");

namespace {

using Continuation = std::function<void(const QFutureInterfaceBase&)>;
using SetContinuation = void (QFutureInterfaceBase::*)(Continuation);
struct ContinuationSetter : QFutureInterfaceBase
{
    static SetContinuation member() { return &ContinuationSetter::setContinuation; }
};

// Set while attachOnce hands Qt its continuation, outside the continuation's
// own run: a continuation of ours destroyed unrun meanwhile is one the new
// one replaced.
thread_local bool t_attaching = false;

} // namespace

void attachOnce(QFutureInterfaceBase state, Continuation run)
{
    struct Once
    {
        std::atomic_bool claimed = false;
        Continuation run;

        ~Once()
        {
            Q_ASSERT_X(claimed.load() || !t_attaching, "vellumo::detail::attachOnce",
                "a second continuation was attached to a future whose first had not run yet: the first "
                "would never run; hand each waiter a future of its own (SharedFuture)");
        }
    };
    auto once = std::make_shared<Once>();
    once->run = std::move(run);
    Continuation continuation = [once](const QFutureInterfaceBase& settled) {
        if (once->claimed.exchange(true))
            return;
        // Released as soon as it ran: Qt keeps the continuation until the
        // future's state goes, and with it whatever the handler holds.
        Continuation run = std::move(once->run);
        once->run = nullptr;
        const bool attaching = std::exchange(t_attaching, false);
        run(settled);
        run = nullptr;
        t_attaching = attaching;
    };
    once.reset();
    t_attaching = true;
    (state.*ContinuationSetter::member())(std::move(continuation));
    t_attaching = false;
}

} // namespace detail

} // namespace vellumo

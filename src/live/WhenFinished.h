#pragma once

// Hands a finished future's value, or its error, to one function on a
// context object's thread. What that function throws is logged under `tag`
// and goes no further: no exception leaves a continuation. Nothing runs once
// the context is gone.
//
//   whenFinished(engine.getEvents(), this, "[Vellumo:Publication]",
//       [this](std::optional<std::vector<LiveEvent>> events, const std::exception_ptr& error) { … });

#include <QFuture>
#include <QObject>
#include <QtDebug>

#include <exception>
#include <optional>
#include <utility>

namespace vellumo {

namespace detail {

template <typename Call>
void callLogged(const char* tag, Call&& call)
{
    try {
        call();
    } catch (const std::exception& e) {
        qCritical().noquote() << tag << "erreur inattendue :" << e.what();
    } catch (...) {
        qCritical().noquote() << tag << "erreur inattendue";
    }
}

} // namespace detail

template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject* context, const char* tag, Done done)
{
    future.then(context, [tag, done = std::move(done)](QFuture<T> f) mutable {
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value = f.result();
        } catch (...) {
            error = std::current_exception();
        }
        detail::callLogged(tag, [&] { done(std::move(value), error); });
    });
}

template <typename Done>
void whenFinished(QFuture<void> future, QObject* context, const char* tag, Done done)
{
    future.then(context, [tag, done = std::move(done)](QFuture<void> f) mutable {
        std::exception_ptr error;
        try {
            f.waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        detail::callLogged(tag, [&] { done(error); });
    });
}

} // namespace vellumo

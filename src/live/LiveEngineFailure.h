#pragma once

// What went wrong when the live engine was called: the engine's own refusals
// (plain errors with the French texts callers show) and the classification
// of a request that failed before any answer came.

#include <QString>

#include <exception>
#include <stdexcept>

namespace vellumo {

// An answer of the engine the program cannot use, with the text to show.
class LiveEngineError : public std::runtime_error
{
public:
    explicit LiveEngineError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

enum class EchecMoteurLive {
    HorsPortee, // the URL scope refused the request: it never left
    Reseau,     // the request left and the engine did not answer
};

// "hors-portee" or "reseau".
QString toString(EchecMoteurLive kind);

// The message of a failure: an exception's text (a service error's
// message), or a generic text for anything else.
QString failureMessage(const std::exception_ptr& error);

// Classifies a fetch that failed and logs the matching warning, naming the
// operation by `label`. A scope refusal's warning names `scopeEndpoint`, the
// configured live-engine endpoint the URL scope is built from.
EchecMoteurLive classerEchecMoteurLive(
    const QString& label, const std::exception_ptr& error, const QString& scopeEndpoint);

} // namespace vellumo

#pragma once

// What the update tests share: a telemetry spy that keeps the handled-error
// codes, and waiting on futures.

#include "core/Json.h"
#include "telemetry/Telemetry.h"

#include <QFuture>
#include <QStringList>
#include <QTest>

namespace vellumo::test {

class ErrorCodes : public TelemetryRecorder
{
public:
    ErrorCodes() { installTelemetryRecorder(this); }
    ~ErrorCodes() override { installTelemetryRecorder(nullptr); }
    void record(const QString& type, Json payload) override
    {
        if (type == QLatin1String("error.handled"))
            codes.append(QString::fromStdString(jsonStringOr(payload, "op", "")) + u'/'
                + QString::fromStdString(jsonStringOr(payload, "code", "")));
    }
    QStringList codes;
};

template <typename T>
bool settle(const QFuture<T>& future, int ms = 10000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, ms);
}

} // namespace vellumo::test

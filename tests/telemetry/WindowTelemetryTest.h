#pragma once

#include "telemetry/TelemetryTestSupport.h"
#include "support/WindowFixture.h"

namespace vellumo::test {

// A shown main window over the settings and files of a scratch run.
class WindowTelemetryTest : public WindowFixture, public TelemetryWorld
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        openSettings();
    }

    // Owners of telemetry objects reset them first, then call this.
    void TearDown() override
    {
        WindowFixture::TearDown();
        closeSettings();
    }
};

} // namespace vellumo::test

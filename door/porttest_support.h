// Test support for the port layers: an emulated PC with a line the test holds, a clock that moves
// only when the port layer sleeps, and the port layers started as a door starts them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "door/port.h"
#include "door/portregistry.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/serial/machine.h"

namespace tv::door::testing {

struct PortBench {
    enum class Time { Fake, Real };
    explicit PortBench(serial::Machine::Options o = {}, Time time = Time::Fake) : m(o) {
        if (time == Time::Fake) clockScope.emplace(clock);
        ResetPortLayer();
        rt::runtime().ExitProc = nullptr;  // the chain holds the port layers' procedures only
        InstallPortLayers();
    }
    ~PortBench() {
        CloseAllPorts();
        rt::runtime().ExitProc = savedExit;
        ResetPortLayer();
    }
    // A UART of `type` for COM<port+1> at its usual place, on an in-memory line.
    serial::MemoryLine& AddUart(int port, serial::UartType type = serial::UartType::U16550A) {
        serial::MemoryLine& line = m.AddMemoryLine(port);
        serial::ComPlace place = serial::StandardComPlace(port);
        m.AddUart(place.base, place.irq, type, port);
        return line;
    }
    // Runs the wait loop until a turn finds nothing to move.
    void Settle() {
        for (int turn = 0; turn < 100000; ++turn) {
            int before = clock.Sleeps();
            m.Wait(0);
            if (clock.Sleeps() != before) return;
        }
    }
    std::vector<std::string> Trace() {
        std::vector<std::string> out;
        for (const auto& a : m.StopTrace()) out.push_back(serial::ToString(a));
        return out;
    }

    FakeClock clock;
    std::optional<ScopedClock> clockScope;
    rt::ExitProcFn savedExit = rt::runtime().ExitProc;
    serial::Machine m;
    serial::ScopedMachine machineScope{m};
};

}  // namespace tv::door::testing

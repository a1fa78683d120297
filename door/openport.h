// The door's one place that creates its port: the driver type, port, base address, IRQ, flow
// control, FIFO and transmit burst come from the configuration record.
#pragma once

#include <cstdint>
#include <memory>

#include "door/port.h"

namespace tv::door::inline TV_PORT_BUILD {

// The session's port.
struct DoorPort {
    std::unique_ptr<TCommPort> Port;
    bool PortOpen = false;
    bool Is16550A = false;  // what the UART path found before opening
};
DoorPort& doorPort();

// Opens the port of board().Config (CommPort 1-based) at `Baud` for the session: True when the
// port object exists afterwards; otherwise CommStatus tells why.
bool OpenCommPort(uint32_t Baud);

}  // namespace tv::door::inline TV_PORT_BUILD

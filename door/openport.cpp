/*
 * Opens the session's port in one of three ways chosen by PortDriver: extended INT 14h, FOSSIL, or
 * the UART directly. Each way installs its resource hook, initializes a port object and sets flow
 * control. The object moves into doorPort() only at the end, so a failed open leaves no port and
 * PortOpen false.
 */
#include "door/openport.h"

#include "common/config.h"
#include "door/fossil.h"
#include "door/int14.h"
#include "door/uart.h"

namespace tv::door::inline TV_PORT_BUILD {

namespace {
constexpr uint16_t kRingSize = 2078;
constexpr uint16_t kSessionOutSize = 256;
constexpr uint16_t kFlowStop = 1800, kFlowResume = 200;
constexpr uint8_t kSessionFlow = kFlowRts | kFlowCts;
}  // namespace

DoorPort& doorPort() {
    static DoorPort port;
    return port;
}

bool OpenCommPort(uint32_t Baud) {
    const BoardConfigRec& cfg = board().Config;
    DoorPort& dp = doorPort();
    // The old port is destroyed before a new one is set up, so the two never exist together.
    dp.Port.reset();
    dp.PortOpen = false;
    dp.Is16550A = false;
    portLayer().Com34AddressMode = 3;
    // A CommPort of 0 wraps to 255, which is refused later as a bad port.
    const uint8_t port = uint8_t(cfg.CommPort - 1);
    const bool flow = cfg.UartOption1 & 0x02;

    if (cfg.PortDriver == 1) {
        portLayer().UartResourcesHook = Int14Resources;
        auto p = std::make_unique<TInt14Port>();
        if (!p->Init(port, Baud, kParityNone, 8, 1, kRingSize, kRingSize, 0x47) || CommStatus() != 0) return false;
        p->EnableHardwareFlow(kFlowStop, kFlowResume, kSessionFlow);
        dp.Port = std::move(p);
    } else if (cfg.PortDriver == 2) {
        portLayer().UartResourcesHook = FossilResources;
        auto p = std::make_unique<TFossilPort>();
        if (!p->Init(port, Baud, kParityNone, 8, 1, kRingSize, kRingSize, 0xA047) || CommStatus() != 0) return false;
        if (flow) p->EnableHardwareFlow(kFlowStop, kFlowResume, kSessionFlow);
        // A FOSSIL port has no ring to resize, so CommStatus can be nonzero here although the open
        // succeeds.
        p->ResizeBuffers(0, kSessionOutSize);
        dp.Port = std::move(p);
    } else {
        portLayer().UartResourcesHook = SetUartResources;
        // An IRQ of 0 names none: the table's IRQ and vector stay (a vector of 8 would take the
        // timer's).
        const uint8_t irq = cfg.PortIrq;
        // IRQ 4 gives vector 0Ch, IRQ 10 gives 72h.
        const uint8_t vector = irq == 0 ? 0 : uint8_t(irq < 8 ? irq + 0x08 : irq + 0x68);
        portLayer().UartResourcesHook(port, cfg.PortBase, irq, vector);
        if (CommStatus() != 0) return false;  // a port or IRQ the PC does not have
        const uint16_t base = port < 8 ? portLayer().ComTable[port].Base : 0;
        dp.Is16550A = port < 8 && DetectUart(base, false) == kUart16550A;
        auto p = std::make_unique<TUartPort>();
        if (!p->Init(port, Baud, kParityNone, 8, 1, kRingSize, kRingSize, 0x47, cfg.UartOption3) || CommStatus() != 0)
            return false;
        if (flow) p->EnableHardwareFlow(kFlowStop, kFlowResume, kSessionFlow);
        // Comes after Init because the base address is taken from the port's own record.
        if (dp.Is16550A) SetUartFifo(p->Rec->BaseAddr, true, cfg.UartOption2);
        p->ResizeBuffers(0, kSessionOutSize);
        dp.Port = std::move(p);
    }
    dp.PortOpen = true;
    return true;
}

}  // namespace tv::door::inline TV_PORT_BUILD

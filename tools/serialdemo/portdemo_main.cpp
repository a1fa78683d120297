// portdemo: opens the door's serial port as BOARDCFG.DAT (in TVHOME) says, through OpenCommPort,
// shows what it found, greets the caller, reads one line and answers it, then closes the port.
// The line of COM<n> is chosen by TVCOM<n> (TVCOM1=pty makes a pseudo-terminal to call).
#include <cstdio>
#include <string>

#include "common/config.h"
#include "door/openport.h"
#include "door/portregistry.h"
#include "door/uart.h"
#include "platform/runtime.h"

namespace {

using namespace tv;
using namespace tv::door;

const char* TypeName(uint8_t type) {
    switch (type) {
    case kUart8250B: return "8250B";
    case kUart16450: return "8250A/16450";
    case kUart16550: return "16550 (FIFO not usable)";
    case kUart16550A: return "16550A";
    default: return "none";
    }
}

// The names stand in the order of the parity code, and the letters NOEMS in main follow the same
// order.
const char* ParityName(uint8_t p) {
    static const char* names[] = {"no parity", "odd parity", "even parity", "mark parity", "space parity"};
    return p < 5 ? names[p] : "?";
}

}  // namespace

int main() {
    rt::InstallRuntime();
    InstallPortLayers();
    ConfigLoadResult r = ReadBoardConfig(ConfigProgram::Uti, board().Config);
    if (!r.ok) {
        std::printf("%s\n", r.message.c_str());
        return 1;
    }
    const BoardConfigRec& cfg = board().Config;
    static const char* drivers[] = {"the UART layer", "the extended INT 14h layer", "the FOSSIL layer"};
    // A PortDriver above 2 is shown as 0, the UART layer, which keeps the index within the three
    // names.
    const uint8_t driver = cfg.PortDriver <= 2 ? cfg.PortDriver : 0;
    if (!OpenCommPort(uint32_t(int32_t(cfg.PortBaud)))) {
        std::printf("Unable to open communication port. Status = %u\n", CommStatus());
        return 1;
    }
    // Both references are taken only once the open has succeeded, and are used until ClosePort.
    TCommPort& port = *doorPort().Port;
    PortRec& rec = *port.Rec;
    std::printf("COM%d opened through %s\n", cfg.CommPort, drivers[driver]);
    uint32_t baud;
    uint8_t parity, data, stop;
    port.GetLineParams(baud, parity, data, stop, true);
    if (driver == 0) {
        // Only the low four bits count, and 0 there means one byte: a TxBurst of 1Ch gives 12, 10h
        // gives 1.
        const int perInterrupt = (rec.TxBurst & 0x0F) ? rec.TxBurst & 0x0F : 1;
        std::printf("  UART: %s at %Xh, IRQ %d (vector %02Xh)\n", TypeName(DetectUart(rec.BaseAddr, false)), rec.BaseAddr,
                    rec.Irq, rec.IntVector);
        std::printf("  transmit burst setting %d: %d byte%s a transmit interrupt\n", rec.TxBurst, perInterrupt,
                    perInterrupt == 1 ? "" : "s");
        if (doorPort().Is16550A) std::printf("  FIFO: on, trigger level %d\n", cfg.UartOption2);
    }
    std::printf("  line: %u bps, %d data bits, %s, %d stop bit%s\n", baud, data, ParityName(parity), stop,
                stop == 1 ? "" : "s");
    if (port.HardwareFlowOn())
        std::printf("  flow control: RTS/CTS, the caller held at %u bytes and let go below %u\n", rec.FlowStopLevel,
                    rec.FlowResumeLevel);
    else
        std::printf("  flow control: off\n");
    if (rec.Buffered)
        std::printf("  rings: receive %u bytes, transmit %u of the %u allocated\n", rec.InBuffSize, rec.OutBuffSize,
                    rec.OutBuffAlloc);
    std::printf("  carrier: %s\n", port.CarrierDetect() ? "present" : "none");
    // Standard output to a file or pipe is buffered in full, so without the flush the report could
    // stay unseen while the program waits for the caller.
    std::fflush(stdout);

    char greeting[160];
    // With 7 data bits, parity 2 and 1 stop bit this reads 7E1. A parity beyond 4 takes the N,
    // where ParityName gives a question mark; snprintf cuts the text to 159 characters.
    std::snprintf(greeting, sizeof greeting, "Hello from COM%d (%u bps, %d%c%d). Type a line: ", cfg.CommPort, baud,
                  data, "NOEMS"[parity < 5 ? parity : 0], stop);
    port.WriteStringTimed(greeting, 182);
    std::string line;
    port.ReadStringTimed(line, 80, CharSet("\r"), 546);
    // Drops the closing CR if the read left it in the line; a line that ended otherwise has none.
    // The test for empty comes first because back() needs a character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::printf("the caller typed \"%s\" (status %u)\n", line.c_str(), CommStatus());
    port.WriteStringTimed("\r\nYou typed: " + line + "\r\nGoodbye.\r\n", 182);
    port.ResizeBuffers(0, 2078);  // the door's close gives the transmit ring back its size
    // The goodbye may still be queued, so the wait stands before the close.
    port.WaitOutputDrained(182);
    port.ClosePort();
    std::printf("port closed\n");
    return 0;
}

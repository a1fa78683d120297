/*
 * Gives a door session its I/O routines and looks after its serial port. LocalIO and RemoteIO fill
 * the same callback table, one mostly with stubs and the other with port operations, so code that
 * goes through session().io need not ask which kind of session it has. InitCommIO picks the table
 * from the board's configuration and, for a remote session, opens the port and moves it into the
 * session; CloseCommPort drains and releases it.
 */
#include "door/iotable.h"

#include "common/config.h"
#include "door/modem.h"
#include "door/openport.h"
#include "door/output.h"
#include "door/session.h"
#include "door/uart.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "platform/sigcleanup.h"

namespace tv::door {

namespace {

constexpr uint16_t kFullTxRing = 2078;

TCommPort* Port() { return session().comm.port.get(); }

// The program's exit closes every registered port; a session's port may be one of them.
bool StillRegistered(const TCommPort& p) {
    // Only pointers are compared; the record itself is not read, as it may already have been
    // released.
    if (!p.Rec) return false;
    for (PortRec* r : portLayer().PortRegistry)
        if (r == p.Rec) return true;
    return false;
}

// --- The local routines --------------------------------------------------------------------------

uint8_t LocalReadChar() { return 0; }
bool LocalPeekChar(uint8_t&) { return false; }
bool LocalFalse() { return false; }
bool LocalTrue() { return true; }
int32_t LocalSpeed() { return kLocalSpeed; }
std::string LocalResponse() { return {}; }
// A local session has no line to drop when a program that defers an ending signal notes one: its
// caller is no longer online, so that the program ends the session first.
bool LocalOnline() { return session().TestFlags(kSessLocalOnline) && !EndingSignal(); }
void LocalString(std::string_view) {}
void LocalNothing() {}
void LocalChar(uint8_t) {}
void LocalPurge(char) {}
// Clears the flag LocalOnline reads, so the session then counts as offline.
void LocalHangUp(bool) { session().ClearFlags(kSessLocalOnline); }
void LocalFlag(bool) {}
bool LocalModemCommand(std::string_view, uint32_t) { return true; }
void LocalSetSpeed(int32_t) {}
void LocalDetectRip() {
    DoorSession& s = session();
    s.comm.ansiDetected = true;
    s.comm.ripDetected = false;
}

// --- The remote routines that are the port's own operations --------------------------------------

uint8_t RemoteReadChar() {
    // 0 stands for no character, and a received 0 looks the same; RemotePeekChar tells them apart.
    TCommPort* p = Port();
    return p && p->CharReady() ? p->ReadChar() : 0;
}
bool RemotePeekChar(uint8_t& c) {
    TCommPort* p = Port();
    if (!p || !p->CharReady()) return false;
    c = p->PeekChar(1);
    return true;
}
bool RemoteCharReady() { return Port() && Port()->CharReady(); }
bool RemoteCarrier() { return Port() && Port()->CarrierDetect(); }
int32_t RemoteSpeed() { return Port() ? int32_t(Port()->Rec->Baud) : 0; }
bool RemoteEightBits() { return Port() && Port()->Rec->DataBits == 8; }
void RemoteSevenEven() {
    if (TCommPort* p = Port()) {
        p->SetParity(kParityEven);
        p->SetDataBits(7);
    }
}
void RemoteEightNone() {
    if (TCommPort* p = Port()) {
        p->SetParity(kParityNone);
        p->SetDataBits(8);
    }
}
void RemotePurgeAndRing() {
    RemotePurge('B');
    session().io.CheckRing();
}

}  // namespace

// Entries are matched by position with RemoteIO, and several share a signature, so a swap would
// still compile. The remote table has RemoteCarrier in the fourth and eighth places; here they are
// LocalFalse and LocalOnline, so a local session can count as online while the fourth entry
// answers false.
IOCallbackTable LocalIO() {
    return IOCallbackTable{
        LocalReadChar, LocalPeekChar, LocalFalse,  LocalFalse,   LocalSpeed,        LocalResponse, LocalTrue,
        LocalOnline,   LocalFalse,    LocalString, LocalNothing, LocalNothing,      LocalChar,     LocalPurge,
        LocalNothing,  LocalHangUp,   LocalFlag,   LocalString,  LocalModemCommand, LocalSetSpeed, LocalNothing,
        LocalDetectRip, LocalFlag,    LocalNothing, LocalNothing,
    };
}

IOCallbackTable RemoteIO() {
    return IOCallbackTable{
        RemoteReadChar,     RemotePeekChar,      RemoteCharReady,      RemoteCarrier,    RemoteSpeed,
        RemoteReadResponse, RemoteEightBits,     RemoteCarrier,        RemoteCheckRing,  RemoteSendString,
        RemoteSevenEven,    RemoteEightNone,     RemoteSendChar,       RemotePurge,      RemotePurgeAndRing,
        RemoteHangUp,       RemoteDrainOutput,   RemoteSendModemString, SendModemCommand, RemoteSetBaud,
        DetectAnsi,         DetectRip,           RemoteSetDtr,         RemoteFullTxBuffer, RemoteTxBufferBySpeed,
    };
}

void InstallLocalIO() { session().io = LocalIO(); }
void InstallRemoteIO() { session().io = RemoteIO(); }

void InitCommIO() {
    const BoardConfigRec& cfg = board().Config;
    if (cfg.CommPort == 0 || cfg.NodeNumber == 0) {
        InstallLocalIO();
        return;
    }
    InstallRemoteIO();
    CommState& c = session().comm;
    if (!OpenCommPort(uint32_t(int32_t(cfg.PortBaud)))) {
        const std::string text = "Unable to open communication port. Status = " + std::to_string(CommStatus());
        DoorWriteLn(text);
        ConsoleLine(text);
        screen().ShowCursor(true);
        rt::Halt(0);
    }
    DoorPort& dp = doorPort();
    // Ownership moves to the session, and the opener's flag is cleared so that only the session
    // still marks the port as open.
    c.port = std::move(dp.Port);
    c.portOpen = dp.PortOpen;
    c.is16550A = dp.Is16550A;
    dp.PortOpen = false;
}

// Returns at once when there is no open port, so a second call does nothing.
void CloseCommPort() {
    DoorSession& s = session();
    CommState& c = s.comm;
    if (!c.port || !c.portOpen) return;
    if (!StillRegistered(*c.port)) {
        // The record has left the registry, so Rec is cleared before the object is destroyed;
        // nothing run by reset() can then follow the stale pointer.
        c.port->Rec = nullptr;
        c.port.reset();
        c.portOpen = false;
        return;
    }
    // Output is drained while the port is still whole: the steps below may change the FIFO, flow
    // control and buffers, and then close it.
    s.io.DrainOutput(true);
    if (auto* uart = dynamic_cast<TUartPort*>(c.port.get())) {
        if (c.is16550A) SetUartFifo(uart->Rec->BaseAddr, false, 0);
        if (board().Config.UartOption1 & 0x02) uart->DisableHardwareFlow();
        uart->ResizeBuffers(0, kFullTxRing);
    }
    c.port->ClosePort();
    c.port.reset();
    c.portOpen = false;
}

}  // namespace tv::door

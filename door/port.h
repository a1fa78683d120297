// The port object: one way to the caller's serial line whatever carries the bytes, the UART
// itself (uart.h), a FOSSIL driver (fossil.h) or an extended INT 14h driver (int14.h). The first
// operations of TCommPort are the driver's; the rest are written once on top of them. Every
// operation reports through CommStatus (0 ok, 29xx line and buffer conditions, 89xx driver
// refusals, 189xx argument errors; 10000 is added for warnings: the operation did what it could).
//
// Time-outs are counted in BIOS timer ticks. Waits sleep on the emulated PC's wait loop, where
// the line moves and interrupts are delivered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/ticktimer.h"
#include "door/portbuild.h"
#include "platform/runtime.h"
#include "platform/serial/regs.h"

namespace tv::door::inline TV_PORT_BUILD {

// --- CommStatus codes ----------------------------------------------------------------------------

enum : uint16_t {
    kCommOk = 0,
    kCommNoMemory = 8,
    kCommNoSlot = 2900,        // registry full, or no UART interrupt handler slot
    kCommOverrun = 2901,
    kCommParityError = 2902,
    kCommFramingError = 2903,
    kCommShortBlock = 2920,    // a block read ended with fewer bytes than asked
    kCommBufferFull = 2921,    // no room to send, or received bytes were lost
    kCommNoChar = 2922,
    kCommTimeout = 2923,
    kCommRanOut = 2924,        // the characters ran out before the terminator
    kCommStringFull = 2925,    // 255 characters without terminator
    kCommAborted = 2926,
    kCommNoFossil = 2950,
    kCommNoInt14 = 2960,
    kCommPortUnavailable = 8900,
    kCommBadPortOrSize = 8901,
    kCommBadBaud = 8903,
    kCommBadOptions = 8904,
    kCommNoUartLayer = 8905,
    kCommNoUart = 8906,
    kCommFossilParity = 8907,
    kCommBadFlowLevels = 18901,
    kCommBaudRange = 18903,
    kCommBadArgument = 18904,
    kCommNotBuffered = 18910,
    kCommNotSupported = 18911,
    kCommWarning = 10000,
};

// --- Port options --------------------------------------------------------------------------------

enum : uint16_t {
    kOptPartialReads = 0x0001,      // reads may return what has arrived without a terminator
    kOptKeepTerminator = 0x0002,
    kOptNoRoomCheck = 0x0004,       // writes do not check for room first
    kOptFoldTerminators = 0x0008,   // the terminator set is case-folded
    kOptRestoreOnClose = 0x0010,    // UART close restores the saved device state
    kOptDropOnClose = 0x0020,       // UART close clears MCR (DTR and RTS drop)
    kOptRaiseOnOpen = 0x0040,       // UART open raises DTR and RTS
    kOptSecondPic = 0x1000,         // internal to the UART layer: the IRQ is on the second controller
    kOptFossilWriteWait = 0x2000,   // FOSSIL: write with wait (01h) instead of without (0Bh)
    kOptFossilExactFree = 0x4000,   // FOSSIL: the exact output free count
    kOptInt14FlowOff = 0x4000,      // INT 14h: the driver's flow control off at opening
    kOptFossilOneLeft = 0x8000,     // FOSSIL: one byte left in the driver's buffer counts as empty
    kOptInt14Option = 0x8000,       // INT 14h: the value of call 20h at opening
    kDefaultOptions = 0x0077,
};

// Parity values of the line settings.
enum : uint8_t { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3, kParitySpace = 4 };

// Hardware flow options.
enum : uint8_t {
    kFlowDtr = 0x01, kFlowRts = 0x02,                // receive: lines dropped to hold the caller
    kFlowDsr = 0x04, kFlowCts = 0x08,                // transmit: lines that hold the sender
    kFlowDtrInverted = 0x10, kFlowRtsInverted = 0x20,
    kFlowDsrInverted = 0x40, kFlowCtsInverted = 0x80,
};

// A set of characters: bit (c and 7) of byte (c div 8) for character c.
struct CharSet {
    uint8_t bits[32] = {};
    CharSet() = default;
    CharSet(std::string_view members) {
        for (char c : members) Add(uint8_t(c));
    }
    bool Has(uint8_t c) const { return bits[c >> 3] & (1 << (c & 7)); }
    void Add(uint8_t c) { bits[c >> 3] = uint8_t(bits[c >> 3] | (1 << (c & 7))); }
    bool Empty() const;
    // The set with the other case of its letters added: for every member from 40h to 60h the
    // character 20h above, then for every member from 60h to 80h the one 20h below.
    CharSet Folded() const;
};

// --- The port record -------------------------------------------------------------------------------

struct PortRec;
using PortCloseProc = void (*)(PortRec*& Rec);
using PortErrorProc = void (*)(void* Data, uint16_t& Code);
using PortAbortFunc = bool (*)();

// Device registers kept at opening, given back at closing (UART).
struct PortSaveState {
    uint8_t Ier = 0, Mcr = 0, Lcr = 0, DivLow = 0, DivHigh = 0;
    uint8_t Fifo = 0;  // the IIR byte of a 16550A (whether its FIFO was on)
    serial::IntVector Vector;
};

// One open port. The UART layer uses every field; the FOSSIL and INT 14h layers the common ones.
struct PortRec {
    uint16_t BaseAddr;
    uint16_t Options;
    uint16_t InBuffSize, InBuffCount, OutBuffSize, OutBuffCount;
    uint16_t LostCharCount;  // received bytes dropped because the receive ring was full
    uint16_t FlowStopLevel, FlowResumeLevel;
    uint32_t Baud;
    uint8_t *InBuff, *InHead, *InTail, *InBuffEnd;      // receive ring: head = next write
    uint8_t *OutBuff, *OutHead, *OutTail, *OutBuffEnd;  // transmit ring
    uint16_t InBuffAlloc, OutBuffAlloc;                 // the sizes the rings were allocated with
    uint8_t PortNum, IntVector, Irq, IntEnable;
    uint8_t RegistrySlot, HandlerSlot;
    uint8_t ModemStatus, ModemControl, LineStatus, LineControl;  // shadows of MSR, MCR, LSR, LCR
    uint8_t BreakReceived, TxIdle, BufferedTx, TxIntEnabled, Buffered;
#if !defined(TV_PORT_UART_ONLY)
    uint8_t TxBurst;  // bytes per transmit interrupt, 1-15
#endif
    uint8_t Is8250B;
    uint8_t Parity, DataBits, StopBits;
    uint8_t LastChar, TxHeld;
    uint8_t TxFlowLevels, TxFlowMask;  // transmit flow: expected modem-status levels and mask
    uint8_t RxFlowLevels, RxFlowMask;  // receive flow: asserted modem-control levels and mask
    uint8_t RxHeld;
    uint8_t CodesMod10000;
    PortCloseProc CloseProc;
    PortErrorProc ErrorProc;
    void* ErrorData;
    PortAbortFunc AbortFunc;
    PortSaveState Saved;
};

// The defaults every layer's open installs.
void DefaultErrorProc(void* Data, uint16_t& Code);
bool DefaultAbortFunc();
// Sets the fields every layer's open sets alike: the procedures to the defaults, the flags and
// flow bytes to 0, the transmitter idle.
void InitCommonFields(PortRec* Rec, PortCloseProc Close);

// Reports `Code` for the port: CommStatus := Code; a non-default error procedure hears of it;
// the record may ask for the code mod 10000.
void ReportPortError(PortRec* Rec, uint16_t Code);

// --- State of the port layers in a program ---------------------------------------------------------

using ResourcesHookFn = void (*)(uint8_t Port, uint16_t Base, uint8_t Irq, uint8_t Vector);

struct ComTableEntry {
    uint16_t Base;
    uint8_t Irq;
    uint8_t Vector;
};

struct UartHandlerSlot {
    bool InUse = false;
    PortRec* Rec = nullptr;
};

struct PortLayer {
    uint16_t CommStatus = 0;  // the result of the last operation on any port
    PortRec* PortRegistry[kRegistrySlots + 1] = {};  // slots 1..kRegistrySlots
    ResourcesHookFn UartResourcesHook = nullptr;
    rt::ExitProcFn RegistryPrevExit = nullptr;
    rt::ExitProcFn UartPrevExit = nullptr;
    ComTableEntry ComTable[8] = {{0x3F8, 4, 0x0C},  {0x2F8, 3, 0x0B},  {0x3E8, 4, 0x0C},  {0x2E8, 3, 0x0B},
                                 {0x4220, 3, 0x0B}, {0x4228, 3, 0x0B}, {0x5220, 3, 0x0B}, {0x5228, 3, 0x0B}};
    uint8_t Com34AddressMode = 2;
    UartHandlerSlot Handlers[4];
};

PortLayer& portLayer();
inline uint16_t& CommStatus() { return portLayer().CommStatus; }
// Puts the layers back to their state before the module starts (tests; open ports are forgotten).
void ResetPortLayer();

// --- The port object -------------------------------------------------------------------------------

class TCommPort {
public:
    using ObjectErrorProc = void (*)(TCommPort* Port, uint16_t Code);

    TCommPort() = default;
    // A port still open is closed through its record's close procedure.
    virtual ~TCommPort();
    TCommPort(const TCommPort&) = delete;
    TCommPort& operator=(const TCommPort&) = delete;

    PortRec* Rec = nullptr;
    uint8_t PortNum = 0;
    ObjectErrorProc ErrorProc = nullptr;  // stored by the constructors, called by nothing

    // Driver operations (each forwards to the layer that opened the port).
    virtual void ClosePort() = 0;  // the layer's close; the object stays and may be opened again
    virtual void SetLineParams(uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) = 0;
    virtual void GetLineParams(uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits,
                               bool FromDevice) = 0;
    virtual void SetModemLines(bool Dtr, bool Rts) = 0;
    virtual void GetModemLines(bool& Dtr, bool& Rts) = 0;
    virtual uint8_t ReadChar() = 0;            // FFh when none
    virtual uint8_t PeekChar(uint16_t N) = 0;  // N = 1: the oldest waiting
    virtual void WriteChar(uint8_t C) = 0;
    virtual void StartTransmit() = 0;
    virtual bool CharReady() = 0;
    virtual bool TransmitReady() = 0;
    virtual void SendBreak() = 0;
    virtual void EnablePort(bool InstallVector) = 0;
    virtual void DisablePort(bool RestoreVector) = 0;
    virtual void SavePortState(PortSaveState& S) = 0;
    virtual void RestorePortState(const PortSaveState& S) = 0;
    virtual void ReportError(uint16_t Code) = 0;
#if !defined(TV_PORT_UART_ONLY)
    virtual uint8_t ReadLineStatus() = 0;
    virtual uint8_t ReadModemStatus() = 0;
    virtual void SetHardwareFlow(bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) = 0;
    virtual uint8_t HardwareFlowActive() = 0;
    virtual void GetBufferCounts(uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) = 0;
    virtual void PurgeBuffers(bool Input, bool Output) = 0;
#endif

    // Shared operations.
    // Takes a string from what has arrived: up to a terminator in Set or Max characters (0: no
    // limit), at most 255.
    void ReadStringUntil(std::string& S, uint8_t Max, const CharSet& Set);
    void ReadBlockUntil(uint8_t* Buf, uint16_t Max, uint16_t& Count, const CharSet& Set);
    // As ReadBlockUntil, copying straight out of the receive ring.
    void GetBlockUntil(uint8_t* Buf, uint16_t Max, uint16_t& Count, const CharSet& Set);
    void WriteString(std::string_view S);
    void WriteBlock(const uint8_t* Buf, uint16_t Len, uint16_t& Written);
    // As WriteBlock, copying straight into the transmit ring.
    void PutBlock(const uint8_t* Buf, uint16_t Len, uint16_t& Written);
    void PurgeInput();
    void PurgeOutput();
    uint16_t InBufferUsed();
    uint16_t OutBufferUsed();
    uint16_t InBufferFree();
    uint16_t OutBufferFree();
    void WaitOutputDrained(int32_t Ticks);
    void EnableHardwareFlow(uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions);
    void DisableHardwareFlow();
    uint8_t HardwareFlowOn();  // 0 off, 1 on, 2 transmit held, 3 receive held, 4 both held
    uint8_t ModemControl();    // the last MCR written (DTR bit 0, RTS bit 1)
    // The modem status; afterwards only the bits in Keep stay in the shadow (latched delta bits are
    // consumed by the reader who asks).
    uint8_t ModemStatus(uint8_t Keep);
    uint8_t LineControl();
    // The line status; its error and break bits are cleared afterwards.
    uint8_t LineStatus();
    bool UserAbort();

    void SetBaud(uint32_t Baud);
    void SetParity(uint8_t Parity);
    void SetDataBits(uint8_t DataBits);
    // New sizes (0: unchanged) for the rings, within what was allocated; the contents are dropped.
    void ResizeBuffers(uint16_t InSize, uint16_t OutSize);
    uint8_t WaitChar(int32_t Ticks);
    void ReadStringTimed(std::string& S, uint8_t Max, const CharSet& Set, int32_t Ticks);
    void WriteCharTimed(uint8_t C, int32_t Ticks);
    void WriteStringTimed(std::string_view S, int32_t Ticks);
    void SetDTR(bool On);
    void SetRTS(bool On);
    bool CarrierDetect();
    bool RingIndicator();  // the trailing edge of a ring, consumed by reading it
    void ClearStatusDeltas();

protected:
    // Closes a record still in the registry (a program's exit may have closed it already).
    void CloseRecord();
    bool CheckTimeoutOrAbort(const TickTimerRec& T);
    bool CharSetScan(uint16_t Max, const CharSet& Set);
    uint16_t CharSetPosition(const CharSet& Set);
    // One turn of a wait loop, sleeping at most until the timer runs out.
    void Idle(const TickTimerRec& T);
    void Counts(uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed);
    uint8_t ShadowOfLineStatus();
    uint8_t ShadowOfModemStatus();
};

#if !defined(TV_PORT_UART_ONLY)
// The common part of the ports whose driver owns the UART (FOSSIL, INT 14h): nothing to start,
// enable, disable, save or restore; the flow state is what was switched on.
class TDriverPort : public TCommPort {
public:
    ~TDriverPort() override { CloseRecord(); }
    void ClosePort() override { CloseRecord(); }
    void StartTransmit() override {}
    void EnablePort(bool) override {}
    void DisablePort(bool) override {}
    void SavePortState(PortSaveState&) override {}
    void RestorePortState(const PortSaveState&) override {}
    void ReportError(uint16_t Code) override { ReportPortError(Rec, Code); }
    uint8_t HardwareFlowActive() override { return Rec->RxFlowMask ? 1 : 0; }
};
#endif

// Interrupts off for a scope; the previous state comes back at its end.
class InterruptsOff {
public:
    InterruptsOff();
    ~InterruptsOff();
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;

private:
    bool was_;
};

// Port I/O on the emulated PC.
uint8_t PortIn(uint16_t Port);
void PortOut(uint16_t Port, uint8_t Value);

}  // namespace tv::door::inline TV_PORT_BUILD

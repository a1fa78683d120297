// The UART device layer: drives an 8250, 16450, 16550 or 16550A through its I/O ports and its
// interrupt line. It finds and identifies the UART, keeps the two rings of a port filled and
// drained by its own interrupt handler, does hardware flow control on the modem lines, sets the
// 16550A FIFO, and on closing puts the UART, the interrupt controller and the vector back. Up to
// four UART ports are open at once (four interrupt entries).
#pragma once

#include <cstdint>

#include "door/port.h"

namespace tv::door::inline TV_PORT_BUILD {

// UART registers, as offsets from the base address.
enum : uint16_t { kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7 };

// UART types as DetectUart numbers them.
enum : uint8_t { kNoUart = 0, kUart8250B = 1, kUart16450 = 2, kUart16550 = 3, kUart16550A = 4 };

// The layer's module start: the resources hook, the four interrupt entries, the exit procedure.
void InstallUartLayer();

// Changes a COM table entry: a non-zero base, IRQ or vector replaces the table's (the vector follows
// an IRQ given alone, and the IRQ a vector given alone). Ports 2 and 3 then keep their entries.
// A port above 7 or an IRQ above 15 is refused with 8901.
void SetUartResources(uint8_t Port, uint16_t Base, uint8_t Irq, uint8_t Vector);
// The type of the UART at Base (kNoUart..kUart16550A); the presence tests first when asked.
uint8_t DetectUart(uint16_t Base, bool PresenceTests);
// Switches the FIFO of a 16550A on with a trigger level of 1, 4, 8 or 14 bytes, or off.
void SetUartFifo(uint16_t Base, bool On, uint8_t Level);

void UartInitPort(PortRec*& Rec, uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                  uint16_t InSize, uint16_t OutSize, uint16_t Options, uint8_t TxBurst);
void UartOpenPort(uint8_t Port, uint16_t InSize, uint16_t OutSize, uint8_t TxBurst, PortRec*& Rec);
void UartClosePort(PortRec*& Rec);
void UartSetLine(PortRec* Rec, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits);
void UartGetLine(PortRec* Rec, uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromUart);
void UartSetModemLines(PortRec* Rec, bool Dtr, bool Rts);
void UartGetModemLines(PortRec* Rec, bool& Dtr, bool& Rts);
uint8_t UartReadChar(PortRec* Rec);
uint8_t UartPeekChar(PortRec* Rec, uint16_t N);
void UartWriteChar(PortRec* Rec, uint8_t C);
void UartKickTransmit(PortRec* Rec);
void UartSendBreak(PortRec* Rec);
void UartEnableInts(PortRec* Rec, bool InstallVector);
void UartDisableInts(PortRec* Rec, bool RestoreVector);
void UartSaveState(uint16_t Base, PortSaveState& S);
void UartRestoreState(uint16_t Base, const PortSaveState& S);
void UartSetFlow(PortRec* Rec, bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions);
uint8_t UartFlowState(PortRec* Rec);
void UartBufferCounts(PortRec* Rec, uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed);
void UartPurge(PortRec* Rec, bool Input, bool Output);
// A held caller is let go once the receive ring holds fewer bytes than the resume level.
void UartReleaseReceiveFlow(PortRec* Rec);
// The interrupt handler's body for one port.
void UartInterrupt(PortRec* Rec);

class TUartPort : public TCommPort {
public:
    TUartPort() = default;
    ~TUartPort() override { CloseRecord(); }
    // Opens the port; false (and no port) with CommStatus telling why.
#if defined(TV_PORT_UART_ONLY)
    bool Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
              uint16_t OutSize, uint16_t Options);
#else
    bool Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
              uint16_t OutSize, uint16_t Options, uint8_t TxBurst);
#endif

    void ClosePort() override { CloseRecord(); }
    void SetLineParams(uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) override;
    void GetLineParams(uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDevice) override;
    void SetModemLines(bool Dtr, bool Rts) override;
    void GetModemLines(bool& Dtr, bool& Rts) override;
    uint8_t ReadChar() override;
    uint8_t PeekChar(uint16_t N) override;
    void WriteChar(uint8_t C) override;
    void StartTransmit() override;
    bool CharReady() override { return Rec->InBuffCount > 0; }
    bool TransmitReady() override;
    void SendBreak() override;
    void EnablePort(bool InstallVector) override;
    void DisablePort(bool RestoreVector) override;
    void SavePortState(PortSaveState& S) override;
    void RestorePortState(const PortSaveState& S) override;
    void ReportError(uint16_t Code) override { ReportPortError(Rec, Code); }
#if !defined(TV_PORT_UART_ONLY)
    uint8_t ReadLineStatus() override;
    uint8_t ReadModemStatus() override { return Rec->ModemStatus; }
    void SetHardwareFlow(bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) override;
    uint8_t HardwareFlowActive() override { return UartFlowState(Rec); }
    void GetBufferCounts(uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) override {
        UartBufferCounts(Rec, InFree, OutFree, InUsed, OutUsed);
    }
    void PurgeBuffers(bool Input, bool Output) override;
#endif
};

}  // namespace tv::door::inline TV_PORT_BUILD

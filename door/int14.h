// The extended INT 14h device layer: every driver operation of a port goes to a serial driver with
// the extended INT 14h interface (the BIOS serial functions with the extended line set and modem
// control, and driver functions for counts, purging, peeking, flow control and buffer sizes).
// Like the FOSSIL layer it keeps no buffers of its own; its shadows are stored unmasked.
#pragma once

#include <cstdint>

#include "door/port.h"

namespace tv::door::inline TV_PORT_BUILD {

void InstallInt14Layer();
// The resources hook of this layer: nothing to do.
void Int14Resources(uint8_t Port, uint16_t Base, uint8_t Irq, uint8_t Vector);

// The driver's rate code of a baud (chosen by baud div 10), or -1.
int Int14RateCode(uint32_t Baud);
// The baud a rate code reads back as (codes 2-10 and 12), or 0 when the code leaves it unchanged.
uint32_t Int14BaudOfCode(uint8_t Code);

void Int14InitPort(PortRec*& Rec, uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                   uint16_t InSize, uint16_t OutSize, uint16_t Options);
void Int14OpenPort(PortRec*& Rec, uint8_t Port, uint16_t InSize, uint16_t OutSize);
void Int14ClosePort(PortRec*& Rec);
void Int14SetLine(PortRec* Rec, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits);
void Int14GetLine(PortRec* Rec, uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDriver);
void Int14SetFlow(PortRec* Rec, bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions);
void Int14BufferCounts(PortRec* Rec, uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed);

class TInt14Port : public TDriverPort {
public:
    bool Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
              uint16_t OutSize, uint16_t Options);

    void SetLineParams(uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) override {
        Int14SetLine(Rec, Baud, Parity, DataBits, StopBits);
    }
    void GetLineParams(uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDevice) override {
        Int14GetLine(Rec, Baud, Parity, DataBits, StopBits, FromDevice);
    }
    void SetModemLines(bool Dtr, bool Rts) override;
    void GetModemLines(bool& Dtr, bool& Rts) override;
    uint8_t ReadChar() override;
    uint8_t PeekChar(uint16_t N) override;
    void WriteChar(uint8_t C) override;
    bool CharReady() override;
    bool TransmitReady() override;
    void SendBreak() override;
    uint8_t ReadLineStatus() override;
    uint8_t ReadModemStatus() override;
    void SetHardwareFlow(bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) override {
        Int14SetFlow(Rec, On, StopLevel, ResumeLevel, FlowOptions);
    }
    void GetBufferCounts(uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) override {
        Int14BufferCounts(Rec, InFree, OutFree, InUsed, OutUsed);
    }
    void PurgeBuffers(bool Input, bool Output) override;

private:
    void Status();  // function 03h into both shadows
};

}  // namespace tv::door::inline TV_PORT_BUILD

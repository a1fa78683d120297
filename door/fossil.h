// The FOSSIL device layer: every driver operation of a port goes to a FOSSIL driver through
// INT 14h. The driver owns the UART, its interrupt and its buffers; this layer translates and
// keeps the shadows of the port record (carrier detect only in the modem shadow, data ready and
// overrun in the line shadow).
#pragma once

#include <cstdint>

#include "door/port.h"

namespace tv::door::inline TV_PORT_BUILD {

// The layer's module start: its resources hook becomes the current one.
void InstallFossilLayer();
// The resources hook of this layer: not supported (18911).
void FossilResources(uint8_t Port, uint16_t Base, uint8_t Irq, uint8_t Vector);

// The rate code (0-7) of a baud, or -1 when the driver has none.
int FossilRateCode(uint32_t Baud);

void FossilInitPort(PortRec*& Rec, uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                    uint16_t InSize, uint16_t OutSize, uint16_t Options);
void FossilOpenPort(PortRec*& Rec, uint8_t Port, uint16_t InSize, uint16_t OutSize);
void FossilClosePort(PortRec*& Rec);
void FossilSetLine(PortRec* Rec, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits);
void FossilGetLine(PortRec* Rec, uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDriver);
void FossilSetFlow(PortRec* Rec, bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions);
void FossilBufferCounts(PortRec* Rec, uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed);

class TFossilPort : public TDriverPort {
public:
    bool Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
              uint16_t OutSize, uint16_t Options);

    void SetLineParams(uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) override {
        FossilSetLine(Rec, Baud, Parity, DataBits, StopBits);
    }
    void GetLineParams(uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDevice) override {
        FossilGetLine(Rec, Baud, Parity, DataBits, StopBits, FromDevice);
    }
    void SetModemLines(bool Dtr, bool Rts) override;
    void GetModemLines(bool& Dtr, bool& Rts) override;
    uint8_t ReadChar() override;
    uint8_t PeekChar(uint16_t N) override;
    void WriteChar(uint8_t C) override;
    bool CharReady() override;
    bool TransmitReady() override;
    void SendBreak() override { ReportError(kCommNotSupported); }
    uint8_t ReadLineStatus() override;
    uint8_t ReadModemStatus() override;
    void SetHardwareFlow(bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) override {
        FossilSetFlow(Rec, On, StopLevel, ResumeLevel, FlowOptions);
    }
    void GetBufferCounts(uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) override {
        FossilBufferCounts(Rec, InFree, OutFree, InUsed, OutUsed);
    }
    void PurgeBuffers(bool Input, bool Output) override;

private:
    void Status();  // function 03h into both shadows
};

}  // namespace tv::door::inline TV_PORT_BUILD

#include "door/uart.h"

#include "common/checkedmem.h"
#include "door/portregistry.h"
#include "platform/serial/machine.h"

namespace tv::door::inline TV_PORT_BUILD {

namespace {

PortLayer& L() { return portLayer(); }

void WaitForLsr(uint16_t base, uint8_t bit) {
    // The emulated UART lets its line move while it is polled; a real one shifts the byte out.
    while (!(PortIn(base + kLsr) & bit)) {
    }
}

// --- The four interrupt entries ----------------------------------------------------------------

void UartEntry(void* context, serial::Regs&) {
    UartHandlerSlot* slot = static_cast<UartHandlerSlot*>(context);
    if (slot->Rec) {
        UartInterrupt(slot->Rec);
    } else {
        PortOut(0x20, 0x20);  // a stray interrupt on a line whose port is gone
    }
}

serial::IntVector EntryOf(uint8_t handlerSlot) { return {UartEntry, &L().Handlers[handlerSlot - 1]}; }

void UartExitProc() { rt::runtime().ExitProc = L().UartPrevExit; }

bool UartPresentRegs(uint16_t base) {
    return (PortIn(base + kIer) & 0xF0) == 0 && (PortIn(base + kIir) & 0x30) == 0 && (PortIn(base + kMcr) & 0xE0) == 0;
}

bool UartIerWritable(uint16_t base) {
    uint8_t old = PortIn(base + kIer);
    PortOut(base + kIer, 0);
    bool ok = PortIn(base + kIer) == 0;
    PortOut(base + kIer, old);
    return ok;
}

void ApplyCom34Mode() {
    ComTableEntry* t = L().ComTable;
    uint8_t mode = L().Com34AddressMode;
    if (mode == 3) return;
    if (mode == 0 || (mode == 2 && IsPs2Machine())) {
        t[2] = {0x3220, 3, 0x0B};
        t[3] = {0x3228, 3, 0x0B};
    } else {
        t[2] = {0x3E8, 4, 0x0C};
        t[3] = {0x2E8, 3, 0x0B};
    }
}

void FreeRings(PortRec*& Rec) {
    void* in = Rec->InBuff;
    void* out = Rec->OutBuff;
    FreeMemNil(in, Rec->InBuffAlloc);
    FreeMemNil(out, Rec->OutBuffAlloc);
    void* rec = Rec;
    FreeMemNil(rec, sizeof(PortRec));
    Rec = nullptr;
}

void ReleaseSlots(PortRec* Rec) {
    if (Rec->HandlerSlot >= 1 && Rec->HandlerSlot <= 4) L().Handlers[Rec->HandlerSlot - 1] = {};
    if (Rec->RegistrySlot >= 1 && Rec->RegistrySlot <= kRegistrySlots && L().PortRegistry[Rec->RegistrySlot] == Rec)
        L().PortRegistry[Rec->RegistrySlot] = nullptr;
}

void ReadAndDiscard(uint16_t base) {
    PortIn(base + kLsr);
    PortIn(base + kMsr);
    PortIn(base + kRbr);
    PortIn(base + kIir);
}

uint8_t TransmitBurstOf(const PortRec* Rec) {
#if defined(TV_PORT_UART_ONLY)
    (void)Rec;
    return 1;
#else
    uint8_t n = Rec->TxBurst & 0x0F;
    return n == 0 ? 1 : n;
#endif
}

void UartSendByte(PortRec* Rec, uint8_t b) {
    if (Rec->TxIntEnabled) Rec->TxIdle = 0;
    WaitForLsr(Rec->BaseAddr, 0x20);
    PortOut(Rec->BaseAddr + kThr, b);
}

// Run with interrupts disabled.
void UartTransmitBurst(PortRec* Rec) {
    if ((Rec->ModemStatus ^ Rec->TxFlowLevels) & Rec->TxFlowMask) {
        Rec->TxHeld = 1;
        return;
    }
    PortOut(Rec->BaseAddr + kIer, 0x0F);
    Rec->TxIntEnabled = 1;
    uint8_t count = TransmitBurstOf(Rec);
    uint8_t sent = 0;
    do {
        uint8_t b = *Rec->OutTail;
        UartSendByte(Rec, b);
        Rec->TxHeld = 0;
        --Rec->OutBuffCount;
        if (++Rec->OutTail == Rec->OutBuffEnd) Rec->OutTail = Rec->OutBuff;
        ++sent;
    } while (Rec->OutBuffCount != 0 && sent < count);
}

void StoreReceived(PortRec* Rec, uint8_t b) {
    Rec->LastChar = b;
    if (Rec->RxFlowMask && Rec->InBuffCount >= Rec->FlowStopLevel && !Rec->RxHeld) {
        Rec->ModemControl ^= Rec->RxFlowMask;
        PortOut(Rec->BaseAddr + kMcr, Rec->ModemControl);
        Rec->RxHeld = 1;
    }
    if (Rec->InBuffCount < Rec->InBuffSize) {
        *Rec->InHead = b;
        ++Rec->InBuffCount;
        if (++Rec->InHead == Rec->InBuffEnd) Rec->InHead = Rec->InBuff;
    } else {
        ++Rec->LostCharCount;
    }
}

uint8_t LcrOf(uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
    static const uint8_t parityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};
    return uint8_t(parityBits[Parity] | (DataBits - 5) | (StopBits == 2 ? 0x04 : 0x00));
}

}  // namespace

// --- Layer start and resources ---------------------------------------------------------------------

void InstallUartLayer() {
    L().UartResourcesHook = SetUartResources;
    for (auto& h : L().Handlers) h = {};
    L().UartPrevExit = rt::runtime().ExitProc;
    rt::runtime().ExitProc = UartExitProc;
}

void SetUartResources(uint8_t Port, uint16_t Base, uint8_t Irq, uint8_t Vector) {
    CommStatus() = 0;
    // The PC's two interrupt controllers have IRQs 0 to 15; a port on any other would never be heard.
    if (Port > 7 || Irq > 15) {
        CommStatus() = kCommBadPortOrSize;
        return;
    }
    ComTableEntry& e = L().ComTable[Port];
    if (Base != 0) e.Base = Base;
    if (Irq != 0) {
        e.Irq = Irq;
        if (Vector == 0) e.Vector = uint8_t(Irq < 8 ? Irq + 0x08 : Irq + 0x68);
    }
    if (Vector != 0) {
        e.Vector = Vector;
        if (Irq == 0) e.Irq = uint8_t(Vector <= 0x0F ? Vector - 0x08 : Vector - 0x68);
    }
    if (Port == 2 || Port == 3) L().Com34AddressMode = 3;
}

uint8_t DetectUart(uint16_t Base, bool PresenceTests) {
    if (PresenceTests && !(UartPresentRegs(Base) && UartIerWritable(Base))) return kNoUart;
    uint8_t scratch = PortIn(Base + kScr);
    PortOut(Base + kScr, 0xF0);
    if (PortIn(Base + kScr) != 0xF0) return kUart8250B;
    PortOut(Base + kScr, scratch);
    bool wasOn = (PortIn(Base + kIir) & 0xC0) == 0xC0;
    PortOut(Base + kFcr, 0xC1);
    uint8_t iir = PortIn(Base + kIir);
    if (!wasOn) {
        PortOut(Base + kFcr, 0x01);
        PortOut(Base + kFcr, 0x00);
    }
    switch (iir & 0xC0) {
    case 0x00: return kUart16450;
    case 0x80: return kUart16550;
    case 0xC0: return kUart16550A;
    default: return kUart16550;  // not made by these UARTs; taken as a FIFO that cannot be used
    }
}

void SetUartFifo(uint16_t Base, bool On, uint8_t Level) {
    PortOut(Base + kFcr, 0x01);
    if (!On) {
        PortOut(Base + kFcr, 0x00);
        return;
    }
    PortOut(Base + kFcr, Level < 4 ? 0x01 : Level < 8 ? 0x41 : Level < 14 ? 0x81 : 0xC1);
}

// --- Opening and closing -------------------------------------------------------------------------

void UartOpenPort(uint8_t Port, uint16_t InSize, uint16_t OutSize, uint8_t TxBurst, PortRec*& Rec) {
    CommStatus() = 0;
    Rec = nullptr;
    if (!InWordRange(InSize, 10, 65521) || !InWordRange(OutSize, 10, 65521)) {
        CommStatus() = kCommBadPortOrSize;
        return;
    }
    void* rec = nullptr;
    void* in = nullptr;
    void* out = nullptr;
    if (!GetMemOrNil(rec, sizeof(PortRec))) {
        CommStatus() = kCommNoMemory;
        return;
    }
    if (!GetMemOrNil(in, InSize) || !GetMemOrNil(out, OutSize)) {
        FreeMemNil(in, InSize);
        FreeMemNil(rec, sizeof(PortRec));
        CommStatus() = kCommNoMemory;
        return;
    }
    PortRec* r = static_cast<PortRec*>(rec);
    InitCommonFields(r, UartClosePort);
    r->InBuff = static_cast<uint8_t*>(in);
    r->OutBuff = static_cast<uint8_t*>(out);
    r->InBuffAlloc = InSize;
    r->OutBuffAlloc = OutSize;
    auto fail = [&](uint16_t code) {
        FreeRings(r);
        CommStatus() = code;
    };
    if (Port > 7) return fail(kCommBadPortOrSize);
    if (Port == 2 || Port == 3) ApplyCom34Mode();
    const ComTableEntry entry = L().ComTable[Port];
    r->BaseAddr = entry.Base;
    r->IntVector = entry.Vector;
    r->PortNum = Port;
    if (!UartPresentRegs(r->BaseAddr) || !UartIerWritable(r->BaseAddr)) return fail(kCommNoUart);
    UartSaveState(r->BaseAddr, r->Saved);
    int slot = FirstFreeRegistrySlot(1);
    int handler = 0;
    for (int h = 1; h <= 4 && slot != 0; ++h)
        if (!L().Handlers[h - 1].InUse) {
            handler = h;
            break;
        }
    if (slot == 0 || handler == 0) return fail(kCommNoSlot);
    L().Handlers[handler - 1] = {true, r};
    r->HandlerSlot = uint8_t(handler);
    r->RegistrySlot = uint8_t(slot);
    L().PortRegistry[slot] = r;

    r->BufferedTx = 1;
    r->Buffered = 1;
    r->InBuffSize = InSize;
    r->OutBuffSize = OutSize;
    r->InHead = r->InTail = r->InBuff;
    r->OutHead = r->OutTail = r->OutBuff;
    r->InBuffEnd = r->InBuff + InSize;
    r->OutBuffEnd = r->OutBuff + OutSize;
    r->Options = kDefaultOptions;
    r->IntEnable = 0x0D;
#if !defined(TV_PORT_UART_ONLY)
    r->TxBurst = TxBurst;
#else
    (void)TxBurst;
#endif
    uint8_t type = DetectUart(r->BaseAddr, false);
#if !defined(TV_PORT_UART_ONLY)
    if (type < kUart16550) r->TxBurst = 1;
#endif
    if (type == kUart8250B) r->Is8250B = 1;
    uint32_t baud;
    uint8_t parity, data, stop;
    UartGetLine(r, baud, parity, data, stop, true);
    r->LineControl = 0;
    bool dtr, rts;
    UartGetModemLines(r, dtr, rts);
    r->Irq = entry.Irq;
    UartDisableInts(r, false);
    UartEnableInts(r, true);
    Rec = r;
}

void UartInitPort(PortRec*& Rec, uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits,
                  uint16_t InSize, uint16_t OutSize, uint16_t Options, uint8_t TxBurst) {
    UartOpenPort(Port, InSize, OutSize, TxBurst, Rec);
    if (!Rec) return;
    UartSetLine(Rec, Baud, Parity, DataBits, StopBits);
    if (CommStatus() != 0) {
        uint16_t code = CommStatus();
        UartDisableInts(Rec, true);
        ReleaseSlots(Rec);
        FreeRings(Rec);
        CommStatus() = code;
        return;
    }
    Rec->Options = uint16_t((Options & ~kOptSecondPic) | (Rec->Options & kOptSecondPic));
    uint8_t lines = (Options & kOptRaiseOnOpen) ? 0x03 : 0x00;
    Rec->ModemControl = uint8_t(0x08 | lines);
    PortOut(Rec->BaseAddr + kMcr, Rec->ModemControl);
}

void UartClosePort(PortRec*& Rec) {
    if (!Rec) return;
    PortRec* r = Rec;
    const uint16_t base = r->BaseAddr;
    UartDisableInts(r, false);
    if (r->Options & kOptRestoreOnClose) {
        UartRestoreState(base, r->Saved);
    } else {
        serial::machine().SetVector(r->IntVector, r->Saved.Vector);
        PortOut(base + kMcr, uint8_t(PortIn(base + kMcr) & ~0x08));
    }
    if (r->Options & kOptDropOnClose) PortOut(base + kMcr, 0);
    ReadAndDiscard(base);
    ReleaseSlots(r);
    Rec = nullptr;  // may be the registry slot itself
    FreeRings(r);
}

// --- Line settings and modem lines -----------------------------------------------------------------

void UartSetLine(PortRec* Rec, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
    CommStatus() = 0;
    if (Parity > 4 || DataBits < 5 || DataBits > 8 || StopBits < 1 || StopBits > 2)
        return ReportPortError(Rec, kCommBadArgument);
    const uint16_t base = Rec->BaseAddr;
    if (Baud != 0) {
        if (Baud < 110 || Baud > 115200) return ReportPortError(Rec, kCommBaudRange);
        uint16_t div = uint16_t(115200 / Baud);
        InterruptsOff off;
        PortOut(base + kLcr, 0x80);
        PortOut(base + kDll, uint8_t(div));
        PortOut(base + kDlm, uint8_t(div >> 8));
        PortOut(base + kLcr, Rec->LineControl);
        Rec->Baud = Baud;
    }
    Rec->LineControl = LcrOf(Parity, DataBits, StopBits);
    PortOut(base + kLcr, Rec->LineControl);
    Rec->Parity = Parity;
    Rec->DataBits = DataBits;
    Rec->StopBits = StopBits;
    if (Baud != 0) {
        Rec->LineStatus = PortIn(base + kLsr);
        Rec->ModemStatus = PortIn(base + kMsr);
        PortIn(base + kRbr);
        PortIn(base + kIir);
    }
}

void UartGetLine(PortRec* Rec, uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromUart) {
    CommStatus() = 0;
    if (FromUart) {
        const uint16_t base = Rec->BaseAddr;
        uint8_t lcr;
        uint16_t div;
        {
            InterruptsOff off;
            for (int polls = 0; polls < 30000 && !(PortIn(base + kLsr) & 0x40); ++polls) {
            }
            lcr = PortIn(base + kLcr);
            PortOut(base + kLcr, uint8_t(lcr | 0x80));
            div = uint16_t(PortIn(base + kDll) | (PortIn(base + kDlm) << 8));
            PortOut(base + kLcr, lcr);
        }
        Rec->Baud = div == 0 ? 115200 : 115200 / div;
        Rec->DataBits = uint8_t((lcr & 3) + 5);
        Rec->StopBits = (lcr & 0x04) ? 2 : 1;
        static const uint8_t parities[8] = {kParityNone, kParityOdd,  kParityNone, kParityEven,
                                            kParityNone, kParityMark, kParityNone, kParitySpace};
        Rec->Parity = parities[(lcr >> 3) & 7];
    }
    Baud = Rec->Baud;
    Parity = Rec->Parity;
    DataBits = Rec->DataBits;
    StopBits = Rec->StopBits;
}

void UartSetModemLines(PortRec* Rec, bool Dtr, bool Rts) {
    CommStatus() = 0;
    Rec->ModemControl = uint8_t(0x08 | (Dtr ? 0x01 : 0) | (Rts ? 0x02 : 0));
    PortOut(Rec->BaseAddr + kMcr, Rec->ModemControl);
}

void UartGetModemLines(PortRec* Rec, bool& Dtr, bool& Rts) {
    CommStatus() = 0;
    Rec->ModemControl = PortIn(Rec->BaseAddr + kMcr);
    Dtr = Rec->ModemControl & 0x01;
    Rts = Rec->ModemControl & 0x02;
}

// --- Characters ------------------------------------------------------------------------------------

uint8_t UartReadChar(PortRec* Rec) {
    CommStatus() = 0;
    if (Rec->InBuffCount == 0) {
        ReportPortError(Rec, kCommNoChar);
        return 0xFF;
    }
    uint8_t c;
    uint16_t code = 0;
    {
        InterruptsOff off;
        c = *Rec->InTail;
        if (++Rec->InTail == Rec->InBuffEnd) Rec->InTail = Rec->InBuff;
        --Rec->InBuffCount;
        uint8_t errors = Rec->LineStatus;
        if (errors & 0x02)
            code = kCommOverrun;
        else if (errors & 0x04)
            code = kCommParityError;
        else if (errors & 0x08)
            code = kCommFramingError;
        if (code != 0) {
            Rec->LineStatus &= uint8_t(~0x0E);
        } else if (Rec->LostCharCount != 0) {
            code = kCommBufferFull;
            Rec->LostCharCount = 0;
        }
    }
    UartReleaseReceiveFlow(Rec);
    if (code != 0) ReportPortError(Rec, uint16_t(code + kCommWarning));
    return c;
}

void UartReleaseReceiveFlow(PortRec* Rec) {
    InterruptsOff off;
    if (Rec->RxHeld && Rec->InBuffCount < Rec->FlowResumeLevel) {
        Rec->ModemControl ^= Rec->RxFlowMask;
        PortOut(Rec->BaseAddr + kMcr, Rec->ModemControl);
        Rec->RxHeld = 0;
    }
}

uint8_t UartPeekChar(PortRec* Rec, uint16_t N) {
    CommStatus() = 0;
    if (N == 0 || N > Rec->InBuffSize) {
        ReportPortError(Rec, kCommBadArgument);
        return 0xFF;
    }
    if (Rec->InBuffCount < N) {
        ReportPortError(Rec, kCommNoChar);
        return 0xFF;
    }
    size_t at = size_t(Rec->InTail - Rec->InBuff) + N - 1;
    if (at >= Rec->InBuffSize) at -= Rec->InBuffSize;
    return Rec->InBuff[at];
}

void UartWriteChar(PortRec* Rec, uint8_t C) {
    CommStatus() = 0;
    if (!Rec->BufferedTx) {
        if (PortIn(Rec->BaseAddr + kLsr) & 0x20)
            PortOut(Rec->BaseAddr + kThr, C);
        else
            ReportPortError(Rec, kCommBufferFull + kCommWarning);
        return;
    }
    if (Rec->OutBuffCount >= Rec->OutBuffSize) return ReportPortError(Rec, kCommBufferFull + kCommWarning);
    InterruptsOff off;
    *Rec->OutHead = C;
    ++Rec->OutBuffCount;
    if (++Rec->OutHead == Rec->OutBuffEnd) Rec->OutHead = Rec->OutBuff;
    UartKickTransmit(Rec);
}

void UartKickTransmit(PortRec* Rec) {
    InterruptsOff off;
    if (Rec->TxIdle && Rec->OutBuffCount != 0) UartTransmitBurst(Rec);
}

void UartSendBreak(PortRec* Rec) {
    CommStatus() = 0;
    const uint16_t base = Rec->BaseAddr;
    InterruptsOff off;
    WaitForLsr(base, 0x20);
    PortOut(base + kThr, 0x00);
    WaitForLsr(base, 0x20);
    uint8_t lcr = PortIn(base + kLcr);
    PortOut(base + kLcr, uint8_t(lcr | 0x40));
    WaitForLsr(base, 0x40);
    PortOut(base + kLcr, lcr);
}

// --- Interrupts ------------------------------------------------------------------------------------

void UartEnableInts(PortRec* Rec, bool InstallVector) {
    const uint16_t base = Rec->BaseAddr;
    InterruptsOff off;
    Rec->IntEnable = 0x0D;
    PortOut(base + kIer, 0);
    PortOut(base + kIer, Rec->IntEnable);
    Rec->LineStatus = PortIn(base + kLsr);
    Rec->ModemStatus = PortIn(base + kMsr);
    PortIn(base + kRbr);
    PortIn(base + kIir);
    uint16_t maskPort;
    uint8_t bit;
    if (Rec->Irq < 8) {
        maskPort = 0x21;
        bit = uint8_t(1 << Rec->Irq);
        Rec->Options &= uint16_t(~kOptSecondPic);
    } else {
        maskPort = 0xA1;
        bit = uint8_t(1 << (Rec->Irq - 8));
        Rec->Options |= kOptSecondPic;
    }
    if (InstallVector) serial::machine().SetVector(Rec->IntVector, EntryOf(Rec->HandlerSlot));
    PortOut(maskPort, uint8_t(PortIn(maskPort) & ~bit));
    if (Rec->Irq >= 8) PortOut(0x21, uint8_t(PortIn(0x21) & ~0x04));
    Rec->ModemControl = uint8_t(PortIn(base + kMcr) | 0x08);
    PortOut(base + kMcr, Rec->ModemControl);
    Rec->TxIdle = 1;
    Rec->TxIntEnabled = 0;
}

void UartDisableInts(PortRec* Rec, bool RestoreVector) {
    const uint16_t base = Rec->BaseAddr;
    InterruptsOff off;
    Rec->ModemControl &= uint8_t(~0x08);
    PortOut(base + kMcr, Rec->ModemControl);
    PortOut(base + kIer, 0);
    ReadAndDiscard(base);
    if (Rec->Irq < 8)
        PortOut(0x21, uint8_t(PortIn(0x21) | (1 << Rec->Irq)));
    else
        PortOut(0xA1, uint8_t(PortIn(0xA1) | (1 << (Rec->Irq - 8))));
    if (RestoreVector) serial::machine().SetVector(Rec->IntVector, Rec->Saved.Vector);
}

void UartInterrupt(PortRec* Rec) {
    const uint16_t base = Rec->BaseAddr;
    uint8_t iir = PortIn(base + kIir);
    while (!(iir & 0x01)) {
        switch ((iir >> 1) & 3) {
        case 3: {  // line status
            uint8_t lsr = PortIn(base + kLsr);
            Rec->LineStatus |= lsr;
            if (lsr & 0x10) Rec->BreakReceived = 1;
            break;
        }
        case 2:  // received data
            StoreReceived(Rec, PortIn(base + kRbr));
            if (iir & 0xC0) {
                for (;;) {
                    uint8_t lsr = PortIn(base + kLsr);
                    Rec->LineStatus |= lsr;
                    if (!(lsr & 0x01)) break;
                    StoreReceived(Rec, PortIn(base + kRbr));
                }
            }
            break;
        case 1:  // transmit holding register empty
            Rec->TxIdle = 1;
            Rec->LineStatus |= PortIn(base + kLsr);
            if (Rec->OutBuffCount != 0 && !((Rec->ModemStatus ^ Rec->TxFlowLevels) & Rec->TxFlowMask)) {
                UartTransmitBurst(Rec);
            } else {
                if (Rec->OutBuffCount != 0) Rec->TxHeld = 1;
                PortOut(base + kIer, 0x0D);
                Rec->TxIntEnabled = 0;
            }
            break;
        case 0: {  // modem status
            uint8_t msr = PortIn(base + kMsr);
            Rec->ModemStatus = uint8_t(msr | (Rec->ModemStatus & 0x0B));
            if (Rec->OutBuffCount != 0) UartTransmitBurst(Rec);
            break;
        }
        }
        iir = PortIn(base + kIir);
    }
    if (Rec->Options & kOptSecondPic) PortOut(0xA0, 0x20);
    PortOut(0x20, 0x20);
    if (!Rec->Is8250B) {
        uint8_t ier = PortIn(base + kIer);
        PortOut(base + kIer, 0);
        PortOut(base + kIer, ier);
    }
}

// --- Flow, buffers, device state -------------------------------------------------------------------

void UartSetFlow(PortRec* Rec, bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) {
    CommStatus() = 0;
    if (!On) {
        Rec->RxFlowMask = 0;
        Rec->TxFlowMask = 0;
        return;
    }
    if (FlowOptions == 0) return ReportPortError(Rec, kCommBadArgument);
    if ((FlowOptions & (kFlowDtr | kFlowRts)) &&
        (!InWordRange(StopLevel, 10, Rec->InBuffSize) || !InWordRange(ResumeLevel, 10, StopLevel)))
        return ReportPortError(Rec, kCommBadFlowLevels);
    uint8_t txMask = 0, txLevels = 0, rxMask = 0, rxLevels = 0;
    if (FlowOptions & kFlowDsr) txMask |= 0x20, txLevels |= 0x20;
    if (FlowOptions & kFlowCts) txMask |= 0x10, txLevels |= 0x10;
    if (FlowOptions & kFlowDsrInverted) txLevels &= uint8_t(~0x20);
    if (FlowOptions & kFlowCtsInverted) txLevels &= uint8_t(~0x10);
    if (FlowOptions & kFlowDtr) rxMask |= 0x01, rxLevels |= 0x01;
    if (FlowOptions & kFlowRts) rxMask |= 0x02, rxLevels |= 0x02;
    if (FlowOptions & kFlowDtrInverted) rxLevels &= uint8_t(~0x01);
    if (FlowOptions & kFlowRtsInverted) rxLevels &= uint8_t(~0x02);
    InterruptsOff off;
    Rec->TxFlowMask = txMask;
    Rec->TxFlowLevels = txLevels;
    Rec->RxFlowMask = rxMask;
    Rec->RxFlowLevels = rxLevels;
    Rec->FlowStopLevel = StopLevel;
    Rec->FlowResumeLevel = ResumeLevel;
}

uint8_t UartFlowState(PortRec* Rec) {
    CommStatus() = 0;
    if (!Rec->RxFlowMask && !Rec->TxFlowMask) return 0;
    if (Rec->RxHeld && Rec->TxHeld) return 4;
    if (Rec->TxHeld) return 2;
    if (Rec->RxHeld) return 3;
    return 1;
}

void UartBufferCounts(PortRec* Rec, uint16_t& InFree, uint16_t& OutFree, uint16_t& InUsed, uint16_t& OutUsed) {
    CommStatus() = 0;
    InterruptsOff off;
    InFree = uint16_t(Rec->InBuffSize - Rec->InBuffCount);
    OutFree = uint16_t(Rec->OutBuffSize - Rec->OutBuffCount);
    InUsed = Rec->InBuffCount;
    OutUsed = Rec->OutBuffCount;
}

void UartPurge(PortRec* Rec, bool Input, bool Output) {
    CommStatus() = 0;
    if (Input) {
        {
            InterruptsOff off;
            Rec->InTail = Rec->InHead;
            Rec->InBuffCount = 0;
        }
        if (Rec->RxHeld) {
            // Each receive-flow line back at its asserted level; the other keeps its state.
            bool dtr = (Rec->RxFlowMask & 0x01) ? (Rec->RxFlowLevels & 0x01) : (Rec->ModemControl & 0x01);
            bool rts = (Rec->RxFlowMask & 0x02) ? (Rec->RxFlowLevels & 0x02) : (Rec->ModemControl & 0x02);
            UartSetModemLines(Rec, dtr, rts);
            Rec->RxHeld = 0;
        }
    }
    if (Output) {
        InterruptsOff off;
        Rec->OutTail = Rec->OutHead;
        Rec->OutBuffCount = 0;
    }
}

void UartSaveState(uint16_t Base, PortSaveState& S) {
    S.Ier = PortIn(Base + kIer);
    S.Mcr = PortIn(Base + kMcr);
    S.Lcr = PortIn(Base + kLcr);
    {
        InterruptsOff off;
        PortOut(Base + kLcr, uint8_t(S.Lcr | 0x80));
        S.DivLow = PortIn(Base + kDll);
        S.DivHigh = PortIn(Base + kDlm);
        PortOut(Base + kLcr, S.Lcr);
    }
    S.Fifo = DetectUart(Base, false) == kUart16550A ? PortIn(Base + kIir) : 0;
    for (const ComTableEntry& e : L().ComTable)
        if (e.Base == Base) {
            S.Vector = serial::machine().GetVector(e.Vector);
            break;
        }
}

void UartRestoreState(uint16_t Base, const PortSaveState& S) {
    PortOut(Base + kIer, S.Ier);
    PortOut(Base + kMcr, S.Mcr);
    {
        InterruptsOff off;
        PortOut(Base + kLcr, 0x80);
        PortOut(Base + kDll, S.DivLow);
        PortOut(Base + kDlm, S.DivHigh);
        PortOut(Base + kLcr, S.Lcr);
    }
    if (DetectUart(Base, false) == kUart16550A) SetUartFifo(Base, (S.Fifo & 0xC0) == 0xC0, 8);
    for (const ComTableEntry& e : L().ComTable)
        if (e.Base == Base) serial::machine().SetVector(e.Vector, S.Vector);
}

// --- TUartPort -------------------------------------------------------------------------------------

#if defined(TV_PORT_UART_ONLY)
bool TUartPort::Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
                     uint16_t OutSize, uint16_t Options) {
    const uint8_t TxBurst = 1;
#else
bool TUartPort::Init(uint8_t Port, uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits, uint16_t InSize,
                     uint16_t OutSize, uint16_t Options, uint8_t TxBurst) {
#endif
    CloseRecord();
    UartInitPort(Rec, Port, Baud, Parity, DataBits, StopBits, InSize, OutSize, Options, TxBurst);
    if (!Rec) return false;
    PortNum = Port;
    ErrorProc = [](TCommPort*, uint16_t) {};
    return true;
}

void TUartPort::SetLineParams(uint32_t Baud, uint8_t Parity, uint8_t DataBits, uint8_t StopBits) {
    UartSetLine(Rec, Baud, Parity, DataBits, StopBits);
}
void TUartPort::GetLineParams(uint32_t& Baud, uint8_t& Parity, uint8_t& DataBits, uint8_t& StopBits, bool FromDevice) {
    UartGetLine(Rec, Baud, Parity, DataBits, StopBits, FromDevice);
}
void TUartPort::SetModemLines(bool Dtr, bool Rts) { UartSetModemLines(Rec, Dtr, Rts); }
void TUartPort::GetModemLines(bool& Dtr, bool& Rts) { UartGetModemLines(Rec, Dtr, Rts); }
uint8_t TUartPort::ReadChar() { return UartReadChar(Rec); }
uint8_t TUartPort::PeekChar(uint16_t N) { return UartPeekChar(Rec, N); }
void TUartPort::WriteChar(uint8_t C) { UartWriteChar(Rec, C); }
void TUartPort::StartTransmit() { UartKickTransmit(Rec); }
bool TUartPort::TransmitReady() {
    if (Rec->BufferedTx) return Rec->OutBuffCount < Rec->OutBuffSize;
    return PortIn(Rec->BaseAddr + kLsr) & 0x20;
}
void TUartPort::SendBreak() { UartSendBreak(Rec); }
void TUartPort::EnablePort(bool InstallVector) { UartEnableInts(Rec, InstallVector); }
void TUartPort::DisablePort(bool RestoreVector) { UartDisableInts(Rec, RestoreVector); }
void TUartPort::SavePortState(PortSaveState& S) { UartSaveState(Rec->BaseAddr, S); }
void TUartPort::RestorePortState(const PortSaveState& S) {
    UartRestoreState(Rec->BaseAddr, S);
    Rec->LineStatus = PortIn(Rec->BaseAddr + kLsr);
    Rec->ModemStatus = PortIn(Rec->BaseAddr + kMsr);
    PortIn(Rec->BaseAddr + kRbr);
    PortIn(Rec->BaseAddr + kIir);
}
#if !defined(TV_PORT_UART_ONLY)
uint8_t TUartPort::ReadLineStatus() {
    Rec->LineStatus = uint8_t((Rec->LineStatus & 0x1E) | PortIn(Rec->BaseAddr + kLsr));
    return Rec->LineStatus;
}
void TUartPort::SetHardwareFlow(bool On, uint16_t StopLevel, uint16_t ResumeLevel, uint8_t FlowOptions) {
    UartSetFlow(Rec, On, StopLevel, ResumeLevel, FlowOptions);
}
void TUartPort::PurgeBuffers(bool Input, bool Output) { UartPurge(Rec, Input, Output); }
#endif

}  // namespace tv::door::inline TV_PORT_BUILD

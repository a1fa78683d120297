// The line side of a serial device: where the caller's bytes come from and go to. Each COM port
// of the emulated PC is joined to one endpoint, chosen by the setting TVCOM<n>:
//   stdio                 the caller is on standard input and output (a Linux BBS, inetd or ssh
//                         started the program)
//   fd:<n>                an inherited descriptor, usually a socket
//   tty:<path>[,crtscts]  a real serial device or modem; crtscts lets the kernel do RTS/CTS
//   pty                   a new pseudo-terminal, whose name is announced; the caller connects to it
// and, for tests, an in-memory line whose other end the test holds.
//
// Carrier is the endpoint being open (on a real device, its DCD line). Dropping DTR after it was
// up hangs up: the descriptor is closed or shut down (a real device only drops its DTR line).
// Sockets get the telnet filter. Every transfer with the system is non-blocking; the device side
// sees only the two buffers.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/bytequeue.h"
#include "platform/serial/telnet.h"

namespace tv::serial {

class Endpoint {
public:
    static constexpr size_t kBufferSize = 4096;
    static constexpr int64_t kStallMs = 10000;

    explicit Endpoint(std::string name, size_t bufferSize = kBufferSize);
    virtual ~Endpoint() = default;
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    const std::string& Name() const { return name_; }

    // --- The device side ---
    // Bytes from the caller waiting to be taken.
    size_t Available() const { return in_.Size(); }
    size_t Read(uint8_t* out, size_t max) { return in_.Pop(out, max); }
    // Queues a byte for the caller; false when the line cannot take it yet. Without carrier the
    // byte is accepted and lost, as on a line nobody listens to; so it is when the caller has not
    // taken anything for kStallMs (a real UART shifts its bytes out whether anybody reads or not).
    bool Send(uint8_t b);
    // Clear to send: the line has room. It drops while less than kCtsHeadroom bytes are free, so
    // that a transmitter that looks at it before each burst never finds the line full, and comes
    // back when half of the buffer has gone out.
    bool ClearToSend() const { return cts_; }
    static constexpr size_t kCtsHeadroom = 256;
    virtual bool SendBufferEmpty() const { return out_.Empty(); }
    bool Carrier() const { return state_ == State::Connected && carrierLine_; }
    bool DataSetReady() const { return state_ != State::Lost; }
    virtual bool RingIndicator() const { return false; }
    // Modem-control lines of the device. DTR falling after it was up hangs up.
    virtual void SetDtr(bool on);
    virtual void SetRts(bool) {}
    // Line settings the device chose (real devices apply them).
    virtual void SetLine(uint32_t /*baud*/, uint8_t /*lcr*/) {}
    virtual void SendBreak() {}

    // --- The Linux side ---
    // Moves what it can between the buffers and the system without waiting; true when a byte
    // moved or the carrier changed.
    virtual bool Pump() { return false; }
    // Descriptors the machine's wait loop sleeps on.
    virtual void PollFds(std::vector<pollfd>&) const {}
    // Sleeps up to `ms` for room in the system's send buffer.
    virtual void WaitWritable(int /*ms*/) {}
    // Before the first use: a pseudo-terminal waits here until a caller opens it.
    virtual bool AwaitCaller() { return true; }
    // Before the line is let go, with nothing left to send: a caller who has not yet read what
    // was sent gets a moment to read it (a pseudo-terminal throws away what is unread at its close).
    virtual void LetCallerRead() {}
    // A line on the program's own standard input and output.
    virtual bool OnStdio() const { return false; }

protected:
    enum class State : uint8_t { Waiting, Connected, Lost };
    virtual void HangUp() { state_ = State::Lost; }
    void UpdateCts();

    std::string name_;
    ByteQueue in_, out_;
    State state_ = State::Connected;
    bool carrierLine_ = true;  // DCD of a real device
    bool cts_ = true;
    bool room_ = true;   // the send buffer has room (with the half-empty hysteresis)
    bool held_ = false;  // a test's caller holds the line
    bool dtr_ = true;
    int64_t fullSinceMs_ = -1;  // when the send buffer last filled up
};

// Opens the endpoint `spec` (the value of TVCOM<n>) for COM<n>; nullptr with `error` set when the
// value is not understood or the device cannot be opened.
std::unique_ptr<Endpoint> OpenEndpoint(std::string_view spec, int comNumber, std::string& error);

// An endpoint on descriptors of this process (stdio, fd:<n>, tty:<path>, pty).
class FdEndpoint : public Endpoint {
public:
    enum class Kind : uint8_t { Stdio, Fd, Tty, Pty };
    FdEndpoint(std::string name, Kind kind, int inFd, int outFd, bool crtscts = false);
    ~FdEndpoint() override;

    bool Pump() override;
    void PollFds(std::vector<pollfd>& fds) const override;
    void WaitWritable(int ms) override;
    bool AwaitCaller() override;
    void LetCallerRead() override;
    bool OnStdio() const override { return kind_ == Kind::Stdio; }
    bool RingIndicator() const override { return ring_; }
    bool SendBufferEmpty() const override { return out_.Empty() && encoded_.empty(); }
    void SetDtr(bool on) override;
    void SetRts(bool on) override;
    void SetLine(uint32_t baud, uint8_t lcr) override;
    void SendBreak() override;

    // A pseudo-terminal for a caller; its name is PeerName(). nullptr when none can be made.
    static std::unique_ptr<FdEndpoint> NewPty(std::string name, std::string& error);
    const std::string& PeerName() const { return peerName_; }

protected:
    void HangUp() override;

private:
    bool ReadIn();
    bool WriteOut();
    bool PollModemLines();
    void LineGone();
    void Close();

    Kind kind_;
    int inFd_, outFd_;
    bool inSocket_ = false, outSocket_ = false;
    bool crtscts_ = false;
    bool ring_ = false;
    bool telnet_ = false;
    TelnetFilter filter_;
    std::string encoded_;  // telnet-encoded bytes not yet taken by the socket
    std::string peerName_;
    uint32_t baud_ = 0;
    uint8_t lcr_ = 0;
    int openWatch_ = -1;  // a pseudo-terminal waiting for its caller: inotify of the other side's opening
    bool hangUpSignal_ = false;  // this line's terminal turns SIGHUP into carrier loss
};

// An in-memory line for tests: the test plays the caller on its other side.
class MemoryLine : public Endpoint {
public:
    explicit MemoryLine(size_t bufferSize = 65536) : Endpoint("memory", bufferSize) {}

    // --- The caller's side ---
    // Bytes the caller sends; false when the line's buffer is full.
    bool Type(std::string_view bytes);
    // Everything the device sent so far.
    std::string Take();
    // The caller hangs up: carrier is lost.
    void Close() { state_ = State::Lost; }
    // The caller's modem holds the line (clear to send off) or frees it.
    void HoldSend(bool hold) {
        held_ = hold;
        UpdateCts();
    }
    bool HungUp() const { return state_ == State::Lost; }
    bool Dtr() const { return dtr_; }
    bool Rts() const { return rts_; }
    void SetRts(bool on) override { rts_ = on; }
    bool Pump() override;

private:
    bool rts_ = true;
};

}  // namespace tv::serial

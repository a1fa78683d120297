#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/clock.h"
#include "platform/memory.h"
#include "uti/drivers.h"
#include "uti/frame.h"
#include "uti/tmsgbase.h"

namespace tv::uti {

namespace {

constexpr uint32_t kWindow = 81;         // bytes looked at for the next line end
constexpr size_t kOutChunk = 256 * 1024;  // export text written at a time
// Room a message block may need: its header lines (at most 300 bytes) and the text lines, which
// are at most twice the text (a text of CRs alone is a text of empty lines), with slack for the
// 16-byte stores of the line copy.
constexpr size_t kBlockHeadRoom = 400;
size_t BlockRoom(uint32_t textBytes) { return kBlockHeadRoom + 2 * size_t(textBytes) + 64; }

char* Put2(char* d, unsigned v) {
    *d++ = char('0' + (v / 10) % 10);
    *d++ = char('0' + v % 10);
    return d;
}

char* PutDecimal(char* d, uint32_t v) {
    char digits[10];
    int n = 0;
    do digits[n++] = char('0' + v % 10);
    while ((v /= 10) != 0);
    while (n > 0) *d++ = digits[--n];
    return d;
}

char* PutEnd(char* d) {
    *d++ = '\r';
    *d++ = '\n';
    return d;
}

// A line with every byte FFh shown as a blank (copied whole, then searched: FFh is rare).
char* PutLine(char* d, std::string_view line) {
    std::memcpy(d, line.data(), line.size());
    if (std::memchr(d, 0xFF, line.size())) std::replace(d, d + line.size(), '\xFF', ' ');
    return PutEnd(d + line.size());
}

char* PutDate(char* d, uint16_t day) {
    if (day == msg::kNoDate) {
        std::memcpy(d, "00/00/00", 8);
        return d + 8;
    }
    int y = 0, m = 0, dd = 0;
    DateOfDayNumber(day, y, m, dd);
    d = Put2(d, unsigned(m));
    *d++ = '/';
    d = Put2(d, unsigned(dd));
    *d++ = '/';
    return Put2(d, unsigned(y % 100));
}

char* PutTime(char* d, int32_t seconds) {
    if (seconds < 0) seconds = 0;
    unsigned h = unsigned(seconds / 3600);
    if (h >= 100) d = PutDecimal(d, h / 100);
    d = Put2(d, h % 100);
    *d++ = ':';
    return Put2(d, unsigned(seconds % 3600 / 60));
}

// The text lines of a text written at `dest`; returns the new end, or nullptr when a line holds a
// byte FFh (those go through PutTextLinesBlanked). The lines are those of the general loop, made
// in one pass that searches for the CR and copies the line together, a vector of bytes a step:
// the lines are short, and a search call and a copy for each line cost more than the copy itself.
// Reads never go past text[length - 1]; stores may run up to 32 bytes past what is kept.
#if defined(__x86_64__)
// One step of the copy: the vector of bytes at p stored at d; the bits of the CRs in it, or
// nullptr-worthy kHasFF when it holds a byte FFh.
constexpr uint32_t kHasFF = ~0u;

inline uint32_t Step16(const uint8_t* p, char* d) {
    const __m128i cr = _mm_set1_epi8(char(msg::kLineEnd)), ff = _mm_set1_epi8(char(0xFF));
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, ff))) return kHasFF;
    return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
}

__attribute__((target("avx2"))) inline uint32_t Step32(const uint8_t* p, char* d) {
    const __m256i cr = _mm256_set1_epi8(char(msg::kLineEnd)), ff = _mm256_set1_epi8(char(0xFF));
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ff))) return kHasFF;
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, cr)));
}

// The loop, for a step of kStep bytes.
#define TV_PLAIN_TEXT_LINES(kStep, StepFn)                                                  \
    char* d = dest;                                                                       \
    uint32_t pos = 0;                                                                     \
    while (pos < length && text[pos] != msg::kTextEnd) {                                  \
        const uint8_t* p = text + pos;                                                    \
        uint32_t window = std::min(kWindow, length - pos);                                \
        uint32_t len = 0;                                                                 \
        bool found = false;                                                               \
        for (; len + (kStep) <= window; len += (kStep)) {                                 \
            uint32_t hits = StepFn(p + len, d + len);                                     \
            if (hits == kHasFF) return nullptr;                                           \
            if (hits) {                                                                   \
                len += uint32_t(__builtin_ctz(hits));                                     \
                found = true;                                                             \
                break;                                                                    \
            }                                                                             \
        }                                                                                 \
        if (!found)                                                                       \
            for (; len < window && p[len] != msg::kLineEnd; ++len) {                      \
                if (p[len] == 0xFF) return nullptr;                                       \
                d[len] = char(p[len]);                                                    \
            }                                                                             \
        if (len == 0 || p[0] != 0) d = PutEnd(d + len);                                   \
        pos += len + (len < window ? 1 : 0);                                              \
    }                                                                                     \
    return d;

char* PlainTextLinesSse2(const uint8_t* text, uint32_t length, char* dest) { TV_PLAIN_TEXT_LINES(16, Step16) }
__attribute__((target("avx2"))) char* PlainTextLinesAvx2(const uint8_t* text, uint32_t length, char* dest) {
    TV_PLAIN_TEXT_LINES(32, Step32)
}
#undef TV_PLAIN_TEXT_LINES

char* PlainTextLines(const uint8_t* text, uint32_t length, char* dest) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? PlainTextLinesAvx2(text, length, dest) : PlainTextLinesSse2(text, length, dest);
}
#else
char* PlainTextLines(const uint8_t* text, uint32_t length, char* dest) {
    char* d = dest;
    uint32_t pos = 0;
    while (pos < length && text[pos] != msg::kTextEnd) {
        const uint8_t* p = text + pos;
        uint32_t window = std::min(kWindow, length - pos);
        uint32_t len = 0;
        for (; len < window && p[len] != msg::kLineEnd; ++len) {
            if (p[len] == 0xFF) return nullptr;
            d[len] = char(p[len]);
        }
        if (len == 0 || p[0] != 0) d = PutEnd(d + len);
        pos += len + (len < window ? 1 : 0);
    }
    return d;
}
#endif

// The same lines, each byte FFh shown as a blank.
char* PutTextLinesBlanked(const uint8_t* text, uint32_t length, char* d) {
    uint32_t pos = 0;
    while (pos < length && text[pos] != msg::kTextEnd) {
        uint32_t window = std::min(kWindow, length - pos);
        const void* cr = std::memchr(text + pos, msg::kLineEnd, window);
        uint32_t len = cr ? uint32_t(static_cast<const uint8_t*>(cr) - (text + pos)) : window;
        if (len == 0 || text[pos] != 0)
            d = PutLine(d, std::string_view(reinterpret_cast<const char*>(text + pos), len));
        pos += len + (cr ? 1 : 0);
    }
    return d;
}

char* PutTextLines(const uint8_t* text, uint32_t length, char* d) {
    if (char* end = PlainTextLines(text, length, d)) return end;
    return PutTextLinesBlanked(text, length, d);
}

// The message block at `d`, which has BlockRoom(got) bytes of room; returns the new end.
char* PutMessageBlock(const msg::MsgHeaderRec& h, const uint8_t* text, uint32_t got, char* d) {
    d = PutLine(d, h.ToName.view());
    d = PutLine(d, h.FromName.view());
    d = PutLine(d, h.Subject.view());
    d = PutEnd(PutDecimal(d, uint16_t(h.Number)));
    d = PutEnd(PutDecimal(d, uint16_t(h.ReplyTo)));
    d = PutEnd(PutDate(d, h.Date));
    d = PutEnd(PutTime(d, h.Time));
    d = PutLine(d, (h.Flags & msg::kMsgPrivate) ? "PRIVATE" : "PUBLIC");
    d = PutLine(d, (h.Flags & msg::kMsgReceived) ? "Y" : "N");
    d = PutLine(d, "Y");
    d = PutLine(d, "TEXT:");
    if (h.TextLength == 0)
        d = PutLine(d, "-empty-");
    else
        d = PutTextLines(text, got, d);
    *d++ = '\xFF';
    return PutEnd(d);
}

// Formats into the end of a string through the writers above.
template <typename Put>
void AppendTo(std::string& out, size_t room, Put put) {
    size_t at = out.size();
    out.resize(at + room);
    char* end = put(out.data() + at);
    out.resize(size_t(end - out.data()));
}

// The export text on its way to the output file: blocks are formatted in place at its end and
// written out a chunk at a time.
class ExportBuffer {
public:
    ExportBuffer() : buf_(new (std::nothrow) char[kOutChunk + BlockRoom(msg::kMaxMsgText)]) {}
    bool Ok() const { return buf_ != nullptr; }
    char* End() { return buf_.get() + size_; }
    void SetEnd(char* end) { size_ = size_t(end - buf_.get()); }
    bool Full() const { return size_ >= kOutChunk; }
    // Writes what is held, unless an earlier write failed (`error`); returns the first error: the
    // DOS error, or a write fault for a short write.
    uint16_t WriteTo(dos::Handle h, uint16_t error) {
        uint32_t done = 0;
        if (!error && size_) error = dos::Write(h, buf_.get(), uint32_t(size_), done);
        if (!error && done != size_) error = dos::kWriteFault;
        size_ = 0;
        return error;
    }

private:
    std::unique_ptr<char[]> buf_;
    size_t size_ = 0;
};

}  // namespace

std::string FormatMsgDate(uint16_t day) {
    std::string s;
    AppendTo(s, 8, [&](char* d) { return PutDate(d, day); });
    return s;
}

std::string FormatMsgTime(int32_t seconds) {
    std::string s;
    AppendTo(s, 12, [&](char* d) { return PutTime(d, seconds); });
    return s;
}

bool ExportsMessage(const msg::MsgHeaderRec& h, bool network) {
    if (h.Flags & msg::kMsgDeleted) return false;
    if (network && (h.Origin.view() == "UTI" || h.Subject.view().substr(0, 3) == "NE:")) return false;
    return true;
}

void AppendTextLines(const uint8_t* text, uint32_t length, std::string& out) {
    AppendTo(out, BlockRoom(length), [&](char* d) { return PutTextLines(text, length, d); });
}

void AppendMessageBlock(const msg::MsgHeaderRec& h, const uint8_t* text, uint32_t got,
                        std::string& out) {
    AppendTo(out, BlockRoom(got), [&](char* d) { return PutMessageBlock(h, text, got, d); });
}

int RunTxtDump(const std::vector<std::string>& args) {
    UtiStart();
    if (args.size() < 2) {
        UtiUsage("TXTDUMP", "TXTDUMP ConfNumber StartMessage FileName");
        return 1;
    }
    auto* buffer = static_cast<uint8_t*>(MemAlloc(msg::kMaxMsgText));
    ExportBuffer block;
    if (!buffer || !block.Ok()) {
        if (buffer) MemFree(buffer, msg::kMaxMsgText);
        UtiConsole("Insufficient memory for message buffer");
        return 2;
    }
    struct Release {
        uint8_t* p;
        ~Release() { MemFree(p, msg::kMaxMsgText); }
    } release{buffer};

    uint16_t conference = 0, start = 0;
    if (!ParseWord(args[0], conference)) {
        UtiConsole("Invalid conference number: " + args[0]);
        return 3;
    }
    std::unique_ptr<TMsgBase> base = TMsgBase::Init(conference);
    if (!base) {
        UtiConsole("Unable to open conference " + std::to_string(conference));
        return 1;
    }
    if (!ParseWord(args[1], start)) {
        UtiConsole("Invalid message number: " + args[1]);
        return 4;
    }
    dos::Handle out = dos::kNoHandle;
    if (args.size() < 3 || dos::Create(args[2], 0, out) != 0) return 5;
    // The export is about the size of the data file: its room is set aside at once, and what it
    // does not use is given back at its close.
    dos::ReserveRoom(out, base->DataSize());
    bool network = args.size() >= 4 && strcasecmp(args[3].c_str(), "/NETWORK") == 0;

    uint16_t writeError = 0;
    // A read the disk failed ends the export as a failure; the room set aside goes back first.
    auto stopOnReadFault = [&] {
        if (!base->ReadFailed()) return;
        dos::Close(out);
        base->StopOnReadFault();
    };
    int32_t pos = base->SeekMsgNumber(start);
    stopOnReadFault();
    while (uti().MsgFound) {
        msg::MsgHeaderRec h;
        uint32_t got = 0;
        // The text is looked at where the reader holds it; an entry whose header or text the
        // files do not hold whole, or that leads to no message, is passed over.
        const uint8_t* text = base->ReadMsgTextView(pos, h, buffer, msg::kMaxMsgText, got);
        if (!text) stopOnReadFault();
        if (text && ExportsMessage(h, network)) block.SetEnd(PutMessageBlock(h, text, got, block.End()));
        if (block.Full()) writeError = block.WriteTo(out, writeError);
        base->NextMsg(pos);
    }
    writeError = block.WriteTo(out, writeError);
    uint16_t closeError = dos::Close(out);
    base.reset();
    // An export that did not reach the file whole must not look like a finished one.
    return writeError || closeError ? 5 : 0;
}

}  // namespace tv::uti

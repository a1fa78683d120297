#include <algorithm>
#include <cstring>
#include <strings.h>
#if defined(__SSE2__)
#include <emmintrin.h>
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

void Put2(std::string& out, unsigned v) {
    out += char('0' + (v / 10) % 10);
    out += char('0' + v % 10);
}

// Appends a line with every byte FFh shown as a blank; `mayHaveFF` false says the caller knows
// there is none.
void AppendLine(std::string& out, std::string_view line, bool mayHaveFF = true) {
    size_t at = out.size();
    out.append(line);
    if (mayHaveFF && std::memchr(line.data(), 0xFF, line.size()))
        std::replace(out.begin() + std::ptrdiff_t(at), out.end(), '\xFF', ' ');
    out.append("\r\n", 2);
}

// Writes the export text to the output file.
uint16_t WriteOut(dos::Handle h, const std::string& text) {
    uint32_t done = 0;
    uint16_t e = dos::Write(h, text.data(), uint32_t(text.size()), done);
    return e ? e : done != text.size() ? uint16_t(dos::kWriteFault) : 0;
}

}  // namespace

std::string FormatMsgDate(uint16_t day) {
    if (day == msg::kNoDate) return "00/00/00";
    int y = 0, m = 0, d = 0;
    DateOfDayNumber(day, y, m, d);
    std::string s;
    Put2(s, unsigned(m));
    s += '/';
    Put2(s, unsigned(d));
    s += '/';
    Put2(s, unsigned(y % 100));
    return s;
}

std::string FormatMsgTime(int32_t seconds) {
    if (seconds < 0) seconds = 0;
    std::string s;
    unsigned h = unsigned(seconds / 3600);
    if (h >= 100) s += std::to_string(h / 100);
    Put2(s, h % 100);
    s += ':';
    Put2(s, unsigned(seconds % 3600 / 60));
    return s;
}

bool ExportsMessage(const msg::MsgHeaderRec& h, bool network) {
    if (h.Flags & msg::kMsgDeleted) return false;
    if (network && (h.Origin.view() == "UTI" || h.Subject.view().substr(0, 3) == "NE:")) return false;
    return true;
}

namespace {

// The text lines of a text, written into `dest` (room for 2 * length + 32 bytes); returns the
// bytes written, or kHasFF when a line holds a byte FFh (those go through the general loop of
// AppendTextLines, which blanks them). The same lines as that loop, in one pass that searches for
// the CR and copies the line together, 16 bytes a step: the lines are short, and a search call and
// an append for each line cost more than the copy itself. Reads never go past text[length - 1];
// stores may run up to 16 bytes past what is kept.
constexpr size_t kHasFF = ~size_t(0);

size_t PlainTextLines(const uint8_t* text, uint32_t length, uint8_t* dest) {
    uint8_t* d = dest;
    uint32_t pos = 0;
    while (pos < length && text[pos] != msg::kTextEnd) {
        const uint8_t* p = text + pos;
        uint32_t window = std::min(kWindow, length - pos);
        uint32_t len = 0;
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(char(msg::kLineEnd)), ff = _mm_set1_epi8(char(0xFF));
        bool found = false;
        for (; len + 16 <= window; len += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + len));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + len), chunk);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, ff))) return kHasFF;
            if (unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, cr)))) {
                len += uint32_t(__builtin_ctz(hits));
                found = true;
                break;
            }
        }
        if (!found)
#endif
            for (; len < window && p[len] != msg::kLineEnd; ++len) {
                if (p[len] == 0xFF) return kHasFF;
                d[len] = p[len];
            }
        if (len == 0 || p[0] != 0) {
            d += len;
            *d++ = '\r';
            *d++ = '\n';
        }
        pos += len + (len < window ? 1 : 0);
    }
    return size_t(d - dest);
}

}  // namespace

void AppendTextLines(const uint8_t* text, uint32_t length, std::string& out) {
    if (length <= msg::kMaxMsgText) {
        static uint8_t lines[2 * msg::kMaxMsgText + 32];
        size_t n = PlainTextLines(text, length, lines);
        if (n != kHasFF) {
            out.append(reinterpret_cast<const char*>(lines), n);
            return;
        }
    }
    bool mayHaveFF = std::memchr(text, 0xFF, length) != nullptr;
    uint32_t pos = 0;
    while (pos < length && text[pos] != msg::kTextEnd) {
        uint32_t window = std::min(kWindow, length - pos);
        const void* cr = std::memchr(text + pos, msg::kLineEnd, window);
        uint32_t len = cr ? uint32_t(static_cast<const uint8_t*>(cr) - (text + pos)) : window;
        if (len == 0 || text[pos] != 0)
            AppendLine(out, std::string_view(reinterpret_cast<const char*>(text + pos), len), mayHaveFF);
        pos += len + (cr ? 1 : 0);
    }
}

void AppendMessageBlock(const msg::MsgHeaderRec& h, const uint8_t* text, uint32_t got,
                        std::string& out) {
    AppendLine(out, h.ToName.view());
    AppendLine(out, h.FromName.view());
    AppendLine(out, h.Subject.view());
    AppendLine(out, std::to_string(uint16_t(h.Number)));
    AppendLine(out, std::to_string(uint16_t(h.ReplyTo)));
    AppendLine(out, FormatMsgDate(h.Date));
    AppendLine(out, FormatMsgTime(h.Time));
    AppendLine(out, (h.Flags & msg::kMsgPrivate) ? "PRIVATE" : "PUBLIC");
    AppendLine(out, (h.Flags & msg::kMsgReceived) ? "Y" : "N");
    AppendLine(out, "Y");
    AppendLine(out, "TEXT:");
    if (h.TextLength == 0)
        AppendLine(out, "-empty-");
    else
        AppendTextLines(text, got, out);
    out += "\xFF\r\n";
}

int RunTxtDump(const std::vector<std::string>& args) {
    UtiStart();
    if (args.size() < 2) {
        UtiUsage("TXTDUMP", "TXTDUMP ConfNumber StartMessage FileName");
        return 1;
    }
    auto* buffer = static_cast<uint8_t*>(MemAlloc(msg::kMaxMsgText));
    if (!buffer) {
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
    bool network = args.size() >= 4 && strcasecmp(args[3].c_str(), "/NETWORK") == 0;

    std::string block;
    block.reserve(kOutChunk * 2);
    uint16_t writeError = 0;
    int32_t pos = base->SeekMsgNumber(start);
    while (uti().MsgFound) {
        msg::MsgHeaderRec h;
        uint32_t got = 0;
        // An entry whose header or text cannot be read is passed over.
        if (base->ReadMsgText(pos, h, buffer, 0, msg::kMaxMsgText, got) && ExportsMessage(h, network))
            AppendMessageBlock(h, buffer, got, block);
        if (block.size() >= kOutChunk) {
            if (!writeError) writeError = WriteOut(out, block);
            block.clear();
        }
        base->NextMsg(pos);
    }
    if (!block.empty() && !writeError) writeError = WriteOut(out, block);
    uint16_t closeError = dos::Close(out);
    base.reset();
    // An export that did not reach the file whole must not look like a finished one.
    return writeError || closeError ? 5 : 0;
}

}  // namespace tv::uti

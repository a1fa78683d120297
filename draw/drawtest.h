// Test support of the display-file editor's tests: documents written as runs of one attribute,
// and the texts the message window showed.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "draw/drawline.h"
#include "platform/kit/cmdproc.h"
#include "platform/screen.h"

namespace tv::draw::test {

struct Run {
    std::string text;
    uint8_t attr;
    bool operator==(const Run&) const = default;
};
using Runs = std::vector<Run>;

inline void PrintTo(const Run& r, std::ostream* os) {
    *os << "[";
    for (char c : r.text) *os << (uint8_t(c) < 32 ? "^" + std::to_string(int(uint8_t(c))) : std::string(1, c));
    *os << "|" << std::hex << int(r.attr) << std::dec << "]";
}

// The cells of a line as runs of one attribute.
inline Runs RunsOf(const TDrawLine& l) {
    Runs out;
    for (int i = 0; i < l.Count(); ++i) {
        if (out.empty() || out.back().attr != l.AttrAt(i)) out.push_back({"", l.AttrAt(i)});
        out.back().text += char(l.CharAt(i));
    }
    return out;
}

inline std::vector<Runs> DocumentRuns(const TDrawDocument& doc) {
    std::vector<Runs> out;
    for (int i = 0; i < doc.Count(); ++i) out.push_back(RunsOf(*doc.At(i)));
    return out;
}

// Appends a line made of runs.
inline void AddLine(TDrawDocument& doc, const Runs& runs) {
    std::vector<DrawCell> cells;
    for (const Run& r : runs)
        for (char c : r.text) cells.push_back(MakeCell(uint8_t(c), r.attr));
    doc.Insert(TDrawLine::MakeCells(cells.data(), int(cells.size())));
}

// Every text the message window showed (row 13) while it waited for a key.
struct Messages {
    std::vector<std::string> rows;
    Messages() {
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::string r = screen().GetRow(13);
            size_t a = r.find_first_not_of(" \xB3"), b = r.find_last_not_of(" \xB3");
            rows.push_back(a == std::string::npos ? "" : r.substr(a, b - a + 1));
            return false;
        };
    }
};

}  // namespace tv::draw::test

namespace tv::draw::test {

// The screen's rows at every key a modal loop waited for (the key then comes from the queue).
struct Screens {
    std::vector<std::vector<std::string>> shots;
    Screens() {
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::vector<std::string> rows;
            for (int r = 1; r <= screen().Rows(); ++r) rows.push_back(screen().GetRow(r));
            shots.push_back(rows);
            return false;
        };
    }
    // Row r (from 1) of shot n; a shot past the last is empty.
    std::string Row(size_t n, int r) const { return n < shots.size() ? shots[n][size_t(r - 1)] : std::string(); }
    // True when some shot shows the text.
    bool Showed(const std::string& text) const {
        for (const auto& s : shots)
            for (const auto& r : s)
                if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace tv::draw::test

#include <gtest/gtest.h>

#include "common/config.h"
#include "draw/context.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::draw::test {

// The sample home as the program sees it: its configuration in force, a fresh context with
// CONFDESC.DAT open. All put back at the end.
class DrawHome {
public:
    DrawHome() : saved_(board().Config) {
        EXPECT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        drawContext() = DrawContext{};
        EXPECT_EQ(dos::Open("CONFDESC.DAT", dos::kReadWrite | dos::kDenyNone, drawContext().confDesc), 0);
    }
    ~DrawHome() {
        dos::Close(drawContext().confDesc);
        drawContext() = DrawContext{};
        board().Config = saved_;
    }
    DrawHome(const DrawHome&) = delete;
    DrawHome& operator=(const DrawHome&) = delete;
    mkhome::TempHome home;

private:
    BoardConfigRec saved_;
};

}  // namespace tv::draw::test

/*
 * Turns a readable script into key words and mouse events in the keyboard's queue, and gives each
 * test a known starting state. PushKeys parses the whole script, looking up bracketed names
 * through KeyByName, before it queues anything; the mouse helpers queue their events directly.
 * KitTest resets state shared by the whole process, so two fixtures must not be alive at once.
 */
#include "platform/kit/script.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/country.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/commands.h"
#include "platform/kit/fastwrite.h"
#include "platform/kit/keytable.h"

namespace tv::kit {

uint16_t KeyByName(std::string_view n) {
    static const struct { const char* name; uint16_t key; } kNames[] = {
        {"Enter", kKeyEnter}, {"Esc", kKeyEsc}, {"Tab", kKeyTab}, {"ShiftTab", kKeyShiftTab}, {"BS", kKeyBackspace},
        {"Up", kKeyUp}, {"Down", kKeyDown}, {"Left", kKeyLeft}, {"Right", kKeyRight}, {"Home", kKeyHome},
        {"End", kKeyEnd}, {"PgUp", kKeyPgUp}, {"PgDn", kKeyPgDn}, {"Ins", kKeyIns}, {"Del", kKeyDel},
        {"CtrlLeft", kKeyCtrlLeft}, {"CtrlRight", kKeyCtrlRight}, {"CtrlHome", kKeyCtrlHome},
        {"CtrlEnd", kKeyCtrlEnd}, {"CtrlPgUp", kKeyCtrlPgUp}, {"CtrlPgDn", kKeyCtrlPgDn},
        {"RButton", kKeyMouseRight}, {"MButton", kKeyMouseHelp},
    };
    for (auto& k : kNames)
        if (n == k.name) return k.key;
    // Reads the number after a prefix and accepts 1 to 10: "AltF10" calls f(10), while "AltF11"
    // and a bare "AltF" give 0, which callers take as unknown.
    auto fnum = [&](std::string_view prefix, uint16_t (*f)(int)) -> uint16_t {
        if (n.size() <= prefix.size() || n.substr(0, prefix.size()) != prefix) return 0;
        int v = std::atoi(std::string(n.substr(prefix.size())).c_str());
        return v >= 1 && v <= 10 ? f(v) : 0;
    };
    if (uint16_t k = fnum("AltF", KeyAltF)) return k;
    if (uint16_t k = fnum("ShiftF", KeyShiftF)) return k;
    if (uint16_t k = fnum("CtrlF", KeyCtrlF)) return k;
    if (n.size() >= 2 && n[0] == 'F') return fnum("F", KeyF);
    if (n.size() == 5 && n.substr(0, 4) == "Alt+") return KeyAlt(n[4]);
    // The letter is raised to upper case first, so "^q" and "^Q" give the same key.
    if (n.size() == 2 && n[0] == '^' && std::isalpha(uint8_t(n[1]))) return KeyCtrl(char(tv::dos::AsciiUpper(uint8_t(n[1]))));
    return 0;
}

bool PushKeys(std::string_view script) {
    std::vector<uint16_t> keys;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != '<') {
            // The cast keeps characters above 0x7F from being sign-extended into a different key
            // word.
            keys.push_back(uint8_t(script[i]));
            continue;
        }
        if (i + 1 < script.size() && script[i + 1] == '<') {
            keys.push_back('<');
            ++i;
            continue;
        }
        size_t end = script.find('>', i);
        if (end == std::string_view::npos) return false;
        std::string_view name = script.substr(i + 1, end - i - 1);
        int times = 1;
        if (size_t star = name.find('*'); star != std::string_view::npos) {
            // "Down*3" splits into the name "Down" and 3; a count of 0, or one that is not a
            // number, adds no keys.
            times = std::atoi(std::string(name.substr(star + 1)).c_str());
            name = name.substr(0, star);
        }
        uint16_t k = KeyByName(name);
        if (k == 0) return false;
        for (int t = 0; t < times; ++t) keys.push_back(k);
        // The loop's own increment then steps past the '>'.
        i = end;
    }
    // Queued only now, so an unknown name late in the script leaves the queue untouched.
    for (uint16_t k : keys) keyboard().Push(k);
    return true;
}

void PushPress(int col, int row, int button) { keyboard().PushMouse(MouseEvent::Press, button, col, row); }
void PushMove(int col, int row, int button) { keyboard().PushMouse(MouseEvent::Move, button, col, row); }
void PushRelease(int col, int row, int button) { keyboard().PushMouse(MouseEvent::Release, button, col, row); }
void PushClick(int col, int row, int button) {
    PushPress(col, row, button);
    PushRelease(col, row, button);
}

// Anything a test can change in the shared kit state has to be reset here, or it would leak into
// the next test.
KitTest::KitTest() {
    SetClock(&clock);
    screen().SetDeviceRows(25);
    screen().SetRows(25);
    screen().GotoXY(1, 1);
    screen().SetCursorShape(CursorShape::Normal);
    screen().ClearTones();
    keyboard().Clear();
    keyboard().SetShiftState(0);
    ResetCommandSets();
    DefaultHooks() = KitHooks{};
    SetMonoDisplay(false);
    SetMouseEnabled(true);
    crt().Whole();
    crt().TextAttr = 0x07;
}

KitTest::~KitTest() {
    keyboard().Clear();
    DefaultHooks() = KitHooks{};
    ResetCommandSets();
    // The clock is a member of this fixture, so the kit must stop using it before it is destroyed.
    SetClock(nullptr);
}

// Rows are searched one at a time, so text that runs over a row's end is not found.
bool KitTest::Shows(std::string_view text) {
    for (int r = 1; r <= screen().Rows(); ++r)
        if (screen().GetRow(r).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace tv::kit

// Test support for the chat's tests: a fresh sample home with the engine on the DOS SHARE driver,
// a fake clock, and nodes in chat, each with its own session and a door that records what the
// chat shows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chat/channels.h"
#include "chat/names.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "door/displaycodes.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::chat::testing {

// The texts of the chat prompts of the sample home (the fixture reads them once).
inline std::map<uint16_t, std::string>& ChatPromptTexts() {
    static std::map<uint16_t, std::string> texts;
    return texts;
}

// A door that keeps what the chat shows and answers its questions as the test says. Prompts have
// the texts of the sample home's chat prompt file (prompts, from the fixture); everything shown
// is also collected in `screen` as plain lines, and what went out with the macro values off in
// `othersText`. The caller's lines come from `input`: an empty script where a line is read fails
// the test and the caller hangs up.
class RecordingDoor : public ChatDoor {
public:
    struct Prompt {
        uint16_t number;
        std::string sub1;
        bool lineEnd;
    };
    std::vector<Prompt> prompts;
    std::vector<std::string> lines, logged, othersText, displayFiles, typeAhead;
    std::deque<std::string> input;
    std::string screen, raw;  // without and with display codes
    std::string subs[11];
    std::function<void()> onRead;  // runs before each line is read
    const std::map<uint16_t, std::string>* texts = &ChatPromptTexts();
    UsersRec user{};
    bool keyWaiting = false;
    bool online = true;
    bool macros = true;
    uint16_t pages = 0;
    int checks = 0, warnings = 0, rearms = 0, ends = 0, slices = 0, pageShows = 0;
    std::vector<int> logOffs;
    std::vector<size_t> readLengths;

    void ShowPrompt(uint16_t number, bool lineEnd) override {
        prompts.push_back({number, subs[1], lineEnd});
        Append(PromptText(number));
        if (lineEnd) Append("\n");
    }
    std::string PromptText(uint16_t number) override {
        if (!texts) return {};
        auto it = texts->find(number);
        if (it == texts->end()) return {};
        std::string t = it->second;
        for (int n = 10; n >= 1; --n) {
            const std::string code = "@SUB" + std::to_string(n) + "@";
            for (size_t at; (at = t.find(code)) != std::string::npos;) t.replace(at, code.size(), subs[n]);
        }
        return t;
    }
    void SetSub(int n, std::string_view text) override {
        if (n >= 1 && n <= 10) subs[n] = std::string(text.substr(0, 80));
    }
    void WriteLine(std::string_view text) override {
        lines.emplace_back(text);
        Append(text);
        Append("\n");
    }
    void Write(std::string_view text) override { Append(text); }
    void SetMacroValues(bool on) override { macros = on; }
    bool Online() override { return online; }
    bool ReadLine(std::string& line, size_t maxLen, uint16_t) override {
        readLengths.push_back(maxLen);
        if (onRead) onRead();
        if (!online) {
            line.clear();
            return false;
        }
        if (input.empty()) {
            ADD_FAILURE() << "a line is read and the script has none";
            online = false;
            line.clear();
            return false;
        }
        line = input.front().substr(0, maxLen);
        input.pop_front();
        Append(line);
        Append("\n");
        return true;
    }
    bool TypeAheadWaiting() override { return !typeAhead.empty(); }
    std::string PopTypeAhead() override {
        std::string w = typeAhead.front();
        typeAhead.erase(typeAhead.begin());
        return w;
    }
    void StackInput(std::string_view line) override { typeAhead.emplace_back(line); }
    void IdleSlice() override {
        ++slices;
        clock().SleepMs(55);
        if (slices > 200000) {
            ADD_FAILURE() << "the chat waits for ever";
            online = false;
        }
    }
    bool KeyWaiting() override { return keyWaiting || !input.empty(); }
    void CheckSession() override { ++checks; }
    void WarnLastMinute() override { ++warnings; }
    void RearmLastMinuteWarning() override { ++rearms; }
    uint16_t PagesWaiting() override { return pages; }
    void ShowPages() override {
        ++pageShows;
        pages = 0;
    }
    bool ShowDisplayFile(std::string_view path) override {
        displayFiles.emplace_back(path);
        return false;
    }
    UsersRec& Caller() override { return user; }
    void LogOff(uint8_t reason) override {
        logOffs.push_back(reason);
        online = false;
    }
    void LogNodeError(std::string_view text) override { logged.emplace_back(text); }
    void EndProgram() override { ++ends; }

    std::vector<uint16_t> PromptNumbers() const {
        std::vector<uint16_t> v;
        for (const auto& p : prompts) v.push_back(p.number);
        return v;
    }
    // The same without the chat prompt (32771), which comes back after every event.
    std::vector<uint16_t> EventPrompts() const {
        std::vector<uint16_t> v;
        for (const auto& p : prompts)
            if (p.number != 32771) v.push_back(p.number);
        return v;
    }
    bool Showed(uint16_t number) const {
        for (const auto& p : prompts)
            if (p.number == number) return true;
        return false;
    }
    // What was shown since the last call, as lines without display codes.
    std::string TakeScreen() {
        std::string t;
        t.swap(screen);
        return t;
    }
    void Forget() {
        prompts.clear();
        lines.clear();
        othersText.clear();
        screen.clear();
        raw.clear();
    }

private:
    void Append(std::string_view text) {
        if (!macros && text != "\n") othersText.emplace_back(text);
        screen += door::StripDisplayCodes(text);
        raw += text;
    }
};

// One node in chat.
struct ChatNode {
    ChatSession session;
    RecordingDoor door;
    ChatNode(uint16_t node, std::string name) {
        session.door = &door;
        session.ownNode = node;
        session.ownName = std::move(name);
    }
};

class ChatTest : public ::testing::Test {
protected:
    ChatTest() {
        isam::IsamUnitInit();
        EXPECT_GT(isam::BTInitIsam(isam::kNetShare, isam::kBufferHeapLimited), 0);
        EXPECT_EQ(mkhome::ReadHomeConfig(home_.home(), board().Config), 0);
        board().Home = home_.home().homeDos;
        board().Config.ChatRingKB = 1;
        fatal_.clear();
        SetFatalReport(RecordFatal);
        LoadChatPrompts();
        OpenNodeInfo();
        EXPECT_TRUE(nodeInfo().file.IsOpen());
        CreateNameFile();
        EXPECT_TRUE(OpenNameFile());
    }
    ~ChatTest() override {
        CloseNameFile();
        CloseNodeInfo();
        SetFatalReport(nullptr);
        dos::SetFaultHook({});
        isam::IsamUnitInit();
    }

    // Marks node active with a logged-in caller of userNumber in NODEINFO.DAT.
    static void SetNodeInUse(uint16_t node, int32_t userNumber) {
        ASSERT_TRUE(ReadNodeInfoMaster(true));
        BitSet(nodeInfo().master.ActiveNodes, node);
        ASSERT_TRUE(WriteNodeInfoMaster());
        NodeInfoRec rec;
        ASSERT_TRUE(ReadNodeRec(node, rec, true));
        rec.Status = kNodeLoggedIn;
        rec.UserNumber = userNumber;
        ASSERT_TRUE(WriteNodeRec(node, rec));
    }

    // Puts node in chat under name: in use in NODEINFO.DAT and named in CHTNAMES.DAT.
    static void PutInChat(uint16_t node, std::string_view name, int32_t userNumber, uint16_t area = 0) {
        SetNodeInUse(node, userNumber);
        NameRec rec;
        std::memset(&rec, 0, sizeof rec);
        rec.ChatName = name;
        rec.UserNumber = userNumber;
        rec.AreaNumber = area;
        ASSERT_TRUE(PutName(node, rec));
    }

    void LoadChatPrompts() {
        auto& texts = ChatPromptTexts();
        if (!texts.empty()) return;
        std::string data;
        ASSERT_EQ(dos::ReadWholeFile(home_.Dos("LANG\\TVCHAT.PRM"), data), 0);
        for (uint32_t n = 32769; n <= 32922 && (n - 32769 + 1) * 161 <= data.size(); ++n) {
            const uint8_t* rec = reinterpret_cast<const uint8_t*>(data.data()) + (n - 32769) * 161;
            texts[uint16_t(n)] = std::string(reinterpret_cast<const char*>(rec + 1), rec[0] > 160 ? 160 : rec[0]);
        }
    }

    // The chat directory's file name as a Linux path relative to the drive.
    static std::string ChatFile(std::string_view name) { return "BBS/CHAT/" + std::string(name); }

    struct Fatal {
        std::string text;
        int code;
    };
    static inline std::vector<Fatal> fatal_;
    static void RecordFatal(std::string_view text, int code) { fatal_.push_back({std::string(text), code}); }

    mkhome::TempHome home_;
    FakeClock clock_;
    ScopedClock useClock_{clock_};
    ChatSession base_;  // the session of the fixture's own steps
    ScopedChat useBase_{base_};
};

// Makes a node's session current and opens its hold on the chat files.
class InNode {
public:
    explicit InNode(ChatNode& n, bool channels = true) : use_(n.session) {
        EXPECT_TRUE(OpenNameFile());
        if (channels) {
            EXPECT_TRUE(OpenChannelFile());
        }
    }

private:
    ScopedChat use_;
};

}  // namespace tv::chat::testing

// Test support for the chat's tests: a fresh sample home with the engine on the DOS SHARE driver,
// a fake clock, and nodes in chat, each with its own session and a door that records what the
// chat shows.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "chat/channels.h"
#include "chat/names.h"
#include "chat/session.h"
#include "common/checkedmem.h"
#include "common/config.h"
#include "common/nodeinfo.h"
#include "common/typedfile.h"
#include "isam/engine.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::chat::testing {

// A door that keeps what the chat shows and answers its questions as the test says.
class RecordingDoor : public ChatDoor {
public:
    struct Prompt {
        uint16_t number;
        std::string sub1;
        bool lineEnd;
    };
    std::vector<Prompt> prompts;
    std::vector<std::string> lines, logged;
    std::string subs[11];
    // Everything written: prompts as "<n>", line ends as "\n".
    std::string screen;
    std::vector<std::string> displayed;  // the display files shown
    bool showFiles = true;               // DisplayFile shows the files that exist
    bool keyWaiting = false;
    std::deque<uint8_t> keys;            // PollKey's keys; KeyWaiting while there are any
    std::deque<std::string> input;       // ReadNumber's answers; the caller hangs up after the last
    bool online = true;
    // Online() answers false after this many calls, and the test fails: no loop of the chat can
    // run for ever on a test's door.
    int onlineBudget = 200000;
    int checks = 0, warnings = 0, rearms = 0, ends = 0, clears = 0, refreshes = 0;
    std::vector<bool> pauses;
    std::vector<std::string> stacked;
    std::vector<int> logOffs;
    int sysopPages = 0;

    void ShowPrompt(uint16_t number, bool lineEnd) override {
        prompts.push_back({number, subs[1], lineEnd});
        screen += "<" + std::to_string(number) + ">" + (lineEnd ? "\n" : "");
    }
    void SetSub(int n, std::string_view text) override {
        if (n >= 1 && n <= 10) subs[n] = std::string(text.substr(0, 80));
    }
    void WriteLine(std::string_view text) override {
        lines.emplace_back(text);
        screen += std::string(text) + "\n";
    }
    void Write(std::string_view text) override { screen += text; }
    void EndLine() override { screen += "\n"; }
    void ClearScreen() override { ++clears; }
    void RefreshLocal() override { ++refreshes; }
    // Shows the file at path, or its .BBS form when path has no extension.
    bool DisplayFile(std::string_view path) override {
        const bool plain = dos::FileExists(path);
        if (!showFiles || (!plain && !dos::FileExists(std::string(path) + ".BBS"))) return false;
        displayed.emplace_back(path);
        return true;
    }
    void SetPagePause(bool on) override { pauses.push_back(on); }
    bool Online() override {
        if (--onlineBudget < 0) {
            ADD_FAILURE() << "the chat kept waiting on a door that had nothing more to give";
            online = false;
        }
        return online;
    }
    uint8_t PollKey() override {
        if (keys.empty()) return 0;
        uint8_t k = keys.front();
        keys.pop_front();
        return k;
    }
    // The next answer, cut to `digits`: a number in range, or none (the door's number input asks
    // again until it has one or an empty answer).
    bool ReadNumber(int digits, int32_t low, int32_t high, int32_t& value) override {
        while (!input.empty()) {
            const std::string a = input.front().substr(0, size_t(digits));
            input.pop_front();
            if (a.empty()) return false;
            if (a.find_first_not_of("0123456789") != std::string::npos) continue;
            value = std::stoi(a);
            if (value >= low && value <= high) return true;
        }
        online = false;
        return false;
    }
    void StackInput(std::string_view text) override { stacked.emplace_back(text); }
    void LogOffCaller(uint8_t reason) override { logOffs.push_back(reason); }
    void SysopPage() override { ++sysopPages; }
    void Type(std::string_view text) { keys.insert(keys.end(), text.begin(), text.end()); }
    // Called whenever the chat finds no key waiting: a test's other nodes act here while this
    // node waits.
    std::function<void()> onIdle;
    bool KeyWaiting() override {
        if (!keyWaiting && keys.empty() && onIdle) onIdle();
        return keyWaiting || !keys.empty();
    }
    void CheckSession() override { ++checks; }
    void WarnLastMinute() override { ++warnings; }
    void RearmLastMinuteWarning() override { ++rearms; }
    void LogNodeError(std::string_view text) override { logged.emplace_back(text); }
    void EndProgram() override { ++ends; }

    std::vector<uint16_t> PromptNumbers() const {
        std::vector<uint16_t> v;
        for (const auto& p : prompts) v.push_back(p.number);
        return v;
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

    // CHAT.DAT made from the sample home's channels (251 Main Channel with the action set DEFAULT,
    // 252 Programmers, 253 Sysops), held open by the fixture's session.
    static void MakeChannels() {
        ASSERT_TRUE(CreateChannelFile());
        ASSERT_TRUE(OpenChannelFile());
    }

    // Puts n in chat (as user 100 + its node, with its gender) and into area, quietly; what the
    // join showed is forgotten.
    static void Enter(ChatNode& n, uint8_t gender = 0, uint16_t area = kMainChannel);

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

inline void ChatTest::Enter(ChatNode& n, uint8_t gender, uint16_t area) {
    InNode in(n);
    n.session.ownGender = gender;
    PutInChat(n.session.ownNode, n.session.ownName, 100 + n.session.ownNode);
    NameRec rec;
    ASSERT_TRUE(GetName(n.session.ownNode, rec));
    rec.Gender = gender;
    ASSERT_TRUE(PutName(n.session.ownNode, rec));
    ASSERT_TRUE(ChangeArea(n.session.chatFile, area, true, true));
    n.door.prompts.clear();
    n.door.screen.clear();
}

}  // namespace tv::chat::testing

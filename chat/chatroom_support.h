// Test support for the chat loop, the event display and moderation: nodes that enter chat in one
// process with the sample home's users database and the fixture's fake clock, a door that shows
// the sample home's chat prompts as the caller would read them, and steps that let each node type
// a line or poll its chat file in turn.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chat/chatloop.h"
#include "chat/door_services.h"
#include "chat/events.h"
#include "chat/test_support.h"
#include "common/users.h"
#include "door/displaycodes.h"
#include "platform/dosfs.h"

namespace tv::chat::testing {

// The texts of the chat prompts of the sample home (read once).
inline std::map<uint16_t, std::string>& ChatPromptTexts() {
    static std::map<uint16_t, std::string> texts;
    return texts;
}

// A recording door that also shows what the caller would read: the prompts with their texts and
// values, collected without display codes in `shown` and as written in `raw`; what went out with
// the macro values off is in `othersText`. Lines waiting in `input` count as a key waiting; the
// wait loop's time slice moves the fake clock.
class ScreenDoor : public RecordingDoor {
public:
    std::string shown, raw;
    std::vector<std::string> othersText;
    bool macros = true;
    UsersRec user{};
    uint16_t pages = 0;
    int slices = 0, pageShows = 0;
    std::vector<size_t> readLengths;
    std::function<void()> onRead;  // runs before each line is read

    void ShowPrompt(uint16_t number, bool lineEnd) override {
        RecordingDoor::ShowPrompt(number, lineEnd);
        Show(PromptText(number));
        if (lineEnd) Show("\n");
    }
    std::string PromptText(uint16_t number) override {
        auto it = ChatPromptTexts().find(number);
        if (it == ChatPromptTexts().end()) return {};
        std::string t = it->second;
        for (int n = 10; n >= 1; --n) {
            const std::string code = "@SUB" + std::to_string(n) + "@";
            for (size_t at; (at = t.find(code)) != std::string::npos;) t.replace(at, code.size(), subs[n]);
        }
        return t;
    }
    void WriteLine(std::string_view text) override {
        RecordingDoor::WriteLine(text);
        Show(text);
        Show("\n");
    }
    void Write(std::string_view text) override {
        RecordingDoor::Write(text);
        Show(text);
    }
    void EndLine() override {
        RecordingDoor::EndLine();
        Show("\n");
    }
    void SetMacroValues(bool on) override { macros = on; }
    // The next line of `input`; the caller hangs up after the last.
    bool ReadLine(std::string& line, uint8_t maxLength) override {
        readLengths.push_back(maxLength);
        if (onRead) onRead();
        line.clear();
        if (input.empty()) online = false;
        if (!online) return false;
        line = input.front().substr(0, maxLength);
        input.pop_front();
        Show(line + "\n");
        return true;
    }
    bool KeyWaiting() override { return RecordingDoor::KeyWaiting() || !input.empty(); }
    bool TypeAheadWaiting() override { return !stacked.empty(); }
    std::string PopTypeAhead() override {
        std::string w = stacked.front();
        stacked.erase(stacked.begin());
        return w;
    }
    void IdleSlice() override {
        ++slices;
        clock().SleepMs(55);
    }
    uint16_t PagesWaiting() override { return pages; }
    void ShowPages() override {
        ++pageShows;
        pages = 0;
    }

    bool Showed(uint16_t number) const {
        for (const auto& p : prompts)
            if (p.number == number) return true;
        return false;
    }
    // The prompts shown, without the chat prompt (32771), which comes back after every event.
    std::vector<uint16_t> EventPrompts() const {
        std::vector<uint16_t> v;
        for (const auto& p : prompts)
            if (p.number != 32771) v.push_back(p.number);
        return v;
    }
    // What was shown since the last call.
    std::string TakeScreen() {
        std::string t;
        t.swap(shown);
        return t;
    }
    void Forget() {
        prompts.clear();
        lines.clear();
        othersText.clear();
        shown.clear();
        raw.clear();
    }

private:
    void Show(std::string_view text) {
        if (!macros && text != "\n") othersText.emplace_back(text);
        shown += door::StripDisplayCodes(text);
        raw += text;
    }
};

// One node in chat, with its caller's record at the door.
struct RoomNode {
    ChatSession session;
    ScreenDoor door;
    RoomNode(uint16_t node, std::string name) {
        session.door = &door;
        session.ownNode = node;
        session.ownName = std::move(name);
        session.user = &door.user;
    }
};

class ChatRoomTest : public ChatTest {
protected:
    ChatRoomTest() {
        EXPECT_TRUE(db_.Init());
        LoadChatPrompts();
    }
    ~ChatRoomTest() override { db_.Done(); }

    // The caller of node n is user `userNumber` of the sample users database (1 Sam Sysop, 2 Alice
    // Martin, 3 Bob Keller, 4 Carol Dunn, ...), logged in on that node.
    void LogIn(RoomNode& n, int32_t userNumber) {
        UsersRec& u = n.door.user;
        ASSERT_TRUE(UserByNumber(db_, userNumber, u));
        n.session.users = &db_;
        n.session.securityFlags = SecurityFlagsOf(u);
        SetNodeInUse(n.session.ownNode, userNumber);
        ScopedChat use(n.session);
        ASSERT_TRUE(LoadConference(0));
    }
    // Logs the node in and enters the main channel under its name.
    void Enter(RoomNode& n, int32_t userNumber) {
        LogIn(n, userNumber);
        ScopedChat use(n.session);
        const std::string name = n.session.ownName;
        ASSERT_TRUE(StartChatSession(name));
        ASSERT_TRUE(BeginChatLoop());
    }
    // One turn of the node's chat loop as ChatLoop runs it, with at most `passes` idle passes.
    void Turn(RoomNode& n, int passes = 50) {
        ScopedChat use(n.session);
        StartChatTurn();
        for (int i = 0; i < passes && IdleWaiting(); ++i) {
            clock_.Advance(100);
            IdlePass();
        }
        std::string line;
        if (!n.session.done && n.door.KeyWaiting() && ReadChatLine(line)) DispatchChatLine(line);
    }
    // The node's caller typed `line`.
    static void Say(RoomNode& n, const std::string& line) {
        ScopedChat use(n.session);
        DispatchChatLine(line);
    }
    // Enough time for every poll timer to run out, then one idle pass of the node.
    void Poll(RoomNode& n) {
        clock_.Advance(3000);
        ScopedChat use(n.session);
        IdlePass();
    }
    // Polls and returns the lines the node showed, without display codes, without the chat prompt
    // and its erasure around each event.
    std::string Shown(RoomNode& n) {
        n.door.TakeScreen();
        Poll(n);
        std::string t = n.door.TakeScreen();
        for (const std::string cut : {"\b\b  \b\b", "> "})
            for (size_t at; (at = t.find(cut)) != std::string::npos;) t.erase(at, cut.size());
        return t;
    }

    TUsersDatabase db_;

private:
    void LoadChatPrompts() {
        auto& texts = ChatPromptTexts();
        if (!texts.empty()) return;
        std::string data;
        ASSERT_EQ(dos::ReadWholeFile(home_.Dos("LANG\\TVCHAT.PRM"), data), 0);
        constexpr uint32_t kRec = 161, kFirst = 32769;
        for (uint32_t n = kFirst; n <= 32922 && (n - kFirst + 1) * kRec <= data.size(); ++n) {
            const auto* rec = reinterpret_cast<const uint8_t*>(data.data()) + (n - kFirst) * kRec;
            texts[uint16_t(n)] = std::string(reinterpret_cast<const char*>(rec + 1), rec[0] > 160 ? 160 : rec[0]);
        }
    }
};

}  // namespace tv::chat::testing

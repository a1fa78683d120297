// Test support for the chat loop, the event display and moderation: nodes that enter chat in one
// process with the sample home's users database and the fixture's fake clock, and steps that let
// each node type a line or poll its chat file in turn.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "chat/chatloop.h"
#include "chat/door_services.h"
#include "chat/events.h"
#include "chat/hooks.h"
#include "chat/test_support.h"
#include "common/users.h"

namespace tv::chat::testing {

class ChatRoomTest : public ChatTest {
protected:
    ChatRoomTest() { EXPECT_TRUE(db_.Init()); }
    ~ChatRoomTest() override {
        db_.Done();
        chatHooks() = savedHooks_;
    }

    // The caller of node n is user `userNumber` of the sample users database (1 Sam Sysop, 2 Alice
    // Martin, 3 Bob Keller, 4 Carol Dunn, ...), logged in on that node.
    void LogIn(ChatNode& n, int32_t userNumber) {
        UsersRec& u = n.door.user;
        ASSERT_TRUE(UserByNumber(db_, userNumber, u));
        n.session.caller = u;
        n.session.users = &db_;
        n.session.securityFlags = SecurityFlagsOf(u);
        SetNodeInUse(n.session.ownNode, userNumber);
    }
    // Logs the node in and enters the main channel under its name.
    void Enter(ChatNode& n, int32_t userNumber) {
        LogIn(n, userNumber);
        ScopedChat use(n.session);
        const std::string name = n.session.ownName;
        ASSERT_TRUE(StartChatSession(name));
        ASSERT_TRUE(BeginChatLoop());
    }
    // One turn of the node's chat loop as ChatLoop runs it, with at most `passes` idle passes.
    void Turn(ChatNode& n, int passes = 50) {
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
    static void Say(ChatNode& n, const std::string& line) {
        ScopedChat use(n.session);
        DispatchChatLine(line);
    }
    // Enough time for every poll timer to run out, then one idle pass of the node.
    void Poll(ChatNode& n) {
        clock_.Advance(3000);
        ScopedChat use(n.session);
        IdlePass();
    }
    // Polls and returns the lines the node showed, without display codes, without the chat prompt
    // and its erasure around each event.
    std::string Shown(ChatNode& n) {
        n.door.TakeScreen();
        Poll(n);
        std::string t = n.door.TakeScreen();
        for (const std::string cut : {"\b\b  \b\b", "> "})
            for (size_t at; (at = t.find(cut)) != std::string::npos;) t.erase(at, cut.size());
        return t;
    }

    TUsersDatabase db_;
    ChatHooks savedHooks_ = chatHooks();
};

}  // namespace tv::chat::testing

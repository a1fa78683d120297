// The frame of the editor's screen tests: a fresh sample home with its configuration, the BBS
// files opened as the editor opens them, the sample questionnaire in the store, a clean kit with a
// fake clock, and typed input that arrives one piece at a time, as a sysop types it: a piece is
// given only once every key before it has been read. Every screen the program waits on is kept.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "platform/kit/cmdproc.h"
#include "platform/kit/script.h"
#include "platform/screen.h"
#include "survedit/script.h"
#include "survedit/session.h"
#include "survedit/shell.h"
#include "toolui/ansiwrite.h"
#include "tools/mkhome/mkhome.h"

namespace tv::survedit::testing {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mkhome::ReadHomeConfig(home.home(), board().Config), 0);
        Session& s = session();
        s.store = std::make_unique<QuestionStore>();
        s.scriptName.clear();
        s.language.clear();
        s.datePicture = board().Config.DateMask.str();
        s.timePicture = "HH:MM";
        s.conferenceRow = 1;
        OpenBbsFiles(s.files);
        ASSERT_TRUE(ReadQuestionnaire("QUES\\QUES1.DAT", s.Store()));
        InstallShellHooks();
        toolui::InitAnsi();
        kit::DefaultHooks().keyReader = [this](uint16_t&) {
            std::string all;
            for (int r = 1; r <= screen().Rows(); ++r) all += screen().GetRow(r) + "\n";
            if (!sameAsLast || shots.empty() || shots.back() != all) shots.push_back(all);
            sameAsLast = true;
            if (keyboard().Pending() == 0 && !pieces.empty()) {
                EXPECT_TRUE(kit::PushKeys(pieces.front())) << pieces.front();
                pieces.pop_front();
            }
            return false;
        };
        // A loop that runs dry shows where it waited before the test ends.
        kit::DefaultHooks().noInput = [this] {
            std::fprintf(stderr, "windowing kit: a modal loop waits for input and none is left to come\n%s",
                         shots.empty() ? "" : shots.back().c_str());
            if (std::getenv("SURV_SHOTS")) for (auto& x : shots) std::fprintf(stderr, "=====\n%s", x.c_str());
            std::abort();
        };
    }
    void TearDown() override {
        if (std::getenv("SURV_SHOTS"))
            for (auto& x : shots) std::fprintf(stderr, "=====\n%s", x.c_str());
        CloseBbsFiles(session().files);
        session().store.reset();
    }

    // The input, piece by piece.
    void Type(std::vector<std::string> p) { pieces.assign(p.begin(), p.end()); }
    // True when a screen the program waited on showed the text.
    bool Saw(std::string_view text, size_t from = 0) const {
        for (size_t i = from; i < shots.size(); ++i)
            if (shots[i].find(text) != std::string::npos) return true;
        return false;
    }
    // Where the screens of what follows begin in `shots` (for Saw's `from`).
    size_t Mark() {
        sameAsLast = false;
        return shots.size();
    }
    QuestionStore& store() { return session().Store(); }
    QuestionRec Question(int n) { return store().Question(n); }
    static std::string Row(int r) { return kit::KitTest::Row(r); }

    mkhome::TempHome home;
    kit::KitTest kit;
    std::deque<std::string> pieces;
    std::vector<std::string> shots;
    bool sameAsLast = true;  // a screen like the last one is not kept again
};

}  // namespace tv::survedit::testing

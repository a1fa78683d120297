// Random visits of the prompt list editor, each compared with a model of what the prompts must then
// be: a prompt reached by the arrows, by Goto or among the matches of a search, its line edited
// (cleared, added to at either end, shortened), the editor left; after them the prompts are saved
// in both forms and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/kit/script.h"
#include "prompt/asctext.h"
#include "prompt/editor.h"
#include "prompt/promptfile.h"
#include "prompt/session.h"
#include "tools/testing/temp_dir.h"

namespace tv::prompt {
namespace {

std::string TrimControls(std::string s) {
    while (!s.empty() && uint8_t(s.back()) <= 32) s.pop_back();
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

struct Model {
    std::vector<std::string> regular;
    bool modified = false;
    bool searching = false;
    std::vector<int> matches;  // prompt numbers
};

struct PromptEditorModel : ::testing::Test {
    tv::testing::TempDir dir;
    kit::KitTest kit;
    PromptSession& s = session();
    std::mt19937 rng{1603};

    void SetUp() override {
        s.Reset();
        kit::DefaultHooks().noInput = [] { ADD_FAILURE() << "a screen waits for a key the script does not give"; };
    }
    void TearDown() override { s.Reset(); }

    std::string RandomText(size_t most) {
        static const std::string chars = "abcXYZ  ~^A[@1";
        std::string t(rng() % (most + 1), ' ');
        for (char& c : t) c = chars[rng() % chars.size()];
        return t;
    }

    // The keys of one visit of the editor, and what it does to the model.
    std::string Visit(Model& m) {
        const int count = int(m.regular.size());
        std::string keys;
        if (rng() % 6 == 0) {
            // F4 searches, or ends the search that is on
            if (m.searching) {
                m.searching = false;
                m.matches.clear();
                return "<F4><Esc>";
            }
            std::string text = std::string(1, "abcxyz"[rng() % 6]) + (rng() % 2 ? std::string(1, "abcxyz"[rng() % 6]) : "");
            std::vector<int> found;
            for (int n = 1; n <= count; ++n)
                if (Upper(m.regular[size_t(n - 1)]).find(Upper(text)) != std::string::npos) found.push_back(n);
            if (found.empty()) return "<F4>" + text + "<Enter><Enter><Esc>";  // the box that found nothing
            m.searching = true;
            m.matches = found;
            return "<F4>" + text + "<Enter><Esc>";
        }
        // the prompt to edit
        int n;
        if (m.searching) {
            const int i = int(rng() % m.matches.size());
            n = m.matches[size_t(i)];
            keys = i == 0 ? "" : "<Down*" + std::to_string(i) + ">";
        } else {
            n = 1 + int(rng() % uint32_t(count));
            switch (rng() % 3) {
            case 0: keys = n == 1 ? "" : "<Down*" + std::to_string(n - 1) + ">"; break;
            case 1: keys = "<CtrlPgDn>" + (n == count ? "" : "<Up*" + std::to_string(count - n) + ">"); break;
            default: keys = "<F2>" + std::to_string(n) + "<Enter>"; break;
            }
        }
        // its line edited
        const std::string line = EncodeAscLine(m.regular[size_t(n - 1)]);
        std::string edited = line;
        const std::string t = RandomText(12);
        switch (rng() % 5) {
        case 0: keys += "<^Y>" + t; edited = t; break;
        case 1: keys += "<End>" + t; edited = line + t; break;
        case 2: keys += t; edited = t + line; break;
        case 3: {
            const size_t k = std::min<size_t>(1 + rng() % 3, line.size());
            keys += "<End>";
            for (size_t i = 0; i < k; ++i) keys += "<BS>";
            edited = line.substr(0, line.size() - k);
            break;
        }
        default: {
            const size_t k = std::min<size_t>(1 + rng() % 3, line.size());
            for (size_t i = 0; i < k; ++i) keys += "<Del>";
            edited = line.substr(k);
            break;
        }
        }
        if (TrimControls(edited) != TrimControls(line)) {
            const std::string prompt = CaretDecode(TildeDecode(TrimControls(edited)));
            if (prompt.size() > kPromptMax) return keys + "<^Y>" + line + "<Esc>";  // typed back as it was
            if (prompt != m.regular[size_t(n - 1)]) {
                m.regular[size_t(n - 1)] = prompt;
                m.modified = true;
            }
        }
        // leaving: by a move to the next prompt (which stores) or by Esc
        return keys + (rng() % 2 ? "<Down><Esc>" : "<Esc>");
    }
};

TEST_F(PromptEditorModel, RandomEditsStoreWhatTheLineSaysAndBothFormsGiveThemBack) {
    const int count = 30;
    Model m;
    ASSERT_EQ(s.store.Allocate(uint16_t(count)), PromptStore::Alloc::Ok);
    for (int n = 1; n <= count; ++n) {
        m.regular.push_back("Prompt " + std::to_string(n) + (n % 3 ? " abc" : " xyz"));
        s.store.SetText(PromptKind::Regular, uint16_t(n), m.regular.back());
        s.store.SetText(PromptKind::Rip, uint16_t(n), "rip " + std::to_string(n));
    }
    s.currentFile = "C:\\LANG\\TEST.PRM";
    std::string trail;
    for (int step = 0; step < 120; ++step) {
        const std::string keys = Visit(m);
        trail += keys + "\n";
        ASSERT_TRUE(kit::PushKeys(keys)) << keys;
        EditPrompts(PromptKind::Regular);
        ASSERT_EQ(keyboard().Pending(), 0u) << trail;
        for (int n = 1; n <= count; ++n) {
            ASSERT_EQ(s.store.Text(PromptKind::Regular, uint16_t(n)), m.regular[size_t(n - 1)]) << "prompt " << n << "\n" << trail;
            ASSERT_EQ(s.store.Text(PromptKind::Rip, uint16_t(n)), "rip " + std::to_string(n)) << trail;
        }
        ASSERT_EQ(s.modified, m.modified) << trail;
        ASSERT_EQ(s.search.Active(), m.searching) << trail;
    }
    for (FileForm form : {FileForm::Text, FileForm::Binary}) {
        const std::string path = form == FileForm::Binary ? "C:\\BACK.PRM" : "C:\\BACK.ASC";
        ASSERT_EQ(SavePrompts(path, form, s.store).outcome, SaveOutcome::Saved);
        PromptStore& back = s.store;  // the program reads a file into its one store
        ASSERT_EQ(LoadPrompts(path, form, back), LoadOutcome::Loaded);
        ASSERT_EQ(back.Count(), count);
        for (int n = 1; n <= count; ++n) {
            const std::string& p = m.regular[size_t(n - 1)];
            const size_t last = p.find_last_not_of(' ');
            if (form == FileForm::Text && last != std::string::npos && p[last] == '~') continue;  // the text form's '~'
            EXPECT_EQ(back.Text(PromptKind::Regular, uint16_t(n)), p) << path << " prompt " << n;
            EXPECT_EQ(back.Text(PromptKind::Rip, uint16_t(n)), "rip " + std::to_string(n)) << path;
        }
    }
}

}  // namespace
}  // namespace tv::prompt

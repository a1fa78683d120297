/*
 * Cuts texts into words along two separate paths. For the index, SplitIndexWords applies the three
 * character sets, RecordWords gathers a record's fields into one sorted list, and the words go to
 * QxAddWords, without those that an old record, where one is given, already holds.
 * GenerateKeywords splits at its own delimiters and fills the keyword fields, which RecordWords
 * reads as text to index. The sets are shared and built from the country map, so they follow a
 * change of that map only after InitWordCharSets.
 */
#include "filedb/words.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "platform/country.h"

namespace tv::filedb {

namespace {

struct CharSets {
    std::bitset<256> start, body, end;
};

CharSets MakeCharSets() {
    std::bitset<256> letters;
    for (int c = 0; c < 256; ++c) {
        const uint8_t up = dos::CountryUpCase(uint8_t(c));
        // A character that the map changes is a letter, and so is what it becomes: if 82h maps to
        // 90h, both are set, though 90h maps to itself.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || up != c) {
            letters.set(size_t(c));
            letters.set(up);
        }
    }
    CharSets s;
    for (int c = 0; c < 256; ++c) {
        const bool alnum = letters.test(size_t(c)) || (c >= '0' && c <= '9');
        const bool startMark = c == '!' || c == '#' || c == '$';
        const bool bodyMark = c == '\'' || c == '-' || c == '.' || c == '@';
        s.start[size_t(c)] = alnum || startMark;
        // Start marks may also stand inside a word but not end it, so "C#" is indexed as C. As the
        // body set holds the whole start set, each run in SplitIndexWords takes at least one
        // character and the loop moves on.
        s.body[size_t(c)] = alnum || startMark || bodyMark;
        s.end[size_t(c)] = alnum;
    }
    return s;
}

CharSets& charSets() {
    static CharSets s = MakeCharSets();
    return s;
}

void AddCut(std::vector<std::string>& words, std::string_view text) {
    for (std::string& w : SplitIndexWords(text)) {
        if (w.size() > kQxMaxWord) w.resize(kQxMaxWord);
        words.push_back(std::move(w));
    }
}

// std::unique drops equal neighbours only, so the sort must come first; Holds needs the same order
// for its binary search.
void SortUnique(std::vector<std::string>& words) {
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
}

bool Holds(const std::vector<std::string>& sorted, const std::string& w) {
    return std::binary_search(sorted.begin(), sorted.end(), w);
}

bool IsKeywordDelimiter(uint8_t c) { return c <= ' ' || std::strchr("(),.:;?[]{}", c) != nullptr; }

}  // namespace

void InitWordCharSets() { charSets() = MakeCharSets(); }
bool IsWordStart(uint8_t c) { return charSets().start.test(c); }
bool IsWordBody(uint8_t c) { return charSets().body.test(c); }
bool IsWordEnd(uint8_t c) { return charSets().end.test(c); }

std::vector<std::string> SplitIndexWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !IsWordStart(uint8_t(text[i]))) ++i;
        if (i == text.size()) break;
        size_t j = i;
        while (j < text.size() && IsWordBody(uint8_t(text[j]))) ++j;
        // Step back over marks that may not end a word: "-rev." runs on over the dot and ends at
        // the v, while "!!!" shrinks to nothing and is dropped.
        size_t e = j;
        while (e > i && !IsWordEnd(uint8_t(text[e - 1]))) --e;
        if (e > i) words.push_back(dos::CountryUpper(text.substr(i, e - i)));
        i = j;
    }
    return words;
}

std::vector<std::string> RecordWords(const FileDataRec& rec, bool extDesc) {
    std::vector<std::string> words;
    AddCut(words, rec.Name.view());
    AddCut(words, rec.Uploader.view());
    AddCut(words, rec.ShortDesc.view());
    if (extDesc) AddCut(words, ExtDescText(rec));
    for (const auto& k : rec.Keywords) AddCut(words, k.view());
    SortUnique(words);
    return words;
}

void IndexWords(TQuickIndex& qx, const FileDataRec* old, std::string_view text, int32_t recNo) {
    std::vector<std::string> oldWords;
    if (old) oldWords = RecordWords(*old, true);
    std::vector<std::string> words;
    for (std::string& w : SplitIndexWords(text)) {
        // The old record's words are held cut, so the new word must be cut before it is looked up.
        w.resize(std::min(w.size(), kQxMaxWord));
        if (!Holds(oldWords, w)) words.push_back(std::move(w));
    }
    qx.QxAddWords(words, recNo);
}

void IndexRecordWords(TQuickIndex& qx, const FileDataRec& rec, int32_t recNo, bool extDesc) {
    qx.QxAddWords(RecordWords(rec, extDesc), recNo);
}

void IndexChangedWords(TQuickIndex& qx, const FileDataRec& old, const FileDataRec& neu, int32_t recNo, bool extDesc) {
    // The old list covers the whole record, so a word that only moved from one field to another is
    // not added again. Nothing is taken out of the index here, and a field that became empty adds
    // nothing.
    const std::vector<std::string> oldWords = RecordWords(old, extDesc);
    std::vector<std::string> changed;
    if (neu.Name.view() != old.Name.view()) AddCut(changed, neu.Name.view());
    if (!neu.Uploader.empty() && neu.Uploader.view() != old.Uploader.view()) AddCut(changed, neu.Uploader.view());
    if (!neu.ShortDesc.empty() && neu.ShortDesc.view() != old.ShortDesc.view()) AddCut(changed, neu.ShortDesc.view());
    if (extDesc && neu.ExtDescLength != 0 && ExtDescText(neu) != ExtDescText(old)) AddCut(changed, ExtDescText(neu));
    for (int k = 0; k < kKeywords; ++k)
        if (!neu.Keywords[k].empty() && neu.Keywords[k].view() != old.Keywords[k].view())
            AddCut(changed, neu.Keywords[k].view());
    SortUnique(changed);
    std::vector<std::string> words;
    for (const std::string& w : changed)
        if (!Holds(oldWords, w)) words.push_back(w);
    qx.QxAddWords(words, recNo);
}

void GenerateKeywords(std::string_view Text, std::array<std::string, kKeywords>& Keywords) {
    std::vector<std::string> words;
    for (size_t i = 0; i < Text.size() && words.size() < 20;) {
        while (i < Text.size() && IsKeywordDelimiter(uint8_t(Text[i]))) ++i;
        if (i == Text.size()) break;
        size_t j = i;
        while (j < Text.size() && !IsKeywordDelimiter(uint8_t(Text[j]))) ++j;
        // The cut to 10 comes before the apostrophes go, so such a word can end up shorter.
        std::string w = dos::CountryUpper(Text.substr(i, std::min<size_t>(j - i, 10)));
        std::erase_if(w, [](char c) { return c == ',' || c == '\'' || c == ' '; });
        words.push_back(std::move(w));
        i = j;
    }
    // Clearing the earlier copy keeps the last one: THE BEST UTILITY THE BEST becomes UTILITY THE
    // BEST, and the noise test below then leaves UTILITY and BEST.
    for (size_t i = 0; i + 1 < words.size(); ++i)
        for (size_t j = i + 1; j < words.size(); ++j)
            if (words[j] == words[i]) {
                words[i].clear();
                break;
            }
    size_t k = 0;
    for (std::string& w : words) {
        if (w.empty() || kKeywordNoise.find(w) != std::string_view::npos) continue;
        if (k == Keywords.size()) break;
        Keywords[k++] = w;
    }
}

void GenerateKeywords(std::string_view Text, FileDataRec& rec) {
    std::array<std::string, kKeywords> keywords;
    // The present keywords are loaded first because all the fields are written back, and those
    // beyond the words found must keep their value.
    for (int k = 0; k < kKeywords; ++k) keywords[size_t(k)] = rec.Keywords[k].str();
    GenerateKeywords(Text, keywords);
    for (int k = 0; k < kKeywords; ++k) rec.Keywords[k] = keywords[size_t(k)];
}

}  // namespace tv::filedb

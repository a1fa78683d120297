// The words of the file records: how a text is split into the words of the quick index
// (IndexWords and the record-level calls that feed ALLFILES.QX), and how the six stored keywords
// of a record are chosen from its description (GenerateKeywords), each by its own rules.
//
// Letters are A to Z, a to z and every character that the country upper-case map changes,
// together with its upper-case form. An index word starts with a letter, a digit, "!", "#" or
// "$", runs on over those and "'", "-", ".", "@", and ends with its last letter or digit; it is
// upper-cased through the country map. So FILE.ZIP is one word and "-rev." gives REV.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "filedb/filerec.h"
#include "filedb/quickindex.h"

namespace tv::filedb {

// Fixes the three character sets; done on first use, and again by a program's start.
void InitWordCharSets();
bool IsWordStart(uint8_t c);
bool IsWordBody(uint8_t c);
bool IsWordEnd(uint8_t c);

// The index words of a text, upper case, in order (repeats kept).
std::vector<std::string> SplitIndexWords(std::string_view text);

// The words of a record that go into the index: file name, uploader, short description, the
// extended description when `extDesc` (the configuration's option for it) and the keywords. Each
// word cut to 15 characters, as the index holds it; sorted, each once.
std::vector<std::string> RecordWords(const FileDataRec& rec, bool extDesc);

// Adds the words of Text to the index for RecNo. With an old record, a word is left out when the
// old record already holds it as a whole word (its index words), so it is in the index already.
void IndexWords(TQuickIndex& qx, const FileDataRec* old, std::string_view text, int32_t recNo);
// After a record was added: every word of RecordWords, under one lock.
void IndexRecordWords(TQuickIndex& qx, const FileDataRec& rec, int32_t recNo, bool extDesc);
// Before a record is rewritten: the words of each field of New that differs from Old and that
// Old does not hold.
void IndexChangedWords(TQuickIndex& qx, const FileDataRec& old, const FileDataRec& neu, int32_t recNo, bool extDesc);

// The noise words that GenerateKeywords drops, and every word that is part of them.
constexpr std::string_view kKeywordNoise =
    "A IN THE FOR THIS YOU HAS AND FROM TO BY I WE CALL WILL ETC USE ARE ON WITH MANY NOT ANY DO OF IF & # $ * ! % . - _ + = |";

// Fills Keywords 1, 2, ... with the first six words of Text that survive: the first 20 words
// (split at control characters, blank and ( ) , . : ; ? [ ] { }), each cut to 10, upper-cased,
// trimmed and without "," and "'"; a word repeated later is dropped where it comes first; a word
// found anywhere in the noise text is dropped. Keywords beyond those found keep what they held.
void GenerateKeywords(std::string_view Text, std::array<std::string, kKeywords>& Keywords);
// The same into a record's six keyword fields.
void GenerateKeywords(std::string_view Text, FileDataRec& rec);

}  // namespace tv::filedb

// The preview of the display-file editor: the document shown full-screen as a caller would see
// it. Every line is converted exactly as a save writes it and fed through the door's local screen
// in the editor's build, which interprets colour codes, ANSI and @-codes; the @-codes show the
// values of a sample caller, typical or expanded (every text field filled to its width with a
// marker, every number at its largest), and the output pauses after each screenful.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "draw/drawline.h"

namespace tv::draw {

// The sample caller the @-codes show.
struct SampleData {
    std::string user, cpu, from, sec, phone, memo1, memo2, addr1, addr2, alias, zip, data, company, city, state,
        prevon;
    int32_t calls = 0, upk = 0, downk = 0, ups = 0, downs = 0, accbal = 0, netbal = 0, daybytes = 0, msgsLeft = 0;
    int32_t maxdk = 9999, dlkLimit = 9999, maxdl = 9999, maxRatio = 10;
    int32_t bdate = 0, memoDate = 0, lastNew = 0, since = 0, exdate = 0;
    int32_t lastOnDay = 0, lastOnSecs = 0, lastCallDay = 0, lastCallSecs = 0;
    uint8_t protocol = 0;
    // Settings of the " Sample data " menu.
    int32_t baud = 57600;
    uint8_t pageLength = 24;
};
SampleData& sampleData();
// The two fillings; both take the last call (yesterday, at this time) from the clock. The
// expanded one also renames external protocol 1 of the configuration in memory "<<PROTOCOL>>".
void TypicalSampleData();
void ExpandedSampleData();

// The text a display code shows in the preview (its number in DisplayCodeTable order; -1 with a
// node number for a node's state), without the codes that act (BELL, CLS, ENTER, PAUSE, NOPAUSE).
std::string SampleCodeValue(int code, int node);
// A balance in cents: "$" and dollars.cents right-aligned in 8 columns, with "," between the
// thousands once the number is longer than 6 characters.
std::string BalanceText(int32_t cents);
// The first word of a name, or the rest after its first blank, capitalised.
std::string FirstName(const std::string& name);
std::string LastName(const std::string& name);

// The scroll-back the preview's screen keeps (made once at program start). False when memory is
// short: the program then ends with exit code 2.
bool MakePreviewScreen();

// F9: the whole preview; a key at its end returns to the editor, which draws itself again.
void ShowPreview(const TDrawDocument& doc);
// Alt+F9: " Sample data ".
void SampleDataMenu();

// The pause prompt (after a screenful and at @PAUSE@): its text with ^A and ^B colour switches.
std::string PausePromptText(bool stopOffered);

}  // namespace tv::draw

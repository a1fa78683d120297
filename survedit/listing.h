// The printed listing of a questionnaire: every question with its type, change field, branch,
// user field, change value, limits and branch texts, for reading only. Lines end in CR LF.
//
//     1. What is your name?
//        TYPE: Text               Change user: None                    Branch: 2
//        User field: None            Change value:
//        Min length: 3                     Max length: 25
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "survedit/fields.h"
#include "survedit/store.h"

namespace tv::survedit {

// Told before question i of n is listed (the status window's progress bar).
using ListingProgress = std::function<void(int i, int n)>;
// Takes one line of the listing without its line end; false on a write failure.
using ListingLineSink = std::function<bool(std::string_view line)>;

// The number of questions listed: the last one that is not End, at least 1.
int QuestionsToList(const QuestionStore& store);

// Passes every line of the listing to `line`; false as soon as a line cannot be written.
bool WriteListingLines(const QuestionStore& store, const ValueNames& names, const ListingLineSink& line,
                       const ListingProgress& progress = {});

// The listing on a stream, each line ended by CR LF; false when the stream failed.
bool WriteListing(std::ostream& out, const QuestionStore& store, const ValueNames& names,
                  const ListingProgress& progress = {});

// The listing into the file `target` (cut to 79 characters), replacing a file of that name; a
// partly written file stays after a failure. False when it cannot be created or written. Device
// names (PRN, LPT1) are the caller's to route to the printer first.
bool WriteListingFile(std::string_view target, const QuestionStore& store, const ValueNames& names,
                      const ListingProgress& progress = {});

inline constexpr const char* kPrintNoTarget = "You must specify a device or file to print to.";
inline constexpr const char* kPrintDone = "Printing complete...";
inline constexpr const char* kPrintFailed = "Error printing questionnaire";

}  // namespace tv::survedit

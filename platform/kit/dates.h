// Date and time pictures: how dates and times are shown and read back in fields and on screens.
//
// In a picture, d is the day, m the month (or the minutes, once an h has come before it), y the
// year (yy two digits, yyyy four), n the month's name (as many letters as given: "nnn" is "Jan"),
// h the hour, s the seconds, t and e the a/p and the m of am/pm (t selects the 12-hour clock).
// Lower-case letters pad with zeros, upper-case ones with blanks ("HH:mm" is " 9:05"); N gives
// the name in capitals. Every other character is a literal. Dates are day numbers (1 January 1900
// is day 0, as the message and file databases count them), times seconds since midnight.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tv::kit {

constexpr int32_t kNoDate = -1;

// The picture filled with the date and the time (either may be unused by the picture).
std::string FormatDateTime(std::string_view picture, int32_t dayNumber, int32_t seconds);
inline std::string FormatDate(std::string_view picture, int32_t dayNumber) { return FormatDateTime(picture, dayNumber, 0); }
inline std::string FormatTime(std::string_view picture, int32_t seconds) { return FormatDateTime(picture, 0, seconds); }
// The current date and time in a picture (the program's clock).
std::string FormatNow(std::string_view picture);

// Reads a text made by the picture. False when a part is missing or out of range (day 0 of a
// month, month 13, hour 24, minute 60...). Two-digit years are 1900 + yy for yy >= 50, else
// 2000 + yy. A picture without a date part leaves `dayNumber`; one without a time leaves `seconds`.
bool ParseDateTime(std::string_view picture, std::string_view text, int32_t& dayNumber, int32_t& seconds);
bool ParseDate(std::string_view picture, std::string_view text, int32_t& dayNumber);
bool ParseTime(std::string_view picture, std::string_view text, int32_t& seconds);

// True when the picture shows a date (d, m as the month, y or n) or a time (h, m as minutes, s).
bool PictureHasDate(std::string_view picture);
bool PictureHasTime(std::string_view picture);

}  // namespace tv::kit

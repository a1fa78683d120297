// The 6-byte date-time stamp of the shared records: a day number (FFFFh = none) followed by the
// time of day in seconds.
#pragma once

#include <cstddef>

#include "platform/records.h"

namespace tv {

struct Stamp {
    le16  Day;      // days since 1 January 1900; FFFFh = none
    le32s Seconds;  // seconds since midnight
};
static_assert(sizeof(Stamp) == 6);
static_assert(offsetof(Stamp, Seconds) == 2);

}  // namespace tv

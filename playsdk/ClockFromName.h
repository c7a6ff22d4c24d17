#ifndef CLOCKFROMNAME_H
#define CLOCKFROMNAME_H

#include <ctime>
#include <string>

// The date and time at which a recording starts, as recorders and their
// export tools write it into the file's name: "20240315140500", perhaps
// with milliseconds after it, "20240315_140500", "2024-03-15_14-05-00",
// "2024-03-15 14.05.00", after a channel or the recorder's address, and
// before the date and time of the recording's end.
//
// What the name gives is the recorder's wall time: the zone it stands for
// is the caller's to decide.
class ClockFromName {
public:
    // A date before it is a clock that was never set, or a number that is
    // no date.
    static constexpr int EarliestYear = 1990;

    // The first date and time in the file name at the end of `path` that a
    // recorder could have written, from EarliestYear to the end of
    // `latestYear`. A run of digits longer than a date and time, or one
    // that is no valid date, is passed over. wallTime gets the calendar
    // fields, with tm_isdst -1.
    static bool find(const std::string &path, int latestYear, std::tm &wallTime);
};

#endif

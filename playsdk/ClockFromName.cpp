#include "ClockFromName.h"

#include <cstring>

namespace {

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool isDigit(size_t at, const std::string &text)
{
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// One of `separators` at `at`, taken; '\0' when there is none. (strchr
// would also find a name's NUL, as the separators' own end.)
char separator(const std::string &text, size_t &at, const char *separators)
{
    if (at >= text.size() || text[at] == '\0' || !std::strchr(separators, text[at]))
        return '\0';
    return text[at++];
}

bool number(const std::string &text, size_t &at, int digits, int &value)
{
    value = 0;
    for (int i = 0; i < digits; ++i, ++at) {
        if (!isDigit(at, text))
            return false;
        value = value * 10 + (text[at] - '0');
    }
    return true;
}

// Three fields with the same separator, or none, between them: the date's
// or the time's. The first has `firstDigits` digits, the others two.
bool triple(const std::string &text, size_t &at, int firstDigits, const char *separators, int &first, int &second,
            int &third, char &between)
{
    if (!number(text, at, firstDigits, first))
        return false;
    between = separator(text, at, separators);
    if (!number(text, at, 2, second))
        return false;
    if (between && separator(text, at, separators) != between)
        return false;
    return number(text, at, 2, third);
}

// A date and time written from `at` on. The fourteen digits of the joined
// form are a run of their own, or carry three digits of milliseconds.
bool readAt(const std::string &name, size_t at, Fields &f)
{
    char dateSeparator = '\0';
    if (!triple(name, at, 4, "-._", f.year, f.month, f.day, dateSeparator))
        return false;
    const bool joined = !separator(name, at, "_ T-");
    if (joined && dateSeparator)
        return false;
    char timeSeparator = '\0';
    if (!triple(name, at, 2, joined ? "" : "-.:_", f.hour, f.minute, f.second, timeSeparator))
        return false;
    if (!isDigit(at, name))
        return true;
    int milliseconds = 0;
    return !timeSeparator && number(name, at, 3, milliseconds) && !isDigit(at, name);
}

bool leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool valid(const Fields &f, int latestYear)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (f.year < ClockFromName::EarliestYear || f.year > latestYear || f.month < 1 || f.month > 12 || f.day < 1)
        return false;
    if (f.day > days[f.month - 1] + (f.month == 2 && leap(f.year) ? 1 : 0))
        return false;
    return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

} // namespace

bool ClockFromName::find(const std::string &path, int latestYear, std::tm &wallTime)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (size_t at = 0; at < name.size(); ++at) {
        // A date starts a run of digits: inside a longer number it is a coincidence.
        if (!isDigit(at, name) || (at > 0 && isDigit(at - 1, name)))
            continue;
        Fields f;
        if (!readAt(name, at, f) || !valid(f, latestYear))
            continue;
        wallTime = std::tm();
        wallTime.tm_year = f.year - 1900;
        wallTime.tm_mon = f.month - 1;
        wallTime.tm_mday = f.day;
        wallTime.tm_hour = f.hour;
        wallTime.tm_min = f.minute;
        wallTime.tm_sec = f.second;
        wallTime.tm_isdst = -1;
        return true;
    }
    return false;
}

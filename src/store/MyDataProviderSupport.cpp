#include "store/MyDataProvider.h"
#include "store/MyDataProviderInternal.h"

#include <climits>
#include <ctime>

namespace
{
StoreMarkdownServices& Services()
{
    static StoreMarkdownServices services;
    return services;
}

int Digits(const char* text, size_t from, size_t count, bool& ok)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
        {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long OffsetAt(time_t t)
{
    std::tm local{};
    if (!localtime_r(&t, &local))
        return LONG_MIN;
    return local.tm_gmtoff;
}

// The moment of a local wall-clock time when it names exactly one moment.
// mktime re-reads the time zone on every call, which makes it far too slow
// for a whole tree; localtime_r does not. Gaps and repeated hours of a
// daylight-saving change are left to the caller (false).
bool LocalToTime(int year, int month, int day, int hour, int minute, int second, time_t& out)
{
    const int64_t wall = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    const long before = OffsetAt(static_cast<time_t>(wall - 43200));
    const long after = OffsetAt(static_cast<time_t>(wall + 43200));
    if (before == LONG_MIN || after == LONG_MIN)
        return false;
    int valid = 0;
    for (long offset : {before, after})
    {
        const time_t candidate = static_cast<time_t>(wall - offset);
        if (OffsetAt(candidate) == offset)
        {
            if (valid == 0 || candidate != out)
                ++valid;
            out = candidate;
        }
        if (before == after)
            break;
    }
    return valid == 1;
}
} // namespace

void SetStoreMarkdownServices(const StoreMarkdownServices& services)
{
    Services() = services;
}

const StoreMarkdownServices& GetStoreMarkdownServices()
{
    return Services();
}

bool IsStorableImageId(const wxString& id)
{
    if (id.length() != 32)
        return false;
    for (wxUniChar c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool StoreTimeParser::WallToTime(int year, int month, int day, int hour, int minute, int second, time_t& out)
{
    const int64_t days = DaysFromCivil(year, month, day);
    const int64_t wall = days * 86400 + hour * 3600 + minute * 60 + second;
    // A day whose offset is the same a day before and a day after holds no
    // change of offset: one lookup serves all its times.
    auto known = m_dayOffsets.find(days);
    if (known == m_dayOffsets.end())
    {
        const long before = OffsetAt(static_cast<time_t>(days * 86400 - 86400));
        const long after = OffsetAt(static_cast<time_t>(days * 86400 + 2 * 86400));
        known = m_dayOffsets.emplace(days, before == after ? before : LONG_MIN).first;
    }
    if (known->second != LONG_MIN)
    {
        out = static_cast<time_t>(wall - known->second);
        return true;
    }
    return LocalToTime(year, month, day, hour, minute, second, out);
}

wxDateTime StoreTimeParser::Parse(const char* text, size_t length)
{
    if (!text)
        return wxDateTime();
    // The stored form is converted directly; anything else, and the hours of a
    // daylight-saving change, go to the framework's ISO parser.
    if (length == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
        text[16] == ':')
    {
        bool ok = true;
        const int year = Digits(text, 0, 4, ok);
        const int month = Digits(text, 5, 2, ok);
        const int day = Digits(text, 8, 2, ok);
        const int hour = Digits(text, 11, 2, ok);
        const int minute = Digits(text, 14, 2, ok);
        const int second = Digits(text, 17, 2, ok);
        time_t moment = 0;
        if (ok && year >= 1971 && year <= 2037 && month >= 1 && month <= 12 && day >= 1 &&
            day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year) &&
            hour <= 23 && minute <= 59 && second <= 59 &&
            WallToTime(year, month, day, hour, minute, second, moment))
            return wxDateTime(moment);
    }
    wxDateTime time;
    if (!time.ParseISOCombined(wxString::FromUTF8(text, length), ' '))
        return wxDateTime();
    return time;
}

wxDateTime ParseStoreTime(const char* text, size_t length)
{
    StoreTimeParser parser;
    return parser.Parse(text, length);
}

wxDateTime ParseStoreTime(const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return ParseStoreTime(utf8.data(), utf8.length());
}

wxString FormatStoreTime(const wxDateTime& time)
{
    return time.Format("%Y-%m-%d %H:%M:%S");
}

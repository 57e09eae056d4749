/*
 * Converts the store's local times between text and wxDateTime, checks the form of image ids and
 * holds the process-wide Markdown services. Parsing first tries the fixed 19-character form digit
 * by digit and then falls back to a general parser. The services are a single static object,
 * replaced as a whole by the setter and read by reference.
 */
#include "Core/MyDataProvider.h"
#include "Core/MyDataProviderInternal.h"

namespace
{
StoreMarkdownServices& Services()
{
    static StoreMarkdownServices services;
    return services;
}

// Reads count decimal digits, so "07" gives 7. The range must lie inside text. ok is only ever
// cleared, so one flag can gather the outcome of several calls.
int Digits(const wxString& text, size_t from, size_t count, bool& ok)
{
    int value = 0;
    for (size_t i = from; i < from + count; ++i)
    {
        const wxUniChar c = text[i];
        if (c < '0' || c > '9')
        {
            ok = false;
            return 0;
        }
        value = value * 10 + static_cast<int>(c.GetValue() - '0');
    }
    return value;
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

// Accepts exactly 32 lower-case hexadecimal digits; upper case is refused.
bool IsStorableImageId(const wxString& id)
{
    if (id.length() != 32)
        return false;
    for (wxUniChar c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

wxDateTime ParseStoreTime(const wxString& text)
{
    // The stored form is parsed directly; anything else goes to the framework's
    // ISO parser, which gives the same result for this form but is far slower.
    if (text.length() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
        text[16] == ':')
    {
        bool ok = true;
        const int year = Digits(text, 0, 4, ok);
        const int month = Digits(text, 5, 2, ok);
        const int day = Digits(text, 8, 2, ok);
        const int hour = Digits(text, 11, 2, ok);
        const int minute = Digits(text, 14, 2, ok);
        const int second = Digits(text, 17, 2, ok);
        // The month is checked before it is used to look up the month's length. "2024-02-29
        // 10:00:00" passes, while the same day in 2023 fails here and goes on to the parser below.
        if (ok && month >= 1 && month <= 12 && day >= 1 &&
            day <= wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(month - 1), year) &&
            hour <= 23 && minute <= 59 && second <= 59)
            return wxDateTime(
                static_cast<wxDateTime::wxDateTime_t>(day), static_cast<wxDateTime::Month>(month - 1), year,
                static_cast<wxDateTime::wxDateTime_t>(hour), static_cast<wxDateTime::wxDateTime_t>(minute),
                static_cast<wxDateTime::wxDateTime_t>(second));
    }
    wxDateTime time;
    if (!time.ParseISOCombined(text, ' '))
        return wxDateTime();
    return time;
}

wxString FormatStoreTime(const wxDateTime& time)
{
    return time.Format("%Y-%m-%d %H:%M:%S");
}

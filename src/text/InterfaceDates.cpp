/*
 * Formats a time in two stages: day names, month names and the %c, %x and %X patterns are first
 * replaced by catalogue text, then strftime fills in whatever conversions remain. The format
 * passes through the expansion twice, because a pattern itself holds names such as %a. Since
 * strftime comes last, a literal percent sign has to stay doubled through both passes. The
 * wxDateTime overload only builds a std::tm and then takes the same path.
 */
#include "text/InterfaceDates.h"

#include <vector>
#include <wx/intl.h>

namespace
{
// Indexed by tm_wday, so Sunday must stay first. The strings are also catalogue keys: each must
// match a literal in MarkNamesForTranslation, because the extraction cannot see a name that is
// looked up through a variable.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by tm_mon, which counts January as 0.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
// "May" is both a full and a short name; the different contexts let a translation tell the two
// apart.
const char* const kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The names as the extraction sees them.
[[maybe_unused]] void MarkNamesForTranslation()
{
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Sunday");
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Monday");
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Tuesday");
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Wednesday");
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Thursday");
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Friday");
    (void)wxTRANSLATE_IN_CONTEXT("weekday", "Saturday");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Sun");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Mon");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Tue");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Wed");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Thu");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Fri");
    (void)wxTRANSLATE_IN_CONTEXT("short weekday", "Sat");
    (void)wxTRANSLATE_IN_CONTEXT("month", "January");
    (void)wxTRANSLATE_IN_CONTEXT("month", "February");
    (void)wxTRANSLATE_IN_CONTEXT("month", "March");
    (void)wxTRANSLATE_IN_CONTEXT("month", "April");
    (void)wxTRANSLATE_IN_CONTEXT("month", "May");
    (void)wxTRANSLATE_IN_CONTEXT("month", "June");
    (void)wxTRANSLATE_IN_CONTEXT("month", "July");
    (void)wxTRANSLATE_IN_CONTEXT("month", "August");
    (void)wxTRANSLATE_IN_CONTEXT("month", "September");
    (void)wxTRANSLATE_IN_CONTEXT("month", "October");
    (void)wxTRANSLATE_IN_CONTEXT("month", "November");
    (void)wxTRANSLATE_IN_CONTEXT("month", "December");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Jan");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Feb");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Mar");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Apr");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "May");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Jun");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Jul");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Aug");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Sep");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Oct");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Nov");
    (void)wxTRANSLATE_IN_CONTEXT("short month", "Dec");
}

// Looks up names[index] under its context and falls back to the English name when no catalogue has
// it. An index outside the table, as from a badly filled tm, gives "?" instead of a read past the
// array.
wxString Name(const char* context, const char* const* names, int count, int index)
{
    if (index < 0 || index >= count)
        return "?";
    wxString name = wxGetTranslation(names[index], wxString(), context);
    // The result is read again by the second pass and by strftime, so a percent sign in a
    // translation would start a conversion. Doubled, it passes through Expand unchanged and
    // strftime prints it once.
    name.Replace("%", "%%");
    return name;
}

// The pattern for %c, %x or %X, itself a format that still needs expanding. A translation may
// reorder the parts. An empty result tells Expand to keep the conversion as it stands.
wxString Pattern(char conversion)
{
    switch (conversion)
    {
    case 'c':
        // TRANSLATORS: the date and time as strftime writes them (%c).
        return wxGETTEXT_IN_CONTEXT("strftime", "%a %b %e %H:%M:%S %Y");
    case 'x':
        // TRANSLATORS: the date as strftime writes it (%x).
        return wxGETTEXT_IN_CONTEXT("strftime", "%m/%d/%y");
    case 'X':
        // TRANSLATORS: the time as strftime writes it (%X).
        return wxGETTEXT_IN_CONTEXT("strftime", "%H:%M:%S");
    default:
        return wxString();
    }
}

// One pass; patterns are expanded once, their names then by the second pass.
wxString Expand(const wxString& format, const std::tm& when, bool patterns)
{
    wxString out;
    for (size_t i = 0; i < format.length(); ++i)
    {
        const wxUniChar c = format[i];
        // A lone percent sign at the very end has no conversion letter and is copied like ordinary
        // text.
        if (c != '%' || i + 1 >= format.length())
        {
            out += c;
            continue;
        }
        // Flags and width (glibc: _ - 0 ^ #, digits) and the E/O modifiers stay with the conversion.
        size_t j = i + 1;
        while (j < format.length() && wxString("_-0^#123456789EO").Find(format[j]) != wxNOT_FOUND)
            ++j;
        // Only flags or digits followed the percent sign, as in "%-": the rest is copied and
        // nothing is left to scan.
        if (j >= format.length())
        {
            out += format.Mid(i);
            break;
        }
        const wxUniChar conversion = format[j];
        // Names are replaced only when nothing stands between the percent sign and the letter. For
        // "%^a" j is i + 2, so plain is false and all three characters are left to strftime, which
        // knows the flag. Patterns also accept a single E or O, as in "%Ex".
        const bool plain = j == i + 1;
        wxString replacement;
        if (plain && conversion == 'A')
            replacement = Name("weekday", kDays, 7, when.tm_wday);
        else if (plain && conversion == 'a')
            replacement = Name("short weekday", kShortDays, 7, when.tm_wday);
        else if (plain && conversion == 'B')
            replacement = Name("month", kMonths, 12, when.tm_mon);
        else if (plain && (conversion == 'b' || conversion == 'h'))
            replacement = Name("short month", kShortMonths, 12, when.tm_mon);
        else if (patterns && (conversion == 'c' || conversion == 'x' || conversion == 'X') &&
                 (plain || (j == i + 2 && (format[i + 1] == 'E' || format[i + 1] == 'O'))))
            replacement = Pattern(static_cast<char>(conversion));
        // No replacement means that strftime handles the conversion, flags included. "%%" also
        // comes through here and stays doubled.
        if (replacement.empty())
            out += format.Mid(i, j - i + 1);
        else
            out += replacement;
        // Continues after the conversion letter. In "%%a" the second percent sign is thus skipped
        // and cannot form "%a" with the letter behind it.
        i = j;
    }
    return out;
}
} // namespace

wxString ExpandInterfaceTimeNames(const wxString& format, const std::tm& when)
{
    // "%x" becomes "%m/%d/%y" in the first pass unless translated otherwise; "%c" brings in %a and
    // %b, which the second pass turns into names. With patterns off in that pass, a translated
    // pattern that contains %c again cannot expand without end.
    return Expand(Expand(format, when, true), when, false);
}

wxString FormatInterfaceTime(const wxString& format, const std::tm& when)
{
    const wxString expanded = ExpandInterfaceTimeNames(format, when);
    // strftime returns 0 for empty output as well as for a full buffer, so an empty format must
    // not reach the loop.
    if (expanded.empty())
        return wxString();
    const wxScopedCharBuffer fmt = expanded.utf8_str();
    std::vector<char> buffer(256);
    // 0 is taken as "buffer too small" and the size is multiplied by 4: 256, 1024 and so on up to
    // 4194304 bytes in the eighth try. The limit ends the loop for a format whose output really is
    // empty, such as %p in some locales.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const size_t n = std::strftime(buffer.data(), buffer.size(), fmt.data(), &when);
        if (n > 0)
            return wxString::FromUTF8(buffer.data(), n);
        buffer.resize(buffer.size() * 4);
    }
    return wxString();
}

wxString FormatInterfaceTime(const wxString& format, const wxDateTime& when)
{
    if (!when.IsValid())
        return wxString();
    wxDateTime::Tm tm = when.GetTm(wxDateTime::Local);
    std::tm t{};
    // std::tm counts years from 1900, so 2024 is stored as 124. Months need no shift, as both
    // types start at 0.
    t.tm_year = tm.year - 1900;
    t.tm_mon = static_cast<int>(tm.mon);
    t.tm_mday = tm.mday;
    t.tm_hour = tm.hour;
    t.tm_min = tm.min;
    t.tm_sec = tm.sec;
    // strftime does not work out the weekday or the day of the year from the date, so both must be
    // set here.
    t.tm_wday = static_cast<int>(tm.GetWeekDay());
    // GetDayOfYear starts at 1 and tm_yday at 0: January 1 becomes 0.
    t.tm_yday = static_cast<int>(when.GetDayOfYear(wxDateTime::Local)) - 1;
    // A negative value says that it is unknown whether summer time applies.
    t.tm_isdst = -1;
    return FormatInterfaceTime(format, t);
}

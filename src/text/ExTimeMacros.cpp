/*
 * Replaces time macros in text with the formatted current time. A macro's argument is first turned
 * from its '#' notation into a Windows-style format, then into one for the local strftime, and
 * finally formatted in the interface language or in a named locale. An argument that cannot be
 * translated or gives no text becomes a visible error text, so expansion itself never fails.
 */
#include "text/ExTimeMacros.h"

#include "text/InterfaceDates.h"

#include <clocale>
#include <string>
#include <vector>
#include <wx/config.h>
#include <wx/intl.h>

namespace
{
const wxString kOpenToken = "%ExTime(";
const wxString kInvalidText = " <Invalid ExTime(...) parameter> ";

// Conversions the Windows C runtime accepts.
const wxString kCrtConversions = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
// Numeric conversions whose leading zeros the '#' flag removes.
const wxString kNoZeroConversions = "dHIjmMSUwWyY";

// Restores the process locale on scope exit.
class LocaleSwitch
{
public:
    explicit LocaleSwitch(const wxString& name)
    {
        // The returned string belongs to the C library and may be overwritten by the next
        // setlocale call, so it is copied first.
        const char* current = std::setlocale(LC_ALL, nullptr);
        if (current)
            m_saved = current;
        const wxScopedCharBuffer n = name.utf8_str();
        // An empty name selects the environment's locale. An unknown name makes setlocale fail and
        // leaves the current locale in force.
        std::setlocale(LC_ALL, name.empty() ? "" : n.data());
    }
    ~LocaleSwitch()
    {
        if (!m_saved.empty())
            std::setlocale(LC_ALL, m_saved.c_str());
    }

private:
    std::string m_saved;
};
} // namespace

bool TranslateCrtTimeFormat(const wxString& crt, wxString& out)
{
    out.clear();
    for (size_t i = 0; i < crt.length(); ++i)
    {
        const wxUniChar c = crt[i];
        if (c != '%')
        {
            out += c;
            continue;
        }
        if (++i >= crt.length())
            return false;
        // '#' becomes the glibc flag '-', which drops leading zeros: "%#d" turns into "%-d". For c
        // and x it selects a long form spelled out below, and for other conversions it is dropped.
        bool alternate = false;
        if (crt[i] == '#')
        {
            alternate = true;
            if (++i >= crt.length())
                return false;
        }
        // E and O modifiers are accepted and ignored, as by the Windows runtime.
        if ((crt[i] == 'E' || crt[i] == 'O') && i + 1 < crt.length())
            ++i;
        const wxUniChar conv = crt[i];
        if (kCrtConversions.Find(conv) == wxNOT_FOUND)
            return false;
        if (alternate && conv == 'c')
            out += "%A, %B %-d, %Y, %H:%M:%S";
        else if (alternate && conv == 'x')
            out += "%A, %B %-d, %Y";
        else if (alternate && kNoZeroConversions.Find(conv) != wxNOT_FOUND)
            out << "%-" << conv;
        else
            out << '%' << conv;
    }
    return true;
}

bool FindExTimeMacro(const wxString& text, size_t& start, size_t& end, wxString& argument)
{
    const size_t open = text.find(kOpenToken);
    if (open == wxString::npos)
        return false;
    const size_t argStart = open + kOpenToken.length();
    size_t close = text.find(")%", argStart);
    // A backslash before ")%" means the parenthesis belongs to the argument, so the search goes
    // on. The backslash stays in the argument and is removed when it is formatted.
    while (close != wxString::npos && close > 0 && text[close - 1] == '\\')
        close = text.find(")%", close + 1);
    if (close == wxString::npos)
        return false;
    start = open;
    end = close + 2;
    argument = text.substr(argStart, close - argStart);
    return true;
}

wxString FormatExTimeAt(const wxString& argument, const wxString& locale, const std::tm& when)
{
    wxString format = argument;
    // The order matters: escaped '#' characters are parked under a placeholder before the
    // remaining ones become '%', and "###" must go before the single '#'. "#d.#m" becomes "%d.%m",
    // "###d" becomes "%#d", and "\#" ends as a plain '#'.
    format.Replace("\\#", "TS_DIES_REPLACE");
    format.Replace("\\)", ")");
    format.Replace("###", "%TS_DIES_REPLACE");
    format.Replace("#", "%");
    format.Replace("TS_DIES_REPLACE", "#");

    wxString result;
    wxString glibc;
    const bool valid = TranslateCrtTimeFormat(format, glibc) && !glibc.empty();
    // Without a locale of its own the macro follows the interface language.
    if (valid && locale.empty())
        result = FormatInterfaceTime(glibc, when);
    else if (valid)
    {
        // setlocale acts on the whole process, so the switch is confined to this block. Decoding
        // with wxConvLibc must also happen in here, as it follows the active locale.
        LocaleSwitch localeSwitch(locale);
        const wxScopedCharBuffer fmt = glibc.utf8_str();
        std::vector<char> buffer(256);
        for (int attempt = 0; attempt < 8; ++attempt)
        {
            const size_t n = std::strftime(buffer.data(), buffer.size(), fmt.data(), &when);
            // strftime returns 0 both when the buffer is too small and when the result is empty.
            // The attempt limit ends the second case; the buffer grows from 256 bytes to 4 MB at
            // the last try.
            if (n > 0)
            {
                result = wxString(buffer.data(), wxConvLibc, n);
                if (result.empty())
                    result = wxString::FromUTF8(buffer.data(), n);
                break;
            }
            buffer.resize(buffer.size() * 4);
        }
    }
    if (result.empty())
        result = kInvalidText;
    return result;
}

wxString FormatExTime(const wxString& argument, const wxString& locale)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return FormatExTimeAt(argument, locale, local);
}

void ExpandExTimeMacros(wxString& text, const wxString& locale)
{
    size_t start = 0, end = 0;
    wxString argument;
    // Each round searches from the start again, so a macro produced by a replacement is expanded
    // too; the limit keeps this finite. The error text lacks the opening token and is not matched
    // again.
    for (int n = 0; n < kMaxExTimeExpansions && FindExTimeMacro(text, start, end, argument); ++n)
        text.replace(start, end - start, FormatExTime(argument, locale));
}

wxString GetNewNoteName()
{
    // The translated default serves when there is no configuration or no entry. Get(false) avoids
    // creating a configuration object just for this, and an empty locale follows the interface
    // language.
    wxString pattern = _("New Note %ExTime(#c)%");
    wxString locale;
    if (wxConfigBase* config = wxConfigBase::Get(false))
    {
        pattern = config->Read("/Macros/NewNoteName", pattern);
        locale = config->Read("/Macros/LocateForExTime", wxString());
    }
    ExpandExTimeMacros(pattern, locale);
    return pattern;
}

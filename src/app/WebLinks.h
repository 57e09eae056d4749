// The web addresses the main window opens: the product's pages (in Russian
// for Russian-speaking users) with the usage query, and the web search for a
// selected text.
#pragma once

#include <optional>
#include <wx/string.h>

namespace WebLinks
{
extern const char kHomePage[];
extern const char kContactPage[];
extern const char kSocialPage[];
extern const char kClipboardManagerPage[];
extern const char kSearchPlaceholder[];
extern const char kHomePageRussian[];
extern const char kContactPageRussian[];
extern const char kClipboardManagerPageRussian[];

// The product's web pages in one language (the social page has only one).
struct WebPages
{
    wxString home, contact, social, clipboardManager;
};
// The Russian-language pages for a user who speaks Russian or a neighbouring
// language (IsRussianSpeakingUser at start-up), else the English ones.
WebPages WebPagesFor(bool russianSpeaking);

// An absolute http or https address with a host.
bool IsHttpAddress(const wxString& address);
// Every UTF-8 byte outside the unreserved characters (letters, digits and
// "-._~") as a %-escape, so that the text cannot leave its query value.
wxString EncodeQueryValue(const wxString& text);
// The search address with its first placeholder replaced by the encoded
// selection (line feeds searched as blanks); nothing unless the address is
// http or https and holds the placeholder.
std::optional<wxString> BuildWebSearchUrl(const wxString& searchAddress, const wxString& selection);
// link followed by the usage query ("?" or "&" as the link needs).
wxString WithUsageQuery(const wxString& link, const wxString& query);
} // namespace WebLinks

/*
 * Supplies the page addresses and builds links from them or from a search address.
 * BuildWebSearchUrl is where the helpers meet: IsHttpAddress decides whether the address may be
 * used, and EncodeQueryValue prepares the selected text before it is put in.
 */
#include "app/WebLinks.h"

#include <wx/uri.h>

namespace WebLinks
{
const char kHomePage[] = "https://quillmark.app/";
const char kContactPage[] = "https://quillmark.app/contact/";
const char kSocialPage[] = "https://www.facebook.com/quillmark.app";
const char kClipboardManagerPage[] = "https://www.snipvault.app/";
const char kSearchPlaceholder[] = "{SelectedText}";
const char kHomePageRussian[] = "https://quillmark.app/ru/";
const char kContactPageRussian[] = "https://quillmark.app/ru/contact/";
const char kClipboardManagerPageRussian[] = "https://www.snipvault.app/ru/";

WebPages WebPagesFor(bool russianSpeaking)
{
    if (russianSpeaking)
        return {kHomePageRussian, kContactPageRussian, kSocialPage, kClipboardManagerPageRussian};
    return {kHomePage, kContactPage, kSocialPage, kClipboardManagerPage};
}

bool IsHttpAddress(const wxString& address)
{
    const wxURI uri(address);
    const wxString scheme = uri.GetScheme().Lower();
    return (scheme == "http" || scheme == "https") && uri.HasServer() && !uri.GetServer().empty();
}

wxString EncodeQueryValue(const wxString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    const wxScopedCharBuffer utf8 = text.utf8_str();
    wxString out;
    for (size_t i = 0; i < utf8.length(); ++i)
    {
        // The byte must be unsigned: a negative char would make c >> 4 a wrong index into hex. "é"
        // is the bytes C3 A9 and becomes "%C3%A9".
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved)
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::optional<wxString> BuildWebSearchUrl(const wxString& searchAddress, const wxString& selection)
{
    const size_t at = searchAddress.find(kSearchPlaceholder);
    if (at == wxString::npos || !IsHttpAddress(searchAddress))
        return std::nullopt;
    wxString text = selection;
    // The pair goes first, so that a Windows line break becomes one blank and not two.
    text.Replace("\r\n", " ");
    text.Replace("\n", " ");
    text.Replace("\r", " ");
    wxString url = searchAddress;
    // The position found in searchAddress still holds, because url is an unchanged copy of it.
    url.replace(at, wxStrlen(kSearchPlaceholder), EncodeQueryValue(text));
    return url;
}

wxString WithUsageQuery(const wxString& link, const wxString& query)
{
    if (query.empty())
        return link;
    // A link that already has a query is extended: "a?x=1" with "y=2" gives "a?x=1&y=2".
    return link + (link.Contains("?") ? "&" : "?") + query;
}
} // namespace WebLinks

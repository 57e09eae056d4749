// The About box: product, version and release date, a recommended product of
// the maker, links, and the support text block ("Copy version information").
#pragma once

#include <cstdint>
#include <optional>
#include <wx/dialog.h>
#include <wx/string.h>

class wxFont;
class wxColour;
class wxHyperlinkCtrl;
class wxSizer;
class wxStaticText;

class AboutDlg : public wxDialog
{
public:
    struct Recommendation
    {
        wxString name;
        wxString description;
        wxString address;
    };

    // noteCount: the working database's notes, when it is open and readable.
    AboutDlg(wxWindow* parent, const Recommendation& recommendation,
             std::optional<int64_t> noteCount = std::nullopt);

    // Product name, version, architecture, installation kind, release date,
    // system, usage statistics and the working database with its note count.
    static wxString GetVersionInformation(std::optional<int64_t> noteCount = std::nullopt);
    // GetVersionInformation on the clipboard; a message box on failure.
    static void CopyVersionInformation(wxWindow* parent, std::optional<int64_t> noteCount);

    static wxString VersionString();
    static wxString ArchitectureName();
    static wxString ReleaseDateText();
    // The web pages the dialogs link to.
    static wxString HomePageAddress();
    static wxString ContactPageAddress();
    static wxString SocialPageAddress();
    static wxString ClipboardManagerAddress();

    // Tests: messages go to this when set instead of a message box.
    static void SetMessageHookForTesting(void (*hook)(const wxString& message));

private:
    static wxStaticText* AddLabel(wxWindow* parent, wxSizer* sizer, const wxString& text, int wrapWidth,
                                  const wxFont& font, const wxColour& colour, int bottomBorder);
    static wxHyperlinkCtrl* AddLink(wxWindow* parent, wxSizer* sizer, const wxString& label,
                                    const wxString& address);
    void OnCharHook(wxKeyEvent& event);

    std::optional<int64_t> m_noteCount;
};

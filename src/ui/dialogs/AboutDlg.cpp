#include "ui/dialogs/AboutDlg.h"

#include "app/AppContext.h"
#include "app/AppStartup.h"
#include "appearance/InterfaceScale.h"
#include "store/MyDataProvider.h"
#include "text/InterfaceDates.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentSettingsCard.h"

#include <cmath>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{
// While set, it receives the message of a failed copy in place of the message box. It is shared by
// the whole process and stays until it is set back to null.
void (*g_messageHook)(const wxString&) = nullptr;

constexpr int kFirstYear = 2024;

// Applies the font scale only; the constructor passes the result through FromDIP for the display's
// DPI. At a font scale of 1.25, 420 becomes 525 DIP, which is 1050 pixels at a DPI factor of 2.
int Scaled(double length)
{
    return static_cast<int>(std::lround(length * GetInterfaceFontScale()));
}
} // namespace

void AboutDlg::SetMessageHookForTesting(void (*hook)(const wxString& message))
{
    g_messageHook = hook;
}

wxString AboutDlg::VersionString()
{
    return kQuillmarkVersion;
}

// The first three names are fixed at compile time and describe the build, so a 32-bit x86 program
// reports x86 on a 64-bit machine too. Otherwise the name comes from wx at run time.
wxString AboutDlg::ArchitectureName()
{
#if defined(__x86_64__)
    return "x64";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__i386__)
    return "x86";
#else
    return wxGetCpuArchitectureName();
#endif
}

// The format string itself is translatable, so that a language can choose its own order of day,
// month and year.
wxString AboutDlg::ReleaseDateText()
{
    // TRANSLATORS: the release date in the About box, as strftime writes it.
    return FormatInterfaceTime(wxGETTEXT_IN_CONTEXT("strftime", "%B %d, %Y"),
                               wxDateTime(12, wxDateTime::Dec, 2026));
}

// The page addresses are read from the application context on each call; nothing is cached here.
wxString AboutDlg::HomePageAddress()
{
    return GetAppContext().webPages.home;
}

wxString AboutDlg::ContactPageAddress()
{
    return GetAppContext().webPages.contact;
}

wxString AboutDlg::SocialPageAddress()
{
    return GetAppContext().webPages.social;
}

wxString AboutDlg::ClipboardManagerAddress()
{
    return GetAppContext().webPages.clipboardManager;
}

// Unavailable values are written out as such and do not stop the report; only an empty database
// path ends it early. The path itself stays out of the text, which gives just the file size and
// the kind of drive. Most labels are untranslated literals, so they read the same in all
// languages.
wxString AboutDlg::GetVersionInformation(std::optional<int64_t> notes)
{
    const AppContext& context = GetAppContext();
    wxString text = "Quillmark " + VersionString() + " " + ArchitectureName() +
                    (context.portable ? " portable" : " standard");
    text += "\nRelease date: " + ReleaseDateText();
    text += "\n" + wxGetOsDescription();
    // These defaults hold when there is no config object, and the same values are passed for
    // missing keys.
    long days = 1, runs = 1;
    wxString language = "unknown";
    if (wxConfigBase* config = wxConfigBase::Get())
    {
        days = config->ReadLong("/Stat/Days", 1);
        runs = config->ReadLong("/Stat/Runs", 1);
        language = config->Read("/Options/Localization/LanguageStr", "unknown");
    }
    text += wxString::Format("\nDays: %ld; runs: %ld; language: %s", days, runs, language);

    const wxString& path = context.databasePath;
    // Ends the report here even when a note count was passed.
    if (path.empty())
        return text + "\nNotes database: unavailable";
    wxString size = "unavailable";
    {
        // Silences wx's log messages about an unreadable file until the end of this block; the
        // report then keeps the word unavailable.
        wxLogNull quiet;
        const wxULongLong bytes = wxFileName::GetSize(path);
        // The traditional convention divides by 1024 and keeps the short unit names, so 1536 bytes
        // read as 1.5 KB.
        if (bytes != wxInvalidSize)
            size = wxFileName::GetHumanReadableSize(bytes, _("Not available"), 1, wxSIZE_CONV_TRADITIONAL);
    }
    wxString drive = "unavailable";
    // A path starting with C: gives that drive, and two leading backslashes mean a network share.
    // Other forms, such as a Unix path, stay unavailable.
    if (path.length() >= 2 && wxIsalpha(path[0]) && path[1] == ':')
        drive = path.Left(2);
    else if (path.StartsWith("\\\\"))
        drive = "network";
    text += "\nNotes database: size " + size + "; drive " + drive;
    // An empty optional means the count could not be had, while 0 is printed as a real count. The
    // cast matches %lld on platforms where int64_t is a long.
    if (notes)
        text += wxString::Format("; notes %lld", static_cast<long long>(*notes));
    else
        text += "; notes unavailable (database locked or closed)";
    return text;
}

// Reports only failure to the user; a successful copy is silent. The report is built before the
// clipboard is opened, so the clipboard is not held during the file access.
void AboutDlg::CopyVersionInformation(wxWindow* parent, std::optional<int64_t> noteCount)
{
    const wxString text = GetVersionInformation(noteCount);
    bool copied = false;
    {
        // Keeps wx from logging its own clipboard errors, since the message below covers them.
        wxLogNull quiet;
        wxClipboard* clipboard = wxTheClipboard;
        if (clipboard->Open())
        {
            // The clipboard takes ownership of the data object, so it must not be deleted here.
            if (clipboard->SetData(new wxTextDataObject(text)))
            {
                // Flush asks the system to keep the text after the program exits. Its result is
                // not checked, because the text is already on the clipboard.
                clipboard->Flush();
                copied = true;
            }
            // Runs whether or not SetData succeeded; a clipboard left open would block other
            // programs.
            clipboard->Close();
        }
    }
    if (copied)
        return;
    const wxString message = _("Could not copy the message. Please try again.");
    if (g_messageHook)
        g_messageHook(message);
    else
        wxMessageBox(message, _("Copy version information"), wxOK | wxICON_WARNING, parent);
}

// The font must be set before Wrap, which measures the text with it. One wrap is enough because
// the dialog has no resizable border. The border below the label is given in pixels, already
// converted by the caller.
wxStaticText* AboutDlg::AddLabel(wxWindow* parent, wxSizer* sizer, const wxString& text, int wrapWidth,
                                 const wxFont& font, const wxColour& colour, int bottomBorder)
{
    auto* label = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE_HORIZONTAL, "staticText");
    label->SetLabelText(text);
    label->SetFont(font);
    label->SetForegroundColour(colour);
    label->Wrap(wrapWidth);
    sizer->Add(label, 0, wxEXPAND | wxBOTTOM, bottomBorder);
    return label;
}

wxHyperlinkCtrl* AboutDlg::AddLink(wxWindow* parent, wxSizer* sizer, const wxString& label,
                                   const wxString& address)
{
    // wx requires one alignment flag.
    auto* link = new wxHyperlinkCtrl(parent, wxID_ANY, label, address, wxDefaultPosition, wxDefaultSize,
                                     wxHL_CONTEXTMENU | wxHL_ALIGN_CENTRE, "hyperlink");
    // One colour for all three states, so a visited or hovered link looks like a new one.
    const wxColour accent = GetThemeColours().Accent;
    link->SetNormalColour(accent);
    link->SetHoverColour(accent);
    link->SetVisitedColour(accent);
    link->SetBackgroundColour(parent->GetBackgroundColour());
    sizer->Add(link, 0, wxALIGN_CENTER_VERTICAL);
    return link;
}

// The recommendation is only read while the controls are built, so it need not outlive the
// constructor.
AboutDlg::AboutDlg(wxWindow* parent, const Recommendation& recommendation, std::optional<int64_t> noteCount)
    : m_noteCount(noteCount)
{
    // The title reuses the text of a menu item, so its mnemonic ampersand has to be stripped.
    Create(parent, wxID_ANY, wxStripMenuCodes(_("&About Quillmark")), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "dialog");
    SetFont(GetInterfaceFont());
    ApplyWindowTheme(this);
    SetDoubleBuffered(true);
    const wxBitmapBundle logo =
        FluentIcons::Get(FLUENT_EDIT_32_REGULAR, GetThemeColours().Accent, wxSize(64, 64));
    // If the icon cannot be produced, the window icon and the picture below are both left out and
    // the dialog still works.
    if (logo.IsOk())
    {
        wxIcon icon;
        icon.CopyFromBitmap(logo.GetBitmap(wxSize(64, 64)));
        SetIcon(icon);
    }
    // Escape then acts like a click on the Close button; the dialog has no Cancel button that wx
    // would look for by default.
    SetEscapeId(wxID_CLOSE);

    const ThemeColours& colours = GetThemeColours();
    const wxFont normal = GetFont();
    wxFont title = normal;
    title.SetFractionalPointSize(normal.GetFractionalPointSize() * 2.5);
    title.SetNumericWeight(700);
    wxFont small = normal;
    small.SetFractionalPointSize(normal.GetFractionalPointSize() * 0.9);
    const wxFont bold = normal.Bold();
    const int width = FromDIP(Scaled(420));
    const int side = FromDIP(Scaled(64));

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* content = new wxBoxSizer(wxVERTICAL);
    // Holds the column at the intended width even when all texts are short.
    content->SetMinSize(width, -1);
    main->Add(content, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(28));

    if (logo.IsOk())
    {
        // The side is already in pixels for this display, so the bitmap is marked with the DPI
        // factor and wx takes it as rendered for that density.
        wxBitmap bitmap = logo.GetBitmap(wxSize(side, side));
        bitmap.SetScaleFactor(GetDPIScaleFactor());
        content->Add(
            new wxStaticBitmap(this, wxID_ANY, bitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap"),
            0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, FromDIP(12));
    }
    AddLabel(this, content, "Quillmark", width, title, colours.Text, FromDIP(10));
    AddLabel(this, content, _("Capture your notes quickly"), width, normal, colours.SecondaryText,
             FromDIP(14));
    AddLabel(this, content, _("Version") + ": " + VersionString() + " " + ArchitectureName(), width, bold,
             colours.Text, FromDIP(4));
    AddLabel(this, content, ReleaseDateText(), width, small, colours.Text, FromDIP(22));

    auto* card = new FluentSettingsCard(this);
    card->SetFont(normal);
    auto* cardSizer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    cardSizer->Add(inner, 1, wxEXPAND | wxALL, FromDIP(18));
    card->SetSizer(cardSizer);
    // Subtracts the left and right borders of the inner sizer: without scaling, 420 - 2 * 18 =
    // 384.
    const int cardWidth = width - 2 * FromDIP(18);
    AddLabel(card, inner, _("We recommend:"), cardWidth, small, colours.SecondaryText, FromDIP(10));
    auto* linkRow = new wxBoxSizer(wxHORIZONTAL);
    AddLink(card, linkRow, recommendation.name, recommendation.address)->SetFont(bold);
    inner->Add(linkRow, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, FromDIP(10));
    AddLabel(card, inner, recommendation.description, cardWidth, normal, colours.Text, 0);
    content->Add(card, 0, wxEXPAND | wxBOTTOM, FromDIP(20));

    auto* links = new wxBoxSizer(wxHORIZONTAL);
    AddLink(this, links, _("Website"), HomePageAddress());
    links->AddSpacer(FromDIP(22));
    AddLink(this, links, _("Support"), ContactPageAddress());
    links->AddSpacer(FromDIP(22));
    AddLink(this, links, "Facebook", SocialPageAddress())->SetToolTip(_("become a fan"));
    content->Add(links, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, FromDIP(20));

    const int year = wxDateTime::GetCurrentYear();
    // A current year of 2026 gives 2024 and 2026 joined by an en dash. In the first year, or with
    // a clock set earlier, the first year stands alone.
    const wxString years = year > kFirstYear ? wxString::Format("%d\u2013%d", kFirstYear, year)
                                             : wxString::Format("%d", kFirstYear);
    AddLabel(this, content, wxString::Format(_("\u00a9 %s The Quillmark developers"), years), width, small,
             colours.SecondaryText, FromDIP(16));

    main->Add(
        new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine"), 0,
        wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* copy = new wxButton(this, wxID_ANY, _("Copy version information"));
    // Previews the start of the report; the dots stand for the lines that follow.
    copy->SetToolTip(_("Version") + ": " + VersionString() + "\n" + _("Release date") + ": " +
                     ReleaseDateText() + "\n...");
    buttons->Add(copy, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(10));
    // Pushes the Close button to the right edge.
    buttons->AddStretchSpacer(1);
    auto* close = new wxButton(this, wxID_CLOSE, _("Close"));
    close->SetDefault();
    buttons->Add(close, 0, wxALIGN_CENTER_VERTICAL);
    main->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(16));

    // EndModal requires that the dialog was opened with ShowModal.
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    // The hook sees a key before wx turns Enter into a click on the default button, which
    // OnCharHook depends on.
    Bind(wxEVT_CHAR_HOOK, &AboutDlg::OnCharHook, this);
    copy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyVersionInformation(this, m_noteCount); });

    // Fitting comes before centring, which needs the final size.
    SetSizerAndFit(main);
    Centre(wxBOTH);
    // Puts the initial focus on Close and not on a link, where Enter would open a web page. Skip
    // lets the standard dialog initialisation run as well.
    Bind(wxEVT_INIT_DIALOG,
         [close](wxInitDialogEvent& event)
         {
             close->SetFocus();
             event.Skip();
         });
}

// Without this, Enter on a focused link would press the default Close button.
void AboutDlg::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
        if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(FindFocus()))
        {
            // Sends the same event as a mouse click, so a handler bound to the link can take over;
            // the browser is started only when none handles it. Returning without Skip keeps the
            // key from also closing the dialog.
            wxHyperlinkEvent linkEvent(link, link->GetId(), link->GetURL());
            if (!link->ProcessWindowEvent(linkEvent))
                wxLaunchDefaultBrowser(link->GetURL());
            return;
        }
    // Lets other keys, and Enter without a focused link, go on to the normal handling, including
    // Escape.
    event.Skip();
}

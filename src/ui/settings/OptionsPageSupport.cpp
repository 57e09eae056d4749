/*
 * Gives settings pages a common font, themed combo boxes and numeric choice lists, and opens
 * folders through the desktop, keeping no state between calls.
 */
#include "ui/settings/OptionsPageSupport.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"

#include <wx/filename.h>
#include <wx/utils.h>

namespace OptionsPage
{
bool CreatePanel(wxPanel* page, wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                 long style)
{
    if (!page->Create(parent, id, pos, size, style, "panel"))
        return false;
    wxFont font = GetInterfaceFont();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.1);
    page->SetFont(font);
    return true;
}

void StyleChoice(FluentComboBox* choice)
{
    const ThemeColours& colours = GetThemeColours();
    choice->ApplyStyle(choice->GetFont(), colours.ControlBackground, colours.Text);
}

// The step must be positive or the loop would not end. The upper bound appears only when the steps
// hit it: 0 to 100 by 10 gives eleven entries.
wxArrayString NumberEntries(int low, int high, int step, bool percent)
{
    wxArrayString entries;
    for (int value = low; value <= high; value += step)
        entries.Add(wxString::Format(percent ? "%d%%" : "%d", value));
    return entries;
}

bool OpenFolder(const wxString& folder)
{
    if (folder.empty())
        return false;
    if (!wxDirExists(folder))
        wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Checks the folder itself rather than the result of Mkdir, so a folder that appeared in the
    // meantime also counts.
    return wxDirExists(folder) &&
           wxLaunchDefaultBrowser(wxFileName::DirName(folder).GetFullPath(), wxBROWSER_NEW_WINDOW);
}
} // namespace OptionsPage

/*
 * Builds the Options dialog, switches between its pages and applies them together. The pages are
 * children of one scrolled viewport and share one sizer; the tree items point at them, and
 * selecting an item drives the switch through the tree's events. Construction binds the handlers,
 * creates and measures the pages, selects the remembered one and then fits the window to the
 * display. OK runs ApplyPages, which can refuse and keep the dialog open. The destructor reverts
 * the interface preview unless m_applied was set, so each way of closing without OK undoes it.
 */
#include "ui/settings/OptionsDlg.h"

#include "app/AppContext.h"
#include "settings/OptionsDialogClose.h"
#include "settings/OptionsRestartRules.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/controls/SettingsPageLayout.h"
#include "ui/controls/SettingsUi.h"
#include "ui/settings/OPAdvanced.h"
#include "ui/settings/OPApplicationFilter.h"
#include "ui/settings/OPBackup.h"
#include "ui/settings/OPDatabase.h"
#include "ui/settings/OPGeneral.h"
#include "ui/settings/OPHotKeys.h"
#include "ui/settings/OPInterface.h"
#include "ui/settings/OPSync.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsTree.h"

#include <wx/config.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

OptionsViewport::OptionsViewport(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxBORDER_NONE | wxVSCROLL | wxHSCROLL, "panel")
{
    SetName("SettingsPages");
}

COptionsDlg::COptionsDlg(OptionsHost& host, wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& pos, const wxSize& size, long style)
    : m_currentScale(GetInterfaceFontScale()), m_host(host)
{
    Create(parent, id, title, pos, size, style, "dialog");
    // Set before the controls exist, so that children created later inherit the font.
    SetFont(GetInterfaceFont());
    ApplyWindowTheme(this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &COptionsDlg::OnSysColourChanged, this);
    // The tree handlers must be bound before CreateControls, because that already selects the
    // saved page and relies on them to show it and fill the title.
    Bind(wxEVT_TREE_SEL_CHANGING, &COptionsDlg::OnPageTreeSelChanging, this, 10001);
    Bind(wxEVT_TREE_SEL_CHANGED, &COptionsDlg::OnPageTreeSelChanged, this, 10001);
    Bind(wxEVT_BUTTON, &COptionsDlg::OnOkClick, this, wxID_OK);
    Bind(wxEVT_BUTTON, &COptionsDlg::OnCancelClick, this, wxID_CANCEL);

    CreateControls();
    // The viewport takes the full page area just long enough to measure the window size that shows
    // a whole page. Afterwards its minimum drops to one pixel, so the user can make the dialog
    // smaller and scroll.
    m_viewport->SetMinSize(m_pageAreaSize);
    const wxSize wanted = ClientToWindowSize(GetSizer()->GetMinSize());
    m_viewport->SetMinSize(wxSize(1, 1));
    // The width is kept, so that page names stay readable; the height may shrink like the
    // viewport's.
    m_tree->SetMinSize(wxSize(m_tree->GetMinSize().x, 1));
    FitToDisplay(wanted, true);
    m_tree->SetFocus();
}

COptionsDlg::~COptionsDlg()
{
    SetInterfaceFontScalePreview(0);
    RemoveMarkdownPreview();
    // Must run while the page still exists, so before the resets below.
    if (!m_applied && m_interface)
        m_interface->RevertPreview();
    // Get(false) does not create a configuration object when there is none, so the pointer passed
    // on may be null. m_pageLabel is the page shown last.
    Options::CloseOptionsDialog(wxConfigBase::Get(false), m_pageLabel,
                                GetAppContext().dataFolder + "quillmark3.cfg");
    // The pages are owned here but are also children of the viewport. Deleting a wxWindow takes it
    // off its parent's list, so wxDialog's destructor, which runs later, does not delete them
    // again. The Markdown page is a plain pointer and is left to its parent window.
    m_applicationFilter.reset();
    m_advanced.reset();
    m_sync.reset();
    m_backup.reset();
    m_database.reset();
    m_interface.reset();
    m_hotKeys.reset();
    m_general.reset();
}

void COptionsDlg::CreateControls()
{
    const ThemeColours& colours = GetThemeColours();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(row, 1, wxEXPAND | wxALL, FromDIP(10));
    m_tree = new OptionsTree(this, 10001);
    row->Add(m_tree, 0, wxEXPAND | wxRIGHT, FromDIP(16));
    auto* column = new wxBoxSizer(wxVERTICAL);
    row->Add(column, 1, wxEXPAND);

    m_header = new wxPanel(this, 10003, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_header->SetBackgroundColour(colours.WindowBackground);
    auto* headerSizer = new wxBoxSizer(wxVERTICAL);
    m_header->SetSizer(headerSizer);
    m_title = new wxStaticText(m_header, wxID_STATIC, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxALIGN_CENTRE_HORIZONTAL);
    m_title->SetForegroundColour(colours.Text);
    m_title->SetBackgroundColour(colours.WindowBackground);
    wxFont titleFont = GetInterfaceFont();
    titleFont.SetFractionalPointSize(titleFont.GetFractionalPointSize() * 2);
    m_title->SetFont(titleFont);
    headerSizer->Add(m_title, 0, wxEXPAND | wxALL, FromDIP(10));
    column->Add(m_header, 0, wxEXPAND | wxBOTTOM, FromDIP(8));

    m_viewport = new OptionsViewport(this, wxID_ANY);
    m_viewport->SetBackgroundColour(colours.WindowBackground);
    m_viewport->SetScrollRate(FromDIP(20), FromDIP(20));
    m_pagesSizer = new wxBoxSizer(wxHORIZONTAL);
    m_viewport->SetSizer(m_pagesSizer);
    column->Add(m_viewport, 1, wxEXPAND);
    // The scroll is deferred until the focus change is finished. Skip lets the scrolled window's
    // own handling run as well, and the deferred call then has the last word on the position.
    m_viewport->Bind(wxEVT_CHILD_FOCUS,
                     [this](wxChildFocusEvent& event)
                     {
                         CallAfter(&COptionsDlg::ScrollFocusIntoView);
                         event.Skip();
                     });

    sizer->Add(3, 3, 0, wxTOP | wxALIGN_CENTRE_HORIZONTAL, 2);
    if (wxSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL))
        sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    sizer->Add(3, 3, 0, wxTOP | wxALIGN_CENTRE_HORIZONTAL, 2);
    // Comes last, since it needs the tree, the viewport and its sizer, and its first selection
    // writes to the title.
    CreatePagesAndFillTree();
}

wxTreeItemId COptionsDlg::AppendPage(const wxTreeItemId& parent, const wxString& label, int image,
                                     wxWindow* page)
{
    // The item data merely points at the page and does not own it. The same image serves the
    // normal and the selected state.
    return m_tree->AppendItem(parent, label, image, image, new wxOPTreeItemData(page));
}

void COptionsDlg::CreatePagesAndFillTree()
{
    const wxTreeItemId root = m_tree->AddRoot("Root");
    // Grows in AddPage to the largest width and height that the pages ask for.
    wxSize common(0, 0);
    const wxSize pageSize(450, 300);

    // Several pages share the window id 10002, so a page cannot be told apart by id; use its
    // pointer or tree label.
    m_general = std::make_unique<COPGeneral>(m_host, m_viewport, 10002, wxDefaultPosition, pageSize);
    AddPage(m_general.get(), false, common);
    AppendPage(root, _("General"), 0, m_general.get());

    m_hotKeys = std::make_unique<COPHotKeys>(m_host, m_viewport, 10005, wxDefaultPosition, pageSize);
    AddPage(m_hotKeys.get(), false, common);
    AppendPage(root, _("Hotkey"), 1, m_hotKeys.get());

    m_interface = std::make_unique<COPInterface>(m_host, m_viewport, 10002, wxDefaultPosition, pageSize);
    AddPage(m_interface.get(), true, common);
    const wxTreeItemId interfaceItem = AppendPage(root, _("Interface"), 2, m_interface.get());

    // Sets m_markdownPage, which the next two calls use.
    CreateMarkdownPreviewPage();
    AddPage(m_markdownPage, true, common);
    AppendPage(interfaceItem, _("Markdown preview"), 2, m_markdownPage);
    m_tree->Expand(interfaceItem);

    m_database = std::make_unique<COPDatabase>(m_host, m_viewport, 10006, wxDefaultPosition, pageSize);
    AddPage(m_database.get(), false, common);
    const wxTreeItemId databaseItem = AppendPage(root, _("Database"), 3, m_database.get());

    m_backup = std::make_unique<COPBackup>(m_host, m_viewport, false);
    AddPage(m_backup.get(), false, common);
    AppendPage(databaseItem, _("Backup"), 4, m_backup.get());

    m_sync = std::make_unique<COPSync>(m_host, m_viewport, 10000, wxDefaultPosition, pageSize);
    AddPage(m_sync.get(), false, common);
    AppendPage(databaseItem, _("Synchronize"), 5, m_sync.get());
    m_tree->Expand(databaseItem);

    m_applicationFilter = std::make_unique<COPApplicationFilter>(m_host, m_viewport, 10002, wxDefaultPosition,
                                                                 wxSize(100, 100));
    AddPage(m_applicationFilter.get(), false, common);
    AppendPage(root, _("Application filter"), 6, m_applicationFilter.get());

    m_advanced = std::make_unique<COPAdvanced>(m_host, m_viewport, 10002, wxDefaultPosition, pageSize);
    AddPage(m_advanced.get(), true, common);
    AppendPage(root, _("Advanced"), 7, m_advanced.get());

    // The largest page plus a margin: 450 x 300 gives 470 x 330. The constructor sizes the window
    // from it.
    m_pageAreaSize = wxSize(common.x + 20, common.y + 30);
    // A common minimum width keeps the scrollable width from falling below it when a narrower page
    // is selected. The height stays open, as it depends on the page shown.
    m_pagesSizer->SetMinSize(wxSize(common.x + 20, -1));
    SelectSavedPage();

    // The tree is at least 200 units wide, or as wide as the longest label plus 88 for what
    // surrounds the text: at plain scale a label of 150 pixels asks for 238.
    int width = SettingsUi::FromScaledDIP(this, 200);
    for (const wxString& label :
         {_("General"), _("Hotkey"), _("Interface"), _("Markdown preview"), _("Database"), _("Backup"),
          _("Synchronize"), _("Application filter"), _("Advanced")})
        width = std::max(width, m_tree->GetTextExtent(label).x + SettingsUi::FromScaledDIP(this, 88));
    // Every page name whole, as the rows lie (a child page is indented further).
    m_tree->SetSize(wxSize(width, m_tree->GetSize().y));
    width = std::max(width, m_tree->GetFittingWidth());
    // The item count includes the hidden root, which takes no row: nine pages make ten items and
    // nine rows.
    m_tree->SetMinSize(wxSize(width, m_tree->GetRowHeight() * static_cast<int>(m_tree->GetCount() - 1)));
}

// Measures a page, adds its needs to common and leaves it hidden for the selection handler to
// show. Each dimension is the largest of the scaled creation size, the page's own minimum and its
// sizer's minimum: 450, 400 and 520 give 520.
void COptionsDlg::AddPage(wxWindow* page, bool flexibleHeight, wxSize& common)
{
    m_pagesSizer->Add(page, 1, wxEXPAND | wxALL, 5);
    const wxSize size = page->GetSize();
    const int ws = ScaleLength(size.x, m_currentScale);
    const int hs = ScaleLength(size.y, m_currentScale);
    const wxSize sizerMin = page->GetSizer() ? page->GetSizer()->GetMinSize() : wxSize(0, 0);
    const int w = std::max({ws, page->GetMinSize().x, sizerMin.x});
    const int h = std::max({hs, page->GetMinSize().y, sizerMin.y});
    // A page with flexible height gets no minimum height, so it can be squeezed into the viewport.
    page->SetMinSize(wxSize(w, flexibleHeight ? -1 : h));
    page->SetSize(w, h);
    page->Layout();
    common.x = std::max(common.x, page->GetSize().x);
    // A flexible page counts with its scaled creation height alone. If that is 300 and its content
    // needs 700, it adds 300, whereas a fixed page would add 700 and make the whole dialog taller.
    common.y = std::max(common.y, flexibleHeight ? hs : page->GetSize().y);
    m_pagesSizer->Show(page, false);
}

void COptionsDlg::SelectSavedPage()
{
    // The remembered label is the tree text, which is translated, so it can fail to match after a
    // change of language. The first page is then selected, as it is for an empty label.
    m_pageLabel = Options::ReadRememberedPage(*wxConfigBase::Get());
    if (!SelectPage(m_pageLabel))
    {
        wxTreeItemIdValue cookie;
        m_tree->SelectItem(m_tree->GetFirstChild(m_tree->GetRootItem(), cookie));
    }
}

bool COptionsDlg::SelectPage(const wxString& label)
{
    const wxTreeItemId item = label.empty() ? wxTreeItemId() : FindTreeItemByText(m_tree, label);
    if (!item.IsOk())
        return false;
    // Selecting is enough: the tree events show the page and update m_pageLabel.
    m_tree->SelectItem(item);
    return true;
}

wxWindow* COptionsDlg::GetCurrentPage() const
{
    const wxTreeItemId item = m_tree->GetSelection();
    auto* data = item.IsOk() ? static_cast<wxOPTreeItemData*>(m_tree->GetItemData(item)) : nullptr;
    return data ? data->GetPage() : nullptr;
}

void COptionsDlg::OnPageTreeSelChanging(wxTreeEvent&)
{
    // During this event the selection is still the item being left, so this hides the old page.
    const wxTreeItemId item = m_tree->GetSelection();
    if (!item.IsOk() || item == m_tree->GetRootItem()) // the hidden root holds no page
        return;
    auto* data = static_cast<wxOPTreeItemData*>(m_tree->GetItemData(item));
    wxCHECK_RET(data, "OnPageTreeSelChanging: wxOPTreeItemData is NULL");
    m_pagesSizer->Show(data->GetPage(), false);
    m_pagesSizer->Layout();
}

void COptionsDlg::OnPageTreeSelChanged(wxTreeEvent&)
{
    const wxTreeItemId item = m_tree->GetSelection();
    if (!item.IsOk() || item == m_tree->GetRootItem())
        return;
    auto* data = static_cast<wxOPTreeItemData*>(m_tree->GetItemData(item));
    wxCHECK_RET(data, "OnPageTreeSelChanged: wxOPTreeItemData is NULL");
    wxWindow* page = data->GetPage();
    // Only one page is shown; the tree may skip the changing event.
    for (wxSizerItem* other : m_pagesSizer->GetChildren())
        if (other->GetWindow() && other->GetWindow() != page)
            other->Show(false);
    m_pagesSizer->Show(page, true);
    // Back to the top first, so that a new page does not open at the old one's scroll position.
    // FitInside then takes the scroll range from the sizer, which counts shown pages only.
    m_viewport->Scroll(0, 0);
    m_viewport->FitInside();
    m_viewport->Layout();
    page->Layout();
    m_title->SetLabel(m_tree->GetItemText(item));
    m_header->Layout();
    // Runs after the viewport and page layouts, when the page has its new size.
    SettingsUi::PageLayout::For(page)->LayoutNow();
    m_pageLabel = m_tree->GetItemText(item);
}

void COptionsDlg::RelayoutCurrentPage()
{
    // Works from the outside in, as each level takes its size from the one around it.
    Layout();
    m_viewport->Layout();
    if (wxWindow* page = GetCurrentPage())
        SettingsUi::PageLayout::For(page)->LayoutNow();
}

bool COptionsDlg::Show(bool show)
{
    // Laid out before it appears, so the page is in place when the window is first seen.
    if (show)
        RelayoutCurrentPage();
    return wxDialog::Show(show);
}

void COptionsDlg::ScrollFocusIntoView()
{
    wxWindow* focus = wxWindow::FindFocus();
    // The call was deferred, so the focus may since have gone, left the viewport or moved to a
    // hidden page or another top-level window. Nothing is scrolled then.
    if (!focus || !m_viewport->IsShownOnScreen() || focus == m_viewport || !m_viewport->IsDescendant(focus) ||
        !focus->IsShownOnScreen() || wxGetTopLevelParent(focus) != wxGetTopLevelParent(m_viewport))
        return;
    const wxPoint pos = m_viewport->ScreenToClient(focus->GetScreenPosition());
    const wxSize size = focus->GetSize();
    int vx = 0, vy = 0, px = 0, py = 0;
    m_viewport->GetViewStart(&vx, &vy);
    m_viewport->GetScrollPixelsPerUnit(&px, &py);
    const wxSize client = m_viewport->GetClientSize();
    // Works on one axis: start is the scroll position in units, the rest is in pixels relative to
    // the visible area. Both divisions round away from zero, so the control comes fully into view.
    // With units of 20, pos -25 gives -44 / 20 = -2, two units back; an overshoot of 25 at the far
    // end gives 44 / 20 = 2, two units on.
    auto axis = [](int start, int pos, int len, int unit, int client)
    {
        // A unit of zero means that this direction does not scroll.
        if (unit <= 0 || client <= 0)
            return start;
        // A control longer than the visible area counts as that long at most, so its far end does
        // not push its start out of view.
        const int shown = std::min(len, client);
        if (pos < 0)
            return std::max(0, start + (pos - unit + 1) / unit);
        if (pos + shown > client)
            return start + (pos + shown - client + unit - 1) / unit;
        return start;
    };
    m_viewport->Scroll(axis(vx, pos.x, size.x, px, client.x), axis(vy, pos.y, size.y, py, client.y));
}

wxRect COptionsDlg::GetDisplayWorkArea() const
{
    // A hidden dialog has no display of its own yet, so its parent decides.
    const wxWindow* window = this;
    if (!IsShown() && GetParent())
        window = GetParent();
    // A window that is not shown lies on no display: the primary one then.
    const int index = window->IsShown() ? wxDisplay::GetFromWindow(window) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

void COptionsDlg::FitToDisplay(wxSize wanted, bool centre)
{
    const wxRect area = GetDisplayWorkArea();
    // The tree may take a third of the display's width at most, 400 of 1200. This comes before the
    // minimum is measured, because the tree's width is part of it.
    m_tree->SetMinSize(wxSize(std::min(m_tree->GetMinSize().x, area.width / 3), m_tree->GetMinSize().y));
    wxSize minimum = ClientToWindowSize(GetSizer()->GetMinSize());
    // A minimum larger than the display would keep the window from fitting, so it is capped before
    // it is set.
    minimum.x = std::min(minimum.x, area.width);
    minimum.y = std::min(minimum.y, area.height);
    SetMinSize(minimum);
    // The wanted size is raised to the minimum and then cut to the display: wanted 900 with a
    // minimum of 600 on a width of 800 gives 800.
    const int width = std::min(std::max(wanted.x, minimum.x), area.width);
    const int height = std::min(std::max(wanted.y, minimum.y), area.height);
    SetSize(width, height);
    if (centre)
        CentreOnParent(wxBOTH);
    const wxPoint at = GetPosition();
    // Centring on a parent near an edge can push the dialog off the display, so it is moved back:
    // 800 wide at x 300 in an area from 0 to 1000 moves to 200.
    Move(std::max(area.x, std::min(at.x, area.x + area.width - width)),
         std::max(area.y, std::min(at.y, area.y + area.height - height)));
    Layout();
    m_viewport->FitInside();
    RelayoutCurrentPage();
}

void COptionsDlg::OnOkClick(wxCommandEvent& event)
{
    // Skip hands the click on to wxDialog, which closes the dialog. Without it the dialog stays
    // open on the page that refused.
    if (ApplyPages())
        event.Skip();
}

bool COptionsDlg::ApplyPages()
{
    // The two steps that can refuse come first, so that a refusal leaves the remaining pages
    // unsaved.
    if (!m_interface->Validate())
        return false;
    if (!m_hotKeys->Save(false))
        return false;
    wxConfigBase& config = *wxConfigBase::Get();
    // Taken after the hot keys are saved, so what they store does not count in the restart
    // comparison, and before the other pages write.
    const Options::RestartSnapshot before = Options::ReadRestartSnapshot(config);
    m_general->Save();
    SaveMarkdownPreview();
    RemoveMarkdownPreview();
    m_interface->Save();
    // Must stay ahead of the Synchronize page, which asks the host for the database path while
    // saving and compares it with the one it loaded.
    m_database->Save();
    m_backup->Save();
    m_sync->Save();
    m_applicationFilter->Save();
    m_advanced->Save();
    // From here on the destructor keeps the interface preview instead of reverting it.
    m_applied = true;
    // A restart is needed if the Interface page says so or if the settings read before and after
    // the saves differ in a way that calls for one.
    m_restartNeeded =
        m_interface->m_restartNeeded || Options::NeedsRestart(before, Options::ReadRestartSnapshot(config));
    return true;
}

void COptionsDlg::OnCancelClick(wxCommandEvent& event)
{
    // Nothing is undone here; the previews end in the destructor, which also covers closing the
    // window by other means.
    event.Skip();
}

void COptionsDlg::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    const ThemeColours& colours = GetThemeColours();
    // These colours were set explicitly at creation, so they do not follow a theme change by
    // themselves.
    m_header->SetBackgroundColour(colours.WindowBackground);
    m_title->SetBackgroundColour(colours.WindowBackground);
    m_title->SetForegroundColour(colours.Text);
    m_header->Refresh(true);
    if (m_interface)
        m_interface->ApplyPreview();
    event.Skip();
}

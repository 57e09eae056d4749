// Theme, interface font, note and tree fonts and colours, icons and the side
// of the notes tree, applied to the whole main window without recreating it;
// and the key handlers bound on the note pane's controls (BindEditorEvents).
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameOptionState.h"
#include "ui/mainframe/MainFrameSearchState.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/ThemedMenus.h"
#include "ui/appearance/ToolbarIcons.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/controls/FluentSearchBox.h"
#include "ui/controls/FluentToolTip.h"
#include "ui/controls/NoteToolbarArt.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dcclient.h>
#include <wx/stc/stc.h>
#include <wx/wupdlock.h>

namespace
{
// An existing child does not reliably take over a font set on its parent, so the walk goes down
// through the children itself. The cached best size is dropped once the children have the font, so
// the next layout measures with the new text size.
void SetFontRecursively(wxWindow* window, const wxFont& font)
{
    window->SetFont(font);
    for (wxWindow* child : window->GetChildren())
        SetFontRecursively(child, font);
    window->InvalidateBestSize();
}
} // namespace

const wxFont& MainFrame::GetNoteFont() const
{
    return m_options->noteFont;
}

const wxFont& MainFrame::GetTreeFont() const
{
    return m_options->treeFont;
}

int MainFrame::GetToolbarSetting() const
{
    return m_options->toolbarSetting;
}

// A complete theme pass under one freeze. Dock colours go in first, then ApplyFontsAndColours
// works out the stored options again, because theme colours can feed the note and the tree, and
// RefreshIcons ends with the dock manager's layout. Freezes nest, so the locks taken further down
// do no harm.
void MainFrame::ApplyThemeIcons()
{
    wxWindowUpdateLocker freeze(this);
    const ThemeColours& colours = GetThemeColours();
    ApplyWindowTheme(this);
    wxAuiDockArt* art = m_paneManager.GetArtProvider();
    art->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, colours.WindowBackground);
    art->SetColour(wxAUI_DOCKART_SASH_COLOUR, colours.WindowBackground);
    art->SetColour(wxAUI_DOCKART_BORDER_COLOUR, colours.Border);
    art->SetColour(wxAUI_DOCKART_GRIPPER_COLOUR, colours.Border);
    // Both gradient ends get the same colour, so captions are painted flat whatever gradient style
    // the art provider uses.
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_COLOUR, colours.SurfaceBackground);
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_GRADIENT_COLOUR, colours.SurfaceBackground);
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_COLOUR, colours.WindowBackground);
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_GRADIENT_COLOUR, colours.WindowBackground);
    art->SetColour(wxAUI_DOCKART_ACTIVE_CAPTION_TEXT_COLOUR, colours.Text);
    art->SetColour(wxAUI_DOCKART_INACTIVE_CAPTION_TEXT_COLOUR, colours.SecondaryText);
    if (m_noteToolbar)
        m_noteToolbar->SetBackgroundColour(colours.WindowBackground);
    if (m_search->panel)
    {
        m_search->panel->SetBackgroundColour(colours.WindowBackground);
        m_search->panel->SetForegroundColour(colours.Text);
    }
    ApplyFontsAndColours();
    RefreshIcons();
    Refresh(true);
}

void MainFrame::UpdateSearchButtonIcons()
{
    for (const auto& [id, icon] : {std::pair<int, const char*>(ID_SEARCH_NEXT, "next"),
                                   std::pair<int, const char*>(ID_SEARCH_PREVIOUS, "prev")})
    {
        // Without a panel the cast receives null and gives null, and a window with this id that is
        // not a wxButton also ends as null, so the loop just moves on.
        auto* button = dynamic_cast<wxButton*>(m_search->panel ? m_search->panel->FindWindow(id) : nullptr);
        if (!button)
            continue;
        button->SetBitmap(ToolbarIcons::MenuBitmap(icon, m_options->toolbarSetting));
        button->SetBitmapPosition(wxLEFT);
    }
}

// The order matters: new bitmaps can change button sizes, so the panel is laid out after they are
// set, and the dock manager places the panes last.
void MainFrame::RefreshIcons()
{
    wxWindowUpdateLocker freeze(this);
    SetMenuIcons();
    CreateNoteToolbar();
    UpdateSearchButtonIcons();
    if (m_search->panel)
        m_search->panel->Layout();
    m_paneManager.Update();
    // Runs the update handlers for the frame and its children now, so enabled and checked states
    // do not wait for the next idle moment.
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

// Fills m_options from the configuration and the theme, then hands over to ApplyTreeColours, which
// goes on to ApplyFonts. Note values must be settled before tree values, since the tree may copy
// them.
void MainFrame::ApplyFontsAndColours()
{
    wxConfigBase* config = wxConfigBase::Get();
    const ThemeColours& colours = GetThemeColours();
    m_options->noteFont = ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont());
    if (UseThemeNoteColours())
    {
        m_options->noteBackgroundColour = colours.ControlBackground;
        m_options->noteTextColour = colours.Text;
    }
    else
    {
        m_options->noteBackgroundColour = ReadColourOption("/Options/BackgroundColour", *wxWHITE);
        m_options->noteTextColour = ReadColourOption("/Options/ForegroundColour", *wxBLACK);
    }
    // With this option on, the tree's own settings are not looked at. If the note uses theme
    // colours, for example, the tree gets ControlBackground and Text too, even when separate tree
    // colours are stored.
    if (config->ReadBool("/Options/UseNoteFontColorForTree", false))
    {
        m_options->treeFont = m_options->noteFont;
        m_options->treeBackgroundColour = m_options->noteBackgroundColour;
        m_options->treeTextColour = m_options->noteTextColour;
    }
    else
    {
        m_options->treeFont = ReadFontFromConfig("/Options/TreeFont2", GetDefaultTreeFont());
        if (UseThemeTreeColours())
        {
            m_options->treeBackgroundColour = colours.ControlBackground;
            m_options->treeTextColour = colours.Text;
        }
        else
        {
            m_options->treeBackgroundColour = ReadColourOption("/Options/TreeBackgroundColour", *wxWHITE);
            m_options->treeTextColour = ReadColourOption("/Options/TreeForegroundColour", *wxBLACK);
        }
    }
    ApplyTreeColours();
}

// Works from the values already in m_options and reads no configuration itself. Fonts are applied
// even when there is no tree yet, because the other controls still need them.
void MainFrame::ApplyTreeColours()
{
    if (m_notesTree)
    {
        m_notesTree->SetBackgroundColour(m_options->treeBackgroundColour);
        m_notesTree->SetForegroundColour(m_options->treeTextColour);
        m_notesTree->Refresh();
    }
    ApplyFonts();
}

// Pushes the fonts held in m_options and the interface font into the live controls. New fonts
// change line heights and layout, so scroll positions are taken before anything changes and put
// back after the last layout.
void MainFrame::ApplyFonts()
{
    HideFluentToolTip();
    // Optional, so that a hidden window is not frozen. Declared at function level, it holds the
    // freeze until the scroll positions are restored, which keeps the jump off the screen.
    std::optional<wxWindowUpdateLocker> lock;
    if (IsShown())
        lock.emplace(this);
    std::optional<NotePane::ScrollPosition> editorScroll;
    if (m_notePane)
        editorScroll = m_notePane->GetScrollPosition();
    // The vertical position is remembered as an item, not as an offset: rows get a new height with
    // the new font, so an old offset would show a different place.
    wxTreeItemId firstVisible;
    int treeScroll = 0;
    if (m_notesTree)
    {
        firstVisible = m_notesTree->GetFirstVisibleItem();
        treeScroll = m_notesTree->GetScrollPos(wxHORIZONTAL);
    }

    RefreshMenuBarThemes();
    const wxFont font = GetInterfaceFont();
    SetFont(font);
    if (m_notesTree)
        m_notesTree->SetFont(
            ScaleInterfaceFont(m_options->treeFont.IsOk() ? m_options->treeFont : GetDefaultTreeFont()));
    // An invalid stored font or colour is replaced here by the default or the theme's, without
    // changing m_options.
    if (m_notePane)
        m_notePane->SetFontAndColours(
            ScaleInterfaceFont(m_options->noteFont.IsOk() ? m_options->noteFont : GetDefaultNoteFont()),
            m_options->noteBackgroundColour.IsOk() ? m_options->noteBackgroundColour
                                                   : GetThemeColours().ControlBackground,
            m_options->noteTextColour.IsOk() ? m_options->noteTextColour : GetThemeColours().Text);

    wxAuiDockArt* art = m_paneManager.GetArtProvider();
    art->SetFont(wxAUI_DOCKART_CAPTION_FONT, font);
    {
        // The caption height follows the measured font, with a floor of 18. At 100% scaling a
        // character height of 16 gives 16 + 6 = 22, while a height of 10 gives 16 and is raised to
        // 18.
        wxClientDC dc(this);
        dc.SetFont(font);
        art->SetMetric(wxAUI_DOCKART_CAPTION_SIZE,
                       std::max(dc.GetCharHeight() + FromDIP(6), static_cast<int>(FromDIP(18))));
    }

    if (m_search->panel)
    {
        const ThemeColours& colours = GetThemeColours();
        SetFontRecursively(m_search->panel, font);
        for (wxWindow* child : m_search->panel->GetChildren())
        {
            if (auto* check = dynamic_cast<wxCheckBox*>(child))
                check->SetForegroundColour(colours.Text);
            // Clears a minimum size set earlier, so the layout below uses the button's best size
            // for the new font and does not cut off its label.
            if (auto* button = dynamic_cast<wxButton*>(child))
                button->SetMinSize(wxDefaultSize);
            if (auto* box = dynamic_cast<FluentTextCtrl*>(child))
                box->ApplyStyle(font, colours.ControlBackground, colours.Text);
        }
        m_search->panel->Layout();
    }
    if (m_noteToolbar)
    {
        m_noteToolbar->SetFont(font);
        m_noteToolbar->Refresh();
    }
    // Must come before the scroll positions are restored, since resizing the panes can move them
    // again.
    m_paneManager.Update();

    if (m_notePane && editorScroll)
        m_notePane->SetScrollPosition(*editorScroll);
    if (m_notesTree)
    {
        if (firstVisible.IsOk() && firstVisible != m_notesTree->GetFirstVisibleItem())
            m_notesTree->ScrollTo(firstVisible);
        // Follows ScrollTo, which may itself shift the view sideways. The current vertical start
        // is read back so that this call changes only the horizontal position; a saved value above
        // 65535 is not restored.
        if (treeScroll != m_notesTree->GetScrollPos(wxHORIZONTAL) && treeScroll <= 0xFFFF)
        {
            int x = 0, y = 0;
            m_notesTree->GetViewStart(&x, &y);
            m_notesTree->Scroll(treeScroll, y);
        }
    }
    Refresh();
}

void MainFrame::ApplyNotesTreeSide()
{
    DockNotesTree(wxConfigBase::Get()->ReadBool("/Options/NotesTreeOnRight", false));
}

void MainFrame::DockNotesTree(bool onRight)
{
    // An unknown pane name yields a reference to an invalid pane, not null, hence the IsOk test.
    // For a valid pane the reference is the manager's own entry, so changes count at the next
    // Update.
    wxAuiPaneInfo& pane = m_paneManager.GetPane("NotesTree");
    if (!pane.IsOk() || !pane.window)
        return;
    const int wanted = onRight ? wxAUI_DOCK_RIGHT : wxAUI_DOCK_LEFT;
    if (pane.dock_direction == wanted)
        return;
    if (pane.dock_direction == wxAUI_DOCK_CENTER)
    {
        pane.dock_layer = 0;
        pane.dock_row = 0;
        pane.dock_pos = 0;
    }
    else
    {
        pane.Direction(wanted);
    }
    // The width on screen, including one the user has dragged, becomes the best width, and the
    // stored best height stays. A window 240 wide with a border of 1 gives 242.
    const int border = m_paneManager.GetArtProvider()->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE);
    pane.BestSize(pane.window->GetSize().GetWidth() + 2 * border, pane.best_size.GetHeight());
    m_paneManager.Update();
}

void MainFrame::BindEditorEvents(wxWindow* window)
{
    if (!window)
        return;
    // The editor is rebound on each call, which puts these handlers back ahead of later ones, as
    // wxWidgets tries the latest binding first. Another window is skipped only if it was the last
    // one handed in: after display A, then the editor, A is bound afresh, still with one handler
    // per event.
    const bool editor = m_notePane && window == m_notePane->GetEditor();
    if (!editor && window == m_lastBoundDisplay)
        return;
    m_lastBoundDisplay = window;
    // A window is bound once however often it is handed in.
    while (window->Unbind(wxEVT_KEY_DOWN, &MainFrame::OnKeyDown, this))
        ;
    while (window->Unbind(wxEVT_KEY_UP, &MainFrame::OnKeyUp, this))
        ;
    window->Bind(wxEVT_KEY_DOWN, &MainFrame::OnKeyDown, this);
    window->Bind(wxEVT_KEY_UP, &MainFrame::OnKeyUp, this);
    // Generic because key, mouse and focus event tags have different types, while OnEditorActivity
    // accepts the common base wxEvent.
    const auto bindOnce = [this, window](const auto& type)
    {
        while (window->Unbind(type, &MainFrame::OnEditorActivity, this))
            ;
        window->Bind(type, &MainFrame::OnEditorActivity, this);
    };
    bindOnce(wxEVT_CHAR);
    bindOnce(wxEVT_LEFT_DOWN);
    bindOnce(wxEVT_RIGHT_DOWN);
    bindOnce(wxEVT_SET_FOCUS);
}

// Runs before the control handles the key, click or focus change, so a pending note load is
// flushed before the input lands. Without Skip the control would not receive the event and typing
// would have no effect.
void MainFrame::OnEditorActivity(wxEvent& event)
{
    FlushPendingNoteLoad();
    event.Skip();
}

// The keys that no menu names, as the window's controls pass them up
// (OnKeyDown, OnKeyUp): the note pane's clipboard keys, list continuation,
// Tab between tree and editor, Alt+arrows for the tree from the editor,
// Ctrl+Delete in the tree, Esc, F11, the reset keys Ctrl+Alt+Shift+F5/F6 and
// the completion of a delayed note load. The menu accelerators are run by the
// key hook in MainFrameCommands.cpp.
#include "ui/mainframe/MainFrame.h"
#include "ui/mainframe/MainFrameNoteSelection.h"
#include "ui/mainframe/MainFrameOptionState.h"

#include "app/AppContext.h"
#include "app/LocalizationHelper.h"
#include "ui/appearance/ThemeColours.h"

#include <wx/config.h>
#include <wx/intl.h>
#include <wx/stc/stc.h>

namespace
{
// Sorts key events by their source: the note, the tree or another control. OnKeyDown is a chain of
// tests whose order sets the priority; a branch consumes the key by returning or lets the control
// have it through Skip. Keys from the note that pass the special cases complete a delayed note
// load, and OnKeyUp does so when a navigation key is released. The helper here compares modifiers
// exactly, so Ctrl+Shift+C does not count as Ctrl+C.
bool Is(const wxKeyEvent& event, int modifiers, std::initializer_list<int> keys)
{
    if (event.GetModifiers() != modifiers)
        return false;
    for (const int key : keys)
        if (event.GetKeyCode() == key)
            return true;
    return false;
}

void RequestRestart()
{
    // Without a restart callback in the application context, nothing happens.
    if (const auto& request = GetAppContext().requestRestart)
        request(false);
}
} // namespace

// Writes nothing while a note load is still pending, so callers flush the load first.
void MainFrame::InsertTabIfAllowed()
{
    if (!m_notePane || IsNoteLoadPending())
        return;
    if (m_selection->currentNoteId > 0 && m_notePane->CanEdit())
        m_notePane->WriteText("\t");
}

void MainFrame::OnKeyDown(wxKeyEvent& event)
{
    const wxObject* source = event.GetEventObject();
    const bool fromNote = IsFromNoteControl(source);
    const bool fromTree = IsFromNotesTree(source);
    const bool preview = m_notePane && m_notePane->IsPreviewMode();
    const int key = event.GetKeyCode();

    if (fromNote)
    {
        // Outside the preview, Ctrl+A is passed on and the editor selects by itself.
        if (preview && Is(event, wxMOD_CONTROL, {'A'}))
        {
            m_notePane->SelectAll();
            return;
        }
        if (Is(event, wxMOD_CONTROL, {'C', WXK_INSERT}))
        {
            m_notePane->Copy();
            return;
        }
        // In the preview this test fails, and the key falls through to the Skip further down.
        if (!preview && (Is(event, wxMOD_CONTROL, {'X'}) || Is(event, wxMOD_SHIFT, {WXK_DELETE})))
        {
            m_notePane->Cut();
            return;
        }
        // The key is consumed even when the note cannot be edited, so the control does not paste
        // on its own.
        if (Is(event, wxMOD_CONTROL, {'V'}) || Is(event, wxMOD_SHIFT, {WXK_INSERT}) ||
            (!m_notePane->IsMarkdown() && Is(event, wxMOD_SHIFT, {WXK_NUMPAD_INSERT})))
        {
            if (CanEditCurrentNote())
                m_notePane->Paste();
            return;
        }
        if (Is(event, wxMOD_CONTROL, {'I'}))
        {
            FlushPendingNoteLoad();
            InsertTabIfAllowed();
            return;
        }
        // When there is no list to continue, Enter goes on down and reaches the control as usual.
        if (Is(event, wxMOD_NONE, {WXK_RETURN, WXK_NUMPAD_ENTER}) && m_notePane->ContinueMarkdownList())
            return;
    }

    // Both reset keys need the option to be set and no modal dialog to be open, since they end in
    // a restart.
    if (event.GetModifiers() == (wxMOD_CONTROL | wxMOD_ALT | wxMOD_SHIFT) &&
        (key == WXK_F5 || key == WXK_F6) && !IsModalDialogOpen() && !IsBeingDeleted() &&
        wxConfigBase::Get()->ReadBool("/Options/GodMode", false))
    {
        wxConfigBase* config = wxConfigBase::Get();
        if (key == WXK_F5)
        {
            // Only the part before the underscore counts: "en_US" gives "en" and switches to
            // Russian, while any other language switches to English.
            const wxString code = wxLocale::GetLanguageCanonicalName(CLocalizationHelper::GetSavedLanguage());
            CLocalizationHelper::SaveLanguage(code.BeforeFirst('_') == "en" ? wxLANGUAGE_RUSSIAN
                                                                            : wxLANGUAGE_ENGLISH);
        }
        else
        {
            // Removes the custom theme, stores 1 when the appearance is dark and 2 when it is not,
            // and puts the font scale back to 1.0.
            config->DeleteEntry("/Options/CustomTheme");
            config->Write("/Options/Theme", IsThemeAppearanceDark() ? 1L : 2L);
            config->Write("/Options/InterfaceFontScale", 1.0);
        }
        RequestRestart();
        return;
    }

    if (!fromTree && m_notesTree &&
        Is(event, wxMOD_ALT, {WXK_LEFT, WXK_UP, WXK_RIGHT, WXK_DOWN, WXK_PAGEUP, WXK_PAGEDOWN}))
    {
        // The tree moves its selection as for the plain key.
        wxKeyEvent plain(wxEVT_CHAR);
        // A new event carries no modifiers, so Alt+Down in the editor reaches the tree as plain
        // Down and the focus stays where it was.
        plain.m_keyCode = key;
        plain.SetEventObject(m_notesTree);
        m_notesTree->GetEventHandler()->ProcessEvent(plain);
        return;
    }

    const bool tab = key == WXK_TAB || key == WXK_NUMPAD_TAB;
    // With this option plain Tab may type into the note, so Shift+Tab is what switches between
    // tree and editor in both directions.
    if (tab && event.GetModifiers() == wxMOD_SHIFT && m_options->allowTabInTextEditor &&
        (fromNote || fromTree))
    {
        if (fromNote)
            m_notesTree->SetFocus();
        else
            FocusNoteEditor();
        return;
    }

    if (fromTree && Is(event, wxMOD_CONTROL, {WXK_DELETE, WXK_NUMPAD_DELETE}))
    {
        wxCommandEvent command(wxEVT_MENU, ID_DELETE_NOTE);
        OnDeleteNoteClick(command);
        return;
    }

    if (fromNote)
    {
        // A modifier pressed alone does not force the delayed load. Alt can thus begin an
        // Alt+arrow move through the tree; OnKeyUp completes the load once Alt is released.
        if (key == WXK_SHIFT || key == WXK_ALT || key == WXK_CONTROL)
        {
            event.Skip();
            return;
        }
        FlushPendingNoteLoad();
    }

    // Esc is consumed either way; IsMenuKey only decides whether the window is minimized.
    if (Is(event, wxMOD_NONE, {WXK_ESCAPE}))
    {
        if (!IsMenuKey(event))
            MinimizeToTray();
        return;
    }
    if (Is(event, wxMOD_NONE, {WXK_F11}))
    {
        ShowFullScreen(!IsFullScreen());
        return;
    }
    // Shift is masked out, so Tab and Shift+Tab go on while Tab with Ctrl or Alt is passed to the
    // control.
    if (!tab || (event.GetModifiers() & ~wxMOD_SHIFT) != 0)
    {
        event.Skip();
        return;
    }

    // Shift+Tab from the note or the tree was dealt with above. A preview takes no text, so Tab
    // leaves it; a Markdown editor gets the key itself.
    if (m_options->allowTabInTextEditor)
    {
        if (fromTree)
            FocusNoteEditor();
        else if (fromNote && preview)
            m_notesTree->SetFocus();
        else if (fromNote && !m_notePane->IsMarkdown())
        {
            FlushPendingNoteLoad();
            InsertTabIfAllowed();
        }
        else
            event.Skip();
        return;
    }
    if (fromNote && m_notesTree)
        m_notesTree->SetFocus();
    else if (fromTree)
        FocusNoteEditor();
    else
        event.Skip();
}

// While a navigation key is held down, its repeats need not load each note passed; the release
// completes the load for the one reached.
void MainFrame::OnKeyUp(wxKeyEvent& event)
{
    switch (event.GetKeyCode())
    {
    case WXK_ALT:
    case WXK_END:
    case WXK_HOME:
    case WXK_LEFT:
    case WXK_UP:
    case WXK_RIGHT:
    case WXK_DOWN:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_PAGEUP:
    case WXK_NUMPAD_PAGEDOWN:
    case WXK_NUMPAD_END:
        FlushPendingNoteLoad();
        break;
    default:
        break;
    }
    event.Skip();
}

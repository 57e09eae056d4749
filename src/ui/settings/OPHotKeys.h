// The "Hotkey" settings page: one button that shows the global hot key and
// opens the entry dialog that records a combination or a modifier tap.
#pragma once

#include "hotkey/HotKey.h"

#include <functional>
#include <wx/panel.h>

class HotKeyPageHost;
class CMyHotKeyControlWrapper;
class wxButton;
class wxDialog;

class COPHotKeys : public wxPanel
{
public:
    COPHotKeys(HotKeyPageHost& host, wxWindow* parent, wxWindowID id = 10005,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 300),
               long style = wxTAB_TRAVERSAL);

    // Registers and stores the shown hot key; false (nothing stored, the
    // message logged) when the system refuses it. Without force an unchanged
    // hot key is left alone.
    bool Save(bool force);

    const HotKey& GetEditedHotKey() const { return m_edited; }
    void SetEditedHotKey(const HotKey& hotKey);
    wxButton* GetButton() const { return m_button; }

    // The page's notes in a Wayland session: no service for a global hot
    // key, and no tap gestures.
    static wxString DesktopShortcutNote();
    static wxString TapGestureNote();

    // Tests answer the entry dialog instead of its modal loop.
    using EntryDialogHook = std::function<int(wxDialog& dialog, CMyHotKeyControlWrapper& field)>;
    static void SetEntryDialogHook(EntryDialogHook hook);
    void ShowHotkeyEntryDialog();

private:
    void CreateControls();
    void UpdateHotkeyLabel();

    HotKeyPageHost& m_host;
    wxButton* m_button = nullptr;
    HotKey m_saved;
    HotKey m_edited;
};

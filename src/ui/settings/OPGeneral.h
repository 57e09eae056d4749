// The "General" settings page: tray icon, start-up, close box, start at
// login, automatic update checks and the interface language.
#pragma once

#include "settings/OptionsGeneral.h"

#include <wx/dynarray.h>
#include <wx/panel.h>

class FluentComboBox;
class FluentToggle;
class OptionsHost;

class COPGeneral : public wxPanel
{
public:
    COPGeneral(OptionsHost& host, wxWindow* parent, wxWindowID id = 10002,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 300),
               long style = wxTAB_TRAVERSAL);

    void Load();
    void Save();

    // The autostart entry of this program: the program path as it is (case
    // kept) and --portable in portable mode, quoted for Exec=.
    static Options::AutoRunEntry GetRunOnStartupEntry();
    static bool IsRunOnStartupEnabled();
    // Applies the tray icon, the close box and start at login at once (the
    // tray key and the autostart entry are written when they differ).
    static void ApplyTrayAndStartupOptions(OptionsHost& host, bool runOnStartup, bool showTrayIcon,
                                           bool minimizeOnClose);

    FluentToggle* GetToggle(int index) const { return m_toggles[index]; }
    FluentComboBox* GetLanguageChoice() const { return m_language; }

private:
    void CreateControls();

    OptionsHost& m_host;
    wxArrayString m_languageNames;
    wxArrayInt m_languageIds;
    int m_savedLanguage = -1;
    FluentToggle* m_toggles[5] = {};
    FluentComboBox* m_language = nullptr;
};

// The four-step wizard that sets a new user up: language, theme and start-up
// options; the global hot key; the notes tree and internet images; autosave
// and automatic backups. Next applies steps 1 and 2, Done applies 3 and 4; a
// new theme or language ends it with a restart request.
#pragma once

#include "ui/wizards/QuickStartHost.h"

#include <functional>
#include <memory>
#include <wx/dialog.h>
#include <wx/dynarray.h>

#include "settings/OptionsBackup.h"
#include "ui/wizards/WizardSettings.h"

class COPHotKeys;
class FluentComboBox;
class FluentSettingsCard;
class FluentTextCtrl;
class FluentToggle;
class wxButton;
class wxTextCtrl;
class wxPanel;
class wxScrolledWindow;
class wxStaticText;

class QuickStartWizard : public wxDialog
{
public:
    // What is in effect in this process and how a restart is asked for.
    struct Environment
    {
        int appearance = 0; // 0 system, 1 light, 2 dark, as requested at start-up
        int language = 0;   // framework language id in effect
        std::function<bool(bool resumeQuickStart)> requestRestart;
        // From the running application.
        static Environment Current();
    };

    // The host's window is the parent.
    explicit QuickStartWizard(QuickStartHost* host, const Environment& environment = Environment::Current());
    ~QuickStartWizard() override;

    // Runs the wizard; after Done applies the notes-tree and image choices;
    // true when it ended for a restart.
    bool ShowAndApply();
    // Stores the chosen theme and language and asks for the restart; false
    // after restoring the previous values when the restart was refused.
    bool ApplyThemeAndLanguage();
    void OnNextClick(wxCommandEvent& event);
    void OnBackClick(wxCommandEvent& event);
    void ShowStep(int step);
    int GetStep() const { return m_step; }
    int GetSelectedLanguage() const;
    void SaveThemeAndLanguage();
    void ApplyStartupOptions();
    void OnTreeSideChanged(wxCommandEvent& event);

    wxStaticText* GetStepLabel() const { return m_stepLabel; }
    wxButton* GetBackButton() const { return m_back; }
    wxButton* GetNextButton() const { return m_next; }
    COPHotKeys* GetHotKeyPage() const { return m_hotKeyPage; }
    wxTextCtrl* GetSaveIntervalEditor() const;
    wxTextCtrl* GetBackupPeriodEditor() const;
    wxWindow* GetTrayLabel() const;

private:
    FluentSettingsCard* AddStepCard(wxPanel* page);
    wxPanel* AddPage(const wxString& heading);
    void BuildWelcomeStep();
    void BuildHotKeyStep();
    void BuildTreeStep();
    void BuildSavingStep();
    void End(int code);
    void Warn(const wxString& text, wxTextCtrl* focus);
    bool IsTreeRightChosen() const;

    QuickStartHost* m_host = nullptr;
    Environment m_environment;
    bool m_treeOnRightAtStart = false;
    wxArrayInt m_languageIds;
    wxScrolledWindow* m_content = nullptr;
    wxStaticText* m_stepLabel = nullptr;
    wxWindow* m_trayLabel = nullptr;
    wxWindow* m_treeRightLabel = nullptr;
    wxWindow* m_treeLeftLabel = nullptr;
    wxButton* m_back = nullptr;
    wxButton* m_next = nullptr;
    FluentComboBox* m_language = nullptr;
    FluentComboBox* m_theme = nullptr;
    FluentToggle* m_runOnStartup = nullptr;
    FluentToggle* m_showTray = nullptr;
    FluentToggle* m_minimizeOnClose = nullptr;
    FluentToggle* m_minimizeOnClose2 = nullptr;
    FluentComboBox* m_treeSide = nullptr;
    FluentComboBox* m_rowStyle = nullptr;
    FluentComboBox* m_images = nullptr;
    std::unique_ptr<WizardSettings::HotKeyHost> m_hotKeyHost;
    COPHotKeys* m_hotKeyPage = nullptr;
    FluentTextCtrl* m_saveInterval = nullptr;
    FluentToggle* m_backupEnabled = nullptr;
    FluentTextCtrl* m_backupPeriod = nullptr;
    FluentTextCtrl* m_backupFolder = nullptr;
    Options::BackupSettings m_backupLoaded;
    wxPanel* m_pages[4] = {};
    int m_step = 0;
};

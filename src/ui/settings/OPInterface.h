// The "Interface" settings page: theme, interface scale, toolbar, notes tree
// side, row style and icons, note and tree fonts and colours. Every change but
// the theme is previewed on the main window at once.
#pragma once

#include "settings/OptionsInterface.h"
#include "ui/appearance/UserThemes.h"

#include <vector>
#include <wx/panel.h>

class FluentComboBox;
class FluentSettingsCard;
class FluentToggle;
class OptionsHost;
class wxColourPickerCtrl;
class wxFontPickerCtrl;

class wxSizer;

namespace SettingsUi
{
// A vertical box sizer that becomes the window's sizer.
wxSizer* CreatePageSizer(wxWindow* window);
} // namespace SettingsUi

// The "Selected row style" row: entries for /Options/TreeSelectionStyle 0 and 1.
FluentComboBox* CreateTreeSelectionStyleChoice(FluentSettingsCard* card, wxWindow* page);

// The page works on copies: the m_loaded members hold what was last read or saved, the controls
// what the user sees. Only Save writes the configuration.
class COPInterface : public wxPanel
{
public:
    COPInterface(OptionsHost& host, wxWindow* parent, wxWindowID id = 10002,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(450, 300),
                 long style = wxTAB_TRAVERSAL);

    // Discards unsaved choices in the controls and takes new baselines. It needs the controls, so
    // CreateControls calls it after building them.
    void Load();
    // Stores the page and sets m_restartNeeded, so that flag is to be read afterwards.
    void Save();
    // Does nothing until the controls have been filled once and the host is ready.
    void ApplyPreview();
    void RevertPreview();

    // The scale is a factor, not a percentage: 1.0 stands for 100%.
    double GetSelectedInterfaceScale() const;
    void SelectInterfaceScale(double scale);
    wxString GetSelectedCustomThemeId() const;
    // The appearance counts only when customThemeId is empty.
    void FillThemeChoice(int appearance, const wxString& customThemeId);
    void UpdateRowStates();

    // Recomputed by Save when a theme is selected.
    bool m_restartNeeded = false;

    FluentComboBox* GetThemeChoice() const { return m_theme; }
    FluentComboBox* GetScaleChoice() const { return m_scale; }
    FluentComboBox* GetToolbarChoice() const { return m_toolbar; }
    FluentComboBox* GetRowHeightChoice() const { return m_rowHeight; }
    FluentComboBox* GetSelectionStyleChoice() const { return m_selectionStyle; }
    FluentToggle* GetTreeOnRightToggle() const { return m_treeOnRight; }
    FluentToggle* GetShowIconsToggle() const { return m_showIcons; }
    FluentToggle* GetUseThemeNoteColoursToggle() const { return m_useThemeNote; }
    FluentToggle* GetUseNoteSettingsToggle() const { return m_useNoteForTree; }
    FluentToggle* GetUseThemeTreeColoursToggle() const { return m_useThemeTree; }
    wxFontPickerCtrl* GetNoteFontPicker() const { return m_noteFont; }
    wxFontPickerCtrl* GetTreeFontPicker() const { return m_treeFont; }
    // 0 note text, 1 note background, 2 tree text, 3 tree background.
    wxColourPickerCtrl* GetColourPicker(int index) const { return m_colours[index]; }

private:
    void CreateControls();
    wxFontPickerCtrl* AddFontRow(FluentSettingsCard* card, const wxString& name, const wxFont& defaultFont);
    wxColourPickerCtrl* AddColourRow(FluentSettingsCard* card, const wxString& label, const wxString& name);
    void OnManageThemes();
    void OnChanged(wxEvent& event);
    // Returns the stored toolbar value, not the list position, or -1 without a selection.
    int SelectedToolbar() const;

    OptionsHost& m_host;
    // The working copy behind the theme list; position 3 of the list is its first element.
    std::vector<UserTheme> m_themes;
    // Set once the theme manager has been accepted. Until then Save leaves the stored themes
    // alone.
    bool m_themesEdited = false;
    Options::InterfaceSettings m_loaded;
    // Baselines for fonts and colours: Save writes only those that differ and then updates them
    // here.
    wxFont m_loadedNoteFont;
    wxFont m_loadedTreeFont;
    wxColour m_loadedColours[4];
    // Holds a stored toolbar value, not a list position.
    int m_loadedToolbar = 0;
    bool m_previewsEnabled = false;

    FluentComboBox* m_theme = nullptr;
    FluentComboBox* m_scale = nullptr;
    FluentComboBox* m_toolbar = nullptr;
    FluentComboBox* m_rowHeight = nullptr;
    FluentComboBox* m_selectionStyle = nullptr;
    FluentToggle* m_treeOnRight = nullptr;
    FluentToggle* m_showIcons = nullptr;
    FluentToggle* m_useThemeNote = nullptr;
    FluentToggle* m_useNoteForTree = nullptr;
    FluentToggle* m_useThemeTree = nullptr;
    wxFontPickerCtrl* m_noteFont = nullptr;
    wxFontPickerCtrl* m_treeFont = nullptr;
    wxColourPickerCtrl* m_colours[4] = {};
    // The row panels are kept apart from the pickers so that UpdateRowStates can disable a whole
    // row with its label.
    wxWindow* m_treeFontRow = nullptr;
    wxWindow* m_colourRows[4] = {};
};

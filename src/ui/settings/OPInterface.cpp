/*
 * Builds the rows for the look of the program and moves their values between the controls, the
 * configuration and the main window. Load fills the controls, partly from the live state of the
 * host when it is ready, and keeps what it read as a baseline. A change event leads through
 * OnChanged to ApplyPreview, which sends the combined state to the host without writing it. Save
 * compares the controls with the baselines, stores the result and has the host apply it, while
 * RevertPreview returns the host to the stored settings. List positions are converted to values by
 * arithmetic or a table, so entries and conversions must stay in step.
 */
#include "ui/settings/OPInterface.h"

#include "appearance/InterfaceScale.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/appearance/WindowHelpers.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentToggle.h"
#include "ui/controls/SettingsUi.h"
#include "ui/dialogs/ThemeManagerDialog.h"
#include "ui/settings/OptionsDlg.h"
#include "ui/settings/OptionsHost.h"
#include "ui/settings/OptionsPageSupport.h"

#include <cmath>
#include <wx/clrpicker.h>
#include <wx/config.h>
#include <wx/fontpicker.h>
#include <wx/sizer.h>

namespace
{
// Maps a position in the toolbar list to the stored setting: no toolbar is 0, the three Fluent
// sizes are 5, 6 and 7, the two classic sizes 1 and 2. Load searches it the other way round, so a
// stored 6 selects position 2, "Fluent icons (24)". The order must match the entries added in
// CreateControls.
const int kToolbarTable[] = {0, 5, 6, 7, 1, 2};

// Two unset colours count as equal, a set and an unset one as different. The components are read
// only when both colours are valid.
bool SameColour(const wxColour& a, const wxColour& b)
{
    if (a.IsOk() != b.IsOk())
        return false;
    return !a.IsOk() ||
           (a.Red() == b.Red() && a.Green() == b.Green() && a.Blue() == b.Blue() && a.Alpha() == b.Alpha());
}
} // namespace

wxSizer* SettingsUi::CreatePageSizer(wxWindow* window)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    window->SetSizer(sizer);
    return sizer;
}

// The position in this list is stored unchanged, so new entries may only go at the end.
FluentComboBox* CreateTreeSelectionStyleChoice(FluentSettingsCard* card, wxWindow* page)
{
    wxArrayString entries;
    entries.Add(_("Soft fill and accent bar"));
    entries.Add(_("Outline and fill"));
    return SettingsUi::AddChoice(card, page, _("Selected row style"), entries, "TreeSelectionStyle");
}

COPInterface::COPInterface(OptionsHost& host, wxWindow* parent, wxWindowID id, const wxPoint& pos,
                           const wxSize& size, long style)
    : m_host(host)
{
    // Everything else in the class relies on the controls made here; without a panel the pointers
    // stay null.
    if (OptionsPage::CreatePanel(this, parent, id, pos, size, style))
        CreateControls();
}

// Adds a font picker and a button that returns it to defaultFont. The interface font given to the
// picker is only a start value, which Load replaces.
wxFontPickerCtrl* COPInterface::AddFontRow(FluentSettingsCard* card, const wxString& name,
                                           const wxFont& defaultFont)
{
    // xgettext:no-c-format
    const wxString description = _("Base font at 100% interface scale.");
    SettingRow row = SettingsUi::AddRow(card, this, _("Font"), description);
    auto* picker = new wxFontPickerCtrl(row.panel, wxID_ANY, GetInterfaceFont(), wxDefaultPosition,
                                        wxDefaultSize, wxFNTP_FONTDESC_AS_LABEL, wxDefaultValidator, name);
    picker->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 185), -1));
    picker->SetToolTip(description);
    row.sizer->Add(picker, 0, wxALIGN_CENTER_VERTICAL);
    auto* button = new wxButton(row.panel, wxID_ANY, _("Use Default"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, name + "Default");
    row.sizer->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, SettingsUi::FromScaledDIP(this, 8));
    button->Bind(wxEVT_BUTTON,
                 [this, picker, defaultFont](wxCommandEvent&)
                 {
                     // Setting the font from code sends no change event, so the preview has to be
                     // started by hand.
                     picker->SetSelectedFont(defaultFont);
                     ApplyPreview();
                 });
    // Only the tree font row is ever disabled, by UpdateRowStates, so only its panel is kept. The
    // test depends on the exact name that CreateControls passes.
    if (name == "TreeFont")
        m_treeFontRow = row.panel;
    return picker;
}

wxColourPickerCtrl* COPInterface::AddColourRow(FluentSettingsCard* card, const wxString& label,
                                               const wxString& name)
{
    SettingRow row = SettingsUi::AddRow(card, this, label);
    auto* picker = new wxColourPickerCtrl(row.panel, wxID_ANY, *wxBLACK, wxDefaultPosition, wxDefaultSize,
                                          wxCLRP_SHOW_LABEL, wxDefaultValidator, name);
    picker->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 110), -1));
    row.sizer->Add(picker, 0, wxALIGN_CENTER_VERTICAL);
    // The picker takes the first free slot, so the order of the calls in CreateControls decides
    // the index: note text 0, note background 1, tree text 2, tree background 3. Load,
    // UpdateRowStates, ApplyPreview and Save rely on this order.
    for (int i = 0; i < 4; ++i)
        if (!m_colours[i])
        {
            m_colours[i] = picker;
            m_colourRows[i] = row.panel;
            break;
        }
    return picker;
}

void COPInterface::CreateControls()
{
    wxSizer* sizer = SettingsUi::CreatePageSizer(this);
    const int spacer = SettingsUi::FromScaledDIP(this, 8);

    FluentSettingsCard* card = SettingsUi::AddCard(this, sizer, wxString());
    SettingRow theme =
        SettingsUi::AddRow(card, this, _("Theme"), _("Restart the program to apply the selected theme."));
    m_theme = new FluentComboBox(theme.panel, wxID_ANY, wxArrayString());
    m_theme->SetName("Theme");
    m_theme->SetAccessibleName(_("Theme"));
    m_theme->SetMinSize(wxSize(SettingsUi::FromScaledDIP(this, 155), -1));
    theme.sizer->Add(m_theme, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, SettingsUi::FromScaledDIP(this, 6));
    auto* manage = new wxButton(theme.panel, wxID_ANY, _("Manage themes..."), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "ManageThemes");
    theme.sizer->Add(manage, 0, wxALIGN_CENTER_VERTICAL);
    manage->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnManageThemes(); });

    // Entries rise from 75 in steps of 5, so position i stands for 75 + 5 * i percent: position 5
    // is 100. The limits and the step are repeated wherever a selection is converted.
    m_scale = SettingsUi::AddChoice(card, this, _("Interface scale"),
                                    OptionsPage::NumberEntries(75, 150, 5, true), "InterfaceFontScale");
    m_scale->SetToolTip(
        _("Change the interface text size. You can also use Ctrl+mouse wheel in the main window."));
    wxArrayString toolbars;
    toolbars.Add(_("No toolbar"));
    for (const char* size : {" (16)", " (24)", " (32)"})
        toolbars.Add(_("Fluent icons") + size);
    for (const char* size : {" (16)", " (32)"})
        toolbars.Add(_("Classic icons") + size);
    m_toolbar = SettingsUi::AddChoice(card, this, _("Toolbar settings"), toolbars, "ToolbarSettings");
    m_treeOnRight = SettingsUi::AddToggle(card, wxID_ANY, _("Notes tree on the right"), "NotesTreeOnRight");
    card->GetSizer()->AddSpacer(spacer);

    card = SettingsUi::AddCard(this, sizer, _("Note"));
    m_noteFont = AddFontRow(card, "NoteFont", GetDefaultNoteFont());
    m_useThemeNote = SettingsUi::AddToggle(card, wxID_ANY, _("Use theme colors"), "UseThemeNoteColours");
    AddColourRow(card, _("Text color"), "NoteFgColour");
    AddColourRow(card, _("Background color"), "NoteBgColour");
    card->GetSizer()->AddSpacer(spacer);

    card = SettingsUi::AddCard(this, sizer, _("Notes tree"));
    m_rowHeight = SettingsUi::AddChoice(card, this, _("Row height"),
                                        OptionsPage::NumberEntries(75, 200, 5, true), "TreeRowHeight");
    m_selectionStyle = CreateTreeSelectionStyleChoice(card, this);
    m_showIcons = SettingsUi::AddToggle(card, wxID_ANY, _("Show note icons"), "ShowNoteIcons");
    m_useNoteForTree =
        SettingsUi::AddToggle(card, wxID_ANY, _("Use note settings"), "UseNoteFontColorForTree");
    m_treeFont = AddFontRow(card, "TreeFont", GetDefaultTreeFont());
    m_useThemeTree = SettingsUi::AddToggle(card, wxID_ANY, _("Use theme colors"), "UseThemeTreeColours");
    AddColourRow(card, _("Text color"), "TreeFgColour");
    AddColourRow(card, _("Background color"), "TreeBgColour");
    card->GetSizer()->AddSpacer(spacer);

    // The controls are filled before any handler is bound and while previews are still off, so
    // opening the page changes nothing on the main window.
    Load();
    m_previewsEnabled = true;
    // These three toggles also decide which other rows can be used, so the row states are updated
    // before the preview. The theme list gets no handler, because its choice is applied only after
    // a restart.
    for (FluentToggle* toggle : {m_useThemeNote, m_useNoteForTree, m_useThemeTree})
        toggle->Bind(wxEVT_CHECKBOX,
                     [this](wxCommandEvent& event)
                     {
                         UpdateRowStates();
                         OnChanged(event);
                     });
    for (FluentToggle* toggle : {m_treeOnRight, m_showIcons})
        toggle->Bind(wxEVT_CHECKBOX, &COPInterface::OnChanged, this);
    for (FluentComboBox* choice : {m_scale, m_toolbar, m_rowHeight, m_selectionStyle})
        choice->Bind(wxEVT_COMBOBOX, &COPInterface::OnChanged, this);
    for (wxFontPickerCtrl* picker : {m_noteFont, m_treeFont})
        picker->Bind(wxEVT_FONTPICKER_CHANGED, &COPInterface::OnChanged, this);
    for (wxColourPickerCtrl* picker : m_colours)
        picker->Bind(wxEVT_COLOURPICKER_CHANGED, &COPInterface::OnChanged, this);
    Layout();
}

void COPInterface::OnChanged(wxEvent& event)
{
    ApplyPreview();
    // Skipping lets other handlers of the same event see it too.
    event.Skip();
}

void COPInterface::Load()
{
    wxConfigBase& config = *wxConfigBase::Get();
    m_loaded = Options::LoadInterfaceSettings(config);
    // The user themes must be loaded before FillThemeChoice, which builds its entries from
    // m_themes.
    m_themes = LoadUserThemes(config);
    FillThemeChoice(static_cast<int>(m_loaded.theme), m_loaded.customTheme);

    // The list shows the scale in use, which can differ from the stored one. Rounding matters:
    // 1.15 * 100 is slightly below 115 in double arithmetic, and cutting it to 114 would select
    // position 7 (110%) where 8 is right.
    m_loaded.scalePercent = std::lround(GetInterfaceFontScale() * 100);
    m_scale->SetSelection((m_loaded.scalePercent - 75) / 5);
    m_loadedToolbar = m_host.IsReady() ? m_host.GetToolbarSetting() : static_cast<int>(m_loaded.toolbar);
    // A setting that is not in the table leaves the list without a selection. SelectedToolbar then
    // returns -1 and Save keeps the stored value.
    m_toolbar->SetSelection(wxNOT_FOUND);
    for (int i = 0; i < static_cast<int>(std::size(kToolbarTable)); ++i)
        if (kToolbarTable[i] == m_loadedToolbar)
            m_toolbar->SetSelection(i);
    m_treeOnRight->SetValue(m_loaded.treeOnRight);
    m_rowHeight->SetSelection((m_loaded.treeRowHeight - 75) / 5);
    m_selectionStyle->SetSelection(m_loaded.treeSelectionStyle);
    m_showIcons->SetValue(m_loaded.showNoteIcons);
    m_useThemeNote->SetValue(m_loaded.useThemeNoteColours);
    m_useNoteForTree->SetValue(m_loaded.useNoteFontColorForTree);
    m_useThemeTree->SetValue(m_loaded.useThemeTreeColours);

    m_loadedNoteFont =
        m_host.IsReady() ? m_host.GetNoteFont() : ReadFontFromConfig("/Options/Font2", GetDefaultNoteFont());
    m_loadedTreeFont = ReadFontFromConfig("/Options/TreeFont2", GetDefaultTreeFont());
    for (auto [picker, font] :
         {std::pair{m_noteFont, m_loadedNoteFont}, std::pair{m_treeFont, m_loadedTreeFont}})
    {
        // The limit is raised first when the font is larger than 100 points: a font of 120 gets a
        // limit of 120, one of 12 a limit of 100.
        picker->SetMaxPointSize(std::max(100, font.GetPointSize()));
        picker->SetSelectedFont(font);
    }
    const char* keys[] = {"/Options/ForegroundColour", "/Options/BackgroundColour",
                          "/Options/TreeForegroundColour", "/Options/TreeBackgroundColour"};
    // Even positions are text colours and default to black, odd ones are backgrounds and default
    // to white. The keys stand in the order of the picker slots.
    for (int i = 0; i < 4; ++i)
    {
        m_loadedColours[i] = ReadColourOption(keys[i], i % 2 == 0 ? *wxBLACK : *wxWHITE);
        m_colours[i]->SetColour(m_loadedColours[i]);
    }
    UpdateRowStates();
}

// Positions 0 to 2 are the built-in appearances, and user theme i stands at 3 + i. A custom id
// wins over the appearance; if no theme has that id, the selection stays at 0, "System".
void COPInterface::FillThemeChoice(int appearance, const wxString& customThemeId)
{
    m_theme->Clear();
    m_theme->Append(_("System"));
    m_theme->Append(_("Light"));
    m_theme->Append(_("Dark"));
    int selection = customThemeId.empty() ? std::clamp(appearance, 0, 2) : 0;
    for (size_t i = 0; i < m_themes.size(); ++i)
    {
        m_theme->Append(m_themes[i].name);
        if (!customThemeId.empty() && m_themes[i].id == customThemeId)
            selection = 3 + static_cast<int>(i);
    }
    m_theme->SetSelection(selection);
    OptionsPage::StyleChoice(m_theme);
}

// Returns an empty string for a built-in appearance and for no selection. A result that is not
// empty therefore guarantees that the selection minus 3 is a valid index into m_themes, which Save
// relies on.
wxString COPInterface::GetSelectedCustomThemeId() const
{
    const int index = m_theme->GetSelection();
    if (index >= 3 && index - 3 < static_cast<int>(m_themes.size()))
        return m_themes[index - 3].id;
    return wxString();
}

double COPInterface::GetSelectedInterfaceScale() const
{
    return (m_scale->GetSelection() * 5 + 75) / 100.0;
}

// The inverse of GetSelectedInterfaceScale: 1.25 becomes 125 and then position (125 - 75) / 5 =
// 10.
void COPInterface::SelectInterfaceScale(double scale)
{
    m_scale->SetSelection((static_cast<int>(std::lround(scale * 100)) - 75) / 5);
}

void COPInterface::UpdateRowStates()
{
    const bool noteTheme = m_useThemeNote->GetValue();
    const bool fromNote = m_useNoteForTree->GetValue();
    const bool treeTheme = m_useThemeTree->GetValue();
    m_colourRows[0]->Enable(!noteTheme);
    m_colourRows[1]->Enable(!noteTheme);
    // When the tree follows the note settings, its own font, theme toggle and colours have no
    // effect, so all of them are disabled. Otherwise its colours depend on the tree's theme toggle
    // alone.
    m_useThemeTree->Enable(!fromNote);
    m_treeFontRow->Enable(!fromNote);
    m_colourRows[2]->Enable(!fromNote && !treeTheme);
    m_colourRows[3]->Enable(!fromNote && !treeTheme);
}

int COPInterface::SelectedToolbar() const
{
    const int index = m_toolbar->GetSelection();
    return index >= 0 && index < static_cast<int>(std::size(kToolbarTable)) ? kToolbarTable[index] : -1;
}

void COPInterface::ApplyPreview()
{
    // Quiet while CreateControls is still filling the page, and when the host has nothing to
    // preview on.
    if (!m_previewsEnabled || !m_host.IsReady())
        return;
    // The options dialog is rescaled as well. The cast gives null when the page sits in another
    // kind of window, and the step is then left out.
    if (auto* dialog = dynamic_cast<COptionsDlg*>(wxGetTopLevelParent(this)))
        dialog->ApplyInterfaceScale(GetSelectedInterfaceScale());
    const ThemeColours& theme = GetThemeColours();
    InterfacePreview p;
    p.toolbar = SelectedToolbar();
    p.noteFont = m_noteFont->GetSelectedFont();
    p.noteForeground = m_useThemeNote->GetValue() ? theme.Text : m_colours[0]->GetColour();
    p.noteBackground = m_useThemeNote->GetValue() ? theme.ControlBackground : m_colours[1]->GetColour();
    // Copies the note values after the theme choice has been resolved, so the tree also follows
    // the note's use of theme colours.
    if (m_useNoteForTree->GetValue())
    {
        p.treeFont = p.noteFont;
        p.treeForeground = p.noteForeground;
        p.treeBackground = p.noteBackground;
    }
    else
    {
        p.treeFont = m_treeFont->GetSelectedFont();
        p.treeForeground = m_useThemeTree->GetValue() ? theme.Text : m_colours[2]->GetColour();
        p.treeBackground = m_useThemeTree->GetValue() ? theme.ControlBackground : m_colours[3]->GetColour();
    }
    p.treeRowHeight = m_rowHeight->GetSelection() * 5 + 75;
    // Without a selection the control reports -1, which is turned into style 0.
    p.treeSelectionStyle = std::max(0, m_selectionStyle->GetSelection());
    p.showNoteIcons = m_showIcons->GetValue();
    p.treeOnRight = m_treeOnRight->GetValue();
    m_host.ShowInterfacePreview(p);
}

// Affects only the host; the controls on the page keep the values the user chose.
void COPInterface::RevertPreview()
{
    if (m_host.IsReady())
        m_host.ApplyStoredInterface();
}

void COPInterface::OnManageThemes()
{
    const int selection = m_theme->GetSelection();
    // A selected user theme, or no selection, is passed to the manager as appearance 0, with the
    // theme's id passed separately in current.
    const int appearance = selection >= 0 && selection < 3 ? selection : 0;
    const wxString current = GetSelectedCustomThemeId();
    wxString id;
    bool useCustom = false, applyNow = false;
    if (!ShowThemeManager(this, m_themes, appearance, current, id, useCustom, applyNow))
        return;
    m_themesEdited = true;
    // The list is rebuilt in both cases, because names and positions may have changed in the
    // manager. The earlier choice is looked up by id, not by position.
    if (useCustom)
        FillThemeChoice(0, id);
    else
        FillThemeChoice(appearance, current);
    // Acts like a click on OK in the top-level window. The event is queued, so it is handled after
    // this method has returned, and wxQueueEvent takes ownership of it.
    if (applyNow)
        if (wxWindow* top = wxGetTopLevelParent(this))
            wxQueueEvent(top, new wxCommandEvent(wxEVT_BUTTON, wxID_OK));
}

void COPInterface::Save()
{
    ApplyPreview();
    wxConfigBase& config = *wxConfigBase::Get();
    const int index = m_theme->GetSelection();
    const wxString selectedId = GetSelectedCustomThemeId();

    bool themeEdited = false;
    // Finds out whether the custom theme already in use was itself edited, which needs a restart
    // although its id is the same. The stored copy has to be read before SaveUserThemes below
    // replaces it.
    if (m_themesEdited && !selectedId.empty() && selectedId == m_loaded.customTheme)
    {
        const std::vector<UserTheme> stored = LoadUserThemes(config);
        const UserTheme* before = FindUserTheme(stored, selectedId);
        const UserTheme& now = m_themes[index - 3];
        themeEdited = !before || before->colours.dark != now.colours.dark;
        // A theme missing from the store already counts as edited, so the colour roles are
        // compared only when before is not null.
        if (!themeEdited)
            for (const ThemeColourRole& role : GetThemeColourRoles())
                if (!SameColour(before->colours.*role.member, now.colours.*role.member))
                    themeEdited = true;
    }
    if (m_themesEdited)
        SaveUserThemes(config, m_themes);

    // Starts from the stored settings, so that a value without a selection or change on this page
    // keeps what the configuration holds.
    Options::InterfaceSettings s = Options::LoadInterfaceSettings(config);
    if (index != wxNOT_FOUND)
    {
        // A restart is needed for another custom theme, for edited colours of the current one, or
        // for another built-in appearance. With no custom theme and appearance 1 loaded, choosing
        // position 2 sets it. Going from a custom theme to a built-in one is caught by the
        // differing ids.
        m_restartNeeded = selectedId != m_loaded.customTheme || themeEdited ||
                          (selectedId.empty() && index != m_loaded.theme);
        s.customTheme = selectedId;
        if (selectedId.empty())
            s.theme = index;
        else
            s.theme = m_themes[index - 3].colours.dark ? 2 : 1;
    }
    if (m_scale->GetSelection() != wxNOT_FOUND)
        s.scalePercent = m_scale->GetSelection() * 5 + 75;
    const int toolbar = SelectedToolbar();
    if (toolbar >= 0 && toolbar != m_loadedToolbar)
    {
        s.toolbar = toolbar;
        // Moves the baseline on, so a second Save does not write the same toolbar again.
        m_loadedToolbar = toolbar;
        config.Write("/Options/ToolbarSettings", toolbar);
    }
    s.treeOnRight = m_treeOnRight->GetValue();
    if (m_rowHeight->GetSelection() != wxNOT_FOUND)
        s.treeRowHeight = m_rowHeight->GetSelection() * 5 + 75;
    if (m_selectionStyle->GetSelection() != wxNOT_FOUND)
        s.treeSelectionStyle = m_selectionStyle->GetSelection();
    s.showNoteIcons = m_showIcons->GetValue();
    s.useThemeNoteColours = m_useThemeNote->GetValue();
    s.useNoteFontColorForTree = m_useNoteForTree->GetValue();
    s.useThemeTreeColours = m_useThemeTree->GetValue();

    // Fonts and colours are written only when the user changed them.
    const wxFont noteFont = m_noteFont->GetSelectedFont();
    // The baseline is the font that Load put into the picker, so an untouched picker leaves the
    // stored description as it is.
    if (noteFont != m_loadedNoteFont)
    {
        s.noteFont = noteFont.GetNativeFontInfoDesc();
        m_loadedNoteFont = noteFont;
    }
    const wxFont treeFont = m_treeFont->GetSelectedFont();
    if (treeFont != m_loadedTreeFont)
    {
        s.treeFont = treeFont.GetNativeFontInfoDesc();
        m_loadedTreeFont = treeFont;
    }
    // The targets stand in the order of the picker slots, so the index i names the same colour in
    // all three arrays.
    wxString* colourTexts[] = {&s.noteForeground, &s.noteBackground, &s.treeForeground, &s.treeBackground};
    for (int i = 0; i < 4; ++i)
    {
        const wxColour colour = m_colours[i]->GetColour();
        if (!SameColour(colour, m_loadedColours[i]))
        {
            *colourTexts[i] = ColourToHtml(colour);
            m_loadedColours[i] = colour;
        }
    }
    Options::SaveInterfaceSettings(s, config);
    // The saved state becomes the baseline for the theme comparison in the next Save. The scale is
    // then set to the value just saved, whatever the reading returned.
    m_loaded = Options::LoadInterfaceSettings(config);
    m_loaded.scalePercent = s.scalePercent;
    SetInterfaceFontScalePreview(0);
    if (m_host.IsReady())
        m_host.ApplyStoredInterface();
}

/*
 * Shows one dialog that writes the notes out as text and stays open afterwards to report the
 * outcome and open the result. Create builds the controls and sizes the window. An export runs in
 * two halves: OnExportClick checks the input, has the host save the note being edited, stores the
 * choices and sets the busy state; RunExport then follows from the event loop and does the
 * writing. While m_busy is set, the close handlers do not end the dialog. The parent must
 * implement ExportDatabaseHost, or no export starts.
 */
#include "ui/wizards/ExportDatabaseWizard.h"

#include "common/begutils.h"
#include "store/MyDataProvider.h"
#include "text/ExTimeMacros.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/controls/FluentComboBox.h"
#include "ui/controls/FluentSettingsCard.h"
#include "ui/controls/FluentTextCtrl.h"
#include "ui/controls/SettingsUi.h"
#include "ui/controls/WorkflowDialogLayout.h"
#include "ui/wizards/ExportDatabaseHost.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// Creation by class name calls the default constructor, so the class must keep one and do its real
// set-up in Create.
wxIMPLEMENT_DYNAMIC_CLASS(ExportDatabaseWizard, wxDialog);

namespace
{
// Takes the text by value because wxString::Trim changes the string it is called on. The first
// call strips the right end, the second the left.
wxString Trimmed(wxString text)
{
    return text.Trim(true).Trim(false);
}

wxString ExTimeLocale()
{
    return wxConfigBase::Get()->Read("/Macros/LocateForExTime", wxString());
}
} // namespace

// The object is usable only after this has returned true. FitToDisplay measures the sizers that
// CreateControls fills, so the two cannot change places.
bool ExportDatabaseWizard::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos)
{
    if (!wxDialog::Create(parent, id, _("Export database"), pos, wxDefaultSize,
                          wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "ExportDatabase"))
        return false;
    // Esc presses the button with this ID, which CreateControls gives to Close, so it takes the
    // same path as a click there.
    SetEscapeId(wxID_CANCEL);
    CreateControls();
    FitToDisplay();
    Bind(wxEVT_CLOSE_WINDOW, &ExportDatabaseWizard::OnCloseWindow, this);
    // GTK settles some sizes only once the window is on the screen (frame
    // extents, styles, icons); the fit above may then leave the content short.
    Bind(wxEVT_SHOW,
         [this](wxShowEvent& event)
         {
             event.Skip();
             // The event also comes on hiding and on later shows. The flag limits the correction
             // to the first show, so a size the user has chosen since is kept.
             if (event.IsShown() && !m_shownOnce)
             {
                 m_shownOnce = true;
                 CallAfter(&ExportDatabaseWizard::GrowToContent);
             }
         });
    return true;
}

// Virtual, so a derived class can supply another area; the spacing, the first fit and the later
// growth all ask here.
wxRect ExportDatabaseWizard::GetDisplayWorkArea() const
{
    return WorkflowDialogLayout::GetDisplayArea(this);
}

wxTextCtrl* ExportDatabaseWizard::GetFolderEditor() const
{
    return m_folder->GetTextCtrl();
}

wxTextCtrl* ExportDatabaseWizard::GetNameEditor() const
{
    return m_name->GetTextCtrl();
}

void ExportDatabaseWizard::CreateControls()
{
    wxConfigBase* config = wxConfigBase::Get();
    // Any stored value other than 2 gives SingleFile, so m_kind is 1 or 2 and m_kind - 1 is a
    // valid index into m_names.
    m_kind = config->ReadLong("/Options/Export/Type", 1) == 2 ? FolderTree : SingleFile;
    const wxString oldName =
        config->Read("/Options/Export/Filename", _("Quillmark Export - %ExTime(###c)%.txt"));
    m_names[0] = config->Read("/Options/Export/FileName", oldName);
    m_names[1] = config->Read("/Options/Export/FolderName", _("Quillmark Export - %ExTime(###c)%"));
    const wxString folder = config->Read("/Options/Export/Folder", wxString());

    SetFont(GetInterfaceFont());
    ApplyWindowTheme(this);
    SetDoubleBuffered(true);
    const ThemeColours& colours = GetThemeColours();
    const int g = SettingsUi::FromScaledDIP(this, GetDisplayWorkArea().height < 400 ? 4 : 8);

    auto* main = new wxBoxSizer(wxVERTICAL);
    SetSizer(main);
    m_content = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                                     "WorkflowContent");
    m_content->SetBackgroundColour(colours.WindowBackground);
    // With a 1 x 1 minimum the panel adds just 1 to the dialog's minimum height instead of its
    // whole content. FitToDisplay counts on this figure.
    m_content->SetMinSize(wxSize(1, 1));
    m_content->SetSizer(new wxBoxSizer(wxVERTICAL));
    main->Add(m_content, 1, wxEXPAND | wxALL, g);

    FluentSettingsCard* card = SettingsUi::AddCard(m_content, m_content->GetSizer(), wxString());
    // The two columns fill in the order of adding, so each label must be followed at once by its
    // one control, or the later pairs shift.
    auto* grid = new wxFlexGridSizer(2, g, g);
    grid->AddGrowableCol(1);
    card->GetSizer()->Add(grid, 0, wxEXPAND | wxALL, g);
    auto label = [&](const wxString& text)
    {
        auto* item = new wxStaticText(card, wxID_ANY, text);
        item->SetForegroundColour(colours.Text);
        grid->Add(item, 0, wxALIGN_CENTER_VERTICAL);
    };
    label(_("Export all notes to:"));
    // The order must match Kind: position 0 is SingleFile (1) and position 1 is FolderTree (2),
    // hence the - 1 in SetSelection.
    wxArrayString kinds;
    kinds.Add(wxStripMenuCodes(_("&Single file")));
    kinds.Add(wxStripMenuCodes(_("Text &files arranged in folders")));
    m_kindChoice = new FluentComboBox(card, wxID_ANY, kinds);
    m_kindChoice->SetName("ExportType");
    m_kindChoice->SetAccessibleName(_("Export all notes to:"));
    m_kindChoice->ApplyStyle(GetFont(), colours.ControlBackground, colours.Text);
    m_kindChoice->SetMinSize(wxSize(1, -1));
    m_kindChoice->SetSelection(m_kind - 1);
    grid->Add(m_kindChoice, 1, wxEXPAND);

    label(_("Destination folder:"));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, so the folder comes from the configuration or from Browse, not from typing.
    m_folder = SettingsUi::CreateTextField(card, wxID_ANY, _("Destination folder:"), "ExportFolder",
                                           wxTE_READONLY | wxTE_NOHIDESEL);
    m_folder->SetMinSize(wxSize(1, -1));
    m_folder->GetTextCtrl()->ChangeValue(folder);
    row->Add(m_folder, 1, wxEXPAND | wxRIGHT, g);
    wxButton* browse = SettingsUi::CreateIconButton(card, wxID_ANY, _("Browse..."), FLUENT_FOLDER_16_REGULAR);
    browse->SetName("ExportBrowse");
    row->Add(browse, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(row, 1, wxEXPAND);

    label(_("Name:"));
    m_name = SettingsUi::CreateTextField(card, wxID_ANY, _("Name:"), "ExportName", wxTE_NOHIDESEL);
    m_name->SetMinSize(wxSize(1, -1));
    m_name->GetTextCtrl()->ChangeValue(m_names[m_kind - 1]);
    grid->Add(m_name, 1, wxEXPAND);

    FluentSettingsCard* resultCard = SettingsUi::AddCard(m_content, m_content->GetSizer(), wxString());
    auto* column = new wxBoxSizer(wxVERTICAL);
    resultCard->GetSizer()->Add(column, 0, wxEXPAND | wxALL, g);
    // Without auto-resize a new label leaves the control's size alone, and a long result is cut
    // with an ellipsis. RunExport puts the whole text in the tooltip.
    m_result = new wxStaticText(resultCard, wxID_ANY, _("Select destination for export"), wxDefaultPosition,
                                wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END, "ExportResult");
    m_result->SetForegroundColour(colours.SecondaryText);
    m_result->SetMinSize(wxSize(1, m_result->GetCharHeight()));
    column->Add(m_result, 0, wxEXPAND);
    m_resultPathText = new wxStaticText(resultCard, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                        wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE, "ExportResultPath");
    m_resultPathText->SetForegroundColour(colours.Text);
    m_resultPathText->SetMinSize(wxSize(1, m_resultPathText->GetCharHeight()));
    column->Add(m_resultPathText, 0, wxEXPAND | wxTOP | wxBOTTOM, g);
    auto* openRow = new wxBoxSizer(wxHORIZONTAL);
    m_openFile =
        SettingsUi::CreateIconButton(resultCard, wxID_ANY, _("Open file"), FLUENT_DOCUMENT_16_REGULAR);
    m_openFile->SetName("ExportOpenFile");
    m_openFolder =
        SettingsUi::CreateIconButton(resultCard, wxID_ANY, _("Open folder"), FLUENT_FOLDER_16_REGULAR);
    m_openFolder->SetName("ExportOpenFolder");
    m_openFile->Disable();
    m_openFolder->Disable();
    openRow->Add(m_openFile, 0, wxRIGHT, g);
    openRow->Add(m_openFolder, 0);
    column->Add(openRow, 0, wxEXPAND);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->AddStretchSpacer();
    m_export = SettingsUi::CreateIconButton(this, wxID_ANY, _("Export"), FLUENT_ARROW_UPLOAD_16_REGULAR);
    m_export->SetName("ExportStart");
    m_export->SetDefault();
    bottom->Add(m_export, 0, wxRIGHT, FromDIP(8));
    m_close = new wxButton(this, wxID_CANCEL, _("Close"));
    m_close->SetMinSize(wxSize(-1, m_export->GetEffectiveMinSize().y));
    bottom->Add(m_close, 0);
    main->Add(bottom, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, g + FromDIP(4));

    m_kindChoice->Bind(wxEVT_COMBOBOX, &ExportDatabaseWizard::OnExportTypeChanged, this);
    browse->Bind(wxEVT_BUTTON, &ExportDatabaseWizard::OnBrowseClick, this);
    m_openFile->Bind(wxEVT_BUTTON, &ExportDatabaseWizard::OnOpenFileClick, this);
    m_openFolder->Bind(wxEVT_BUTTON, &ExportDatabaseWizard::OnOpenFolderClick, this);
    m_export->Bind(wxEVT_BUTTON, &ExportDatabaseWizard::OnExportClick, this);
    m_close->Bind(wxEVT_BUTTON, &ExportDatabaseWizard::OnCloseClick, this);
}

// Opens the dialog 560 scaled units wide with its content in full, as far as the work area allows,
// and lets the user narrow it to 360. If the main sizer needs more width than either figure, its
// need wins.
void ExportDatabaseWizard::FitToDisplay()
{
    const wxRect area = WorkflowDialogLayout::UsableDisplayArea(GetDisplayWorkArea());
    const wxSize m = GetSizer()->CalcMin();
    const wxSize c = m_content->GetSizer()->CalcMin();
    // m.y already counts 1 for the content panel, so that 1 comes off when the real content height
    // is added: content of 300 and a dialog minimum of 61 give 360.
    const int h = c.y + m.y - 1;
    const wxSize a = ClientToWindowSize(wxSize(std::max(m.x, SettingsUi::FromScaledDIP(this, 560)), h));
    const wxSize b = ClientToWindowSize(wxSize(std::max(m.x, SettingsUi::FromScaledDIP(this, 360)), h));
    SetMinSize(wxSize(std::min(b.x, area.width), 0));
    SetSize(wxSize(std::min(a.x, area.width), std::min(a.y, area.height)));
    Layout();
    m_content->Layout();
    CentreOnParent();
    wxRect r = GetRect();
    // GetRight is the last column inside the area, hence the + 1: with columns 0 to 999 and a
    // width of 560 the largest x is 999 - 560 + 1 = 440. The outer max lets the left and top edges
    // win if the dialog is still too large.
    r.x = std::max(area.x, std::min(r.x, area.GetRight() - r.width + 1));
    r.y = std::max(area.y, std::min(r.y, area.GetBottom() - r.height + 1));
    Move(r.GetPosition());
}

void ExportDatabaseWizard::GrowToContent()
{
    Layout();
    m_content->Layout();
    // Compares the height the content needs with the height it has: 300 needed and 270 visible
    // make the window 30 higher. Zero or less means that it fits.
    const int missing = m_content->GetSizer()->CalcMin().y - m_content->GetClientSize().y;
    if (missing <= 0)
        return;
    const wxRect area = WorkflowDialogLayout::UsableDisplayArea(GetDisplayWorkArea());
    wxRect r = GetRect();
    r.height = std::min(r.height + missing, area.height);
    // The window grows downwards and moves up only when its lower edge would pass the end of the
    // work area.
    r.y = std::max(area.y, std::min(r.y, area.GetBottom() - r.height + 1));
    SetSize(r);
    Layout();
    m_content->Layout();
}

// Keeps a separate name for each kind. The typed text must be stored before m_kind changes, as the
// index comes from the old kind: going from SingleFile to FolderTree writes m_names[0] and then
// shows m_names[1].
void ExportDatabaseWizard::OnExportTypeChanged(wxCommandEvent&)
{
    m_names[m_kind - 1] = m_name->GetTextCtrl()->GetValue();
    m_kind = m_kindChoice->GetSelection() == 1 ? FolderTree : SingleFile;
    m_name->GetTextCtrl()->ChangeValue(m_names[m_kind - 1]);
}

// Works on a copy, so macros in the field stay there and are expanded afresh by the next export.
// Expansion comes first because its output may hold characters that a file name cannot.
wxString ExportDatabaseWizard::ExpandedName() const
{
    wxString name = Trimmed(m_name->GetTextCtrl()->GetValue());
    ExpandExTimeMacros(name, ExTimeLocale());
    MakeValidFileName(name, ".", true);
    return name;
}

void ExportDatabaseWizard::OnBrowseClick(wxCommandEvent&)
{
    const wxString folder = Trimmed(m_folder->GetTextCtrl()->GetValue());
    // A folder tree takes only a directory here and leaves the name field alone; a single file
    // takes both folder and name from the save dialog.
    if (m_kind == FolderTree)
    {
        wxDirDialog dialog(this, _("Choose a directory"), folder, wxDD_DEFAULT_STYLE | wxRESIZE_BORDER);
        if (dialog.ShowModal() == wxID_OK)
            m_folder->GetTextCtrl()->ChangeValue(dialog.GetPath());
        return;
    }
    wxFileDialog dialog(this, _("Save As"), folder, ExpandedName(),
                        _("Text Documents (*.txt)|*.txt|All Files (*.*)|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxFileName chosen(dialog.GetPath());
    m_folder->GetTextCtrl()->ChangeValue(chosen.GetPath(wxPATH_GET_VOLUME));
    // GTK's dialog selects only the stem of the proposed name, so typing
    // "export.txt" over it gives "export.txt.txt".
    m_name->GetTextCtrl()->ChangeValue(StripDoubledExtension(chosen.GetFullName(), ".txt"));
}

// Disabling m_content covers the fields and both open buttons inside it. Export and Close sit
// directly on the dialog and need their own calls.
void ExportDatabaseWizard::SetBusy(bool busy)
{
    m_busy = busy;
    m_content->Enable(!busy);
    m_export->Enable(!busy);
    m_close->Enable(!busy);
}

// Null when there is no parent or the parent does not implement the interface, so callers must
// test the result.
ExportDatabaseHost* ExportDatabaseWizard::Host() const
{
    return dynamic_cast<ExportDatabaseHost*>(GetParent());
}

void ExportDatabaseWizard::OnExportClick(wxCommandEvent&)
{
    if (m_busy)
        return;
    const wxString folder = Trimmed(m_folder->GetTextCtrl()->GetValue());
    const wxString name = Trimmed(m_name->GetTextCtrl()->GetValue());
    if (folder.empty() || name.empty())
    {
        const wxString text = _("Please specify a folder and file name.");
        if (ExportDatabaseHost* host = Host())
            host->ShowMessageBox(text, GetTitle(), wxOK | wxICON_EXCLAMATION);
        else
            wxMessageBox(text, GetTitle(), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // The export reads the store, so the note being edited has to get there first, or the text
    // would lack its latest changes.
    if (!Host() || !Host()->SaveNote())
        return;
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/Options/Export/Type", m_kind);
    config->Write("/Options/Export/Folder", folder);
    // The name is stored with its macros unexpanded, and each kind has its own entry, so the other
    // kind's name survives.
    config->Write(m_kind == SingleFile ? "/Options/Export/FileName" : "/Options/Export/FolderName", name);
    SetBusy(true);
    m_result->SetLabel(_("Processing... Please wait..."));
    // Going back to the event loop first lets the new label and the disabled buttons be drawn; the
    // export then blocks the interface until it ends.
    CallAfter(&ExportDatabaseWizard::RunExport);
}

void ExportDatabaseWizard::RunExport()
{
    wxBusyCursor wait;
    const wxString name = ExpandedName();
    const wxString folder = Trimmed(m_folder->GetTextCtrl()->GetValue());
    m_resultPath = wxFileName(folder, name).GetFullPath();
    // The kind box can be changed after the export, so the kind that belongs to this result is
    // kept for the open buttons.
    m_lastKind = m_kind;
    MyDataProvider* store = Host() ? Host()->GetStore() : nullptr;
    // No value means that there is no store or that it gave no count. Only a known zero ends here;
    // an unknown count goes on to the export.
    const std::optional<int64_t> notes = store ? store->GetNoteCount() : std::nullopt;
    int count = 0;
    bool complete = false;
    wxString text;
    if (notes && *notes == 0)
    {
        // Nothing to write is not a failure; no file or folder is made.
        m_exported = false;
        m_resultPath.clear();
        text = _("The database has no notes to export.");
    }
    else
    {
        if (store && m_kind == SingleFile)
        {
            // This call returns just a count, so a count below 1 is the one sign of failure for a
            // single file.
            count = store->ExportDBtoSingleTXTFile(m_resultPath, 0);
            complete = true;
        }
        else if (store)
        {
            const ExportResult r = store->ExportDBtoTXTFiles(m_resultPath, 0);
            // The folder the store reports replaces the requested one in the labels and for Open
            // folder.
            m_resultPath = r.folder;
            count = static_cast<int>(r.count);
            complete = r.ok;
        }
        if (count > 0 && complete)
        {
            m_exported = true;
            // An empty string fills the %s and Trim then removes the two line breaks left at the
            // end, since the path has a label of its own.
            text = wxString::Format(wxPLURAL("%i note was successfully exported to:\n\n%s",
                                             "%i notes were successfully exported to:\n\n%s", count),
                                    count, wxString());
            text.Trim(true);
        }
        else if (count < 1)
        {
            m_exported = false;
            text = _("Could not export the notes.");
        }
        else
        {
            m_exported = false;
            text = wxString::Format(wxPLURAL("Export incomplete. %i note was written to:",
                                             "Export incomplete. %i notes were written to:", count),
                                    count);
        }
    }
    m_result->SetLabel(text);
    m_resultPathText->SetLabel(m_resultPath);
    m_resultPathText->SetToolTip(m_resultPath);
    m_result->SetToolTip(text + "\n" + m_resultPath);
    SetBusy(false);
    // Open file needs a complete single file. Open folder is also offered after an incomplete
    // export, to reach what was written.
    m_openFile->Enable(complete && count > 0 && m_lastKind == SingleFile);
    m_openFolder->Enable(count > 0);
    m_content->Layout();
}

void ExportDatabaseWizard::OnOpenFileClick(wxCommandEvent&)
{
    wxLaunchDefaultApplication(m_resultPath);
}

// After a single-file export m_resultPath names the file, so its directory is opened; after a tree
// it is the folder itself.
void ExportDatabaseWizard::OnOpenFolderClick(wxCommandEvent&)
{
    if (m_lastKind == SingleFile)
        wxLaunchDefaultApplication(wxFileName(m_resultPath).GetPath(wxPATH_GET_VOLUME));
    else
        wxLaunchDefaultApplication(m_resultPath);
}

// The code follows the last export: a failure after an earlier success gives wxID_CANCEL.
void ExportDatabaseWizard::OnCloseClick(wxCommandEvent&)
{
    if (m_busy)
        return;
    const int code = m_exported ? wxID_OK : wxID_CANCEL;
    SetReturnCode(code);
    EndDialog(code);
}

// Closing from the title bar is refused during an export and otherwise takes the Close button's
// route, so both give the same return code.
void ExportDatabaseWizard::OnCloseWindow(wxCloseEvent& event)
{
    if (m_busy && event.CanVeto())
    {
        event.Veto();
        return;
    }
    wxCommandEvent close;
    OnCloseClick(close);
}

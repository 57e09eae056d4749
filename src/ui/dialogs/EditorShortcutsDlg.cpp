/*
 * Shows the editor's shortcuts in a modeless dialog with a two-column list and a check box that
 * hides the well-known ones. BuildEditorShortcutRows makes the table once per dialog, and
 * FillShortcutList rebuilds the list from it at opening and at each toggle of the box. The table
 * is shared with the check box handler because the creating function returns while the dialog is
 * still open. The dialog destroys itself when closed, so the caller does not own the returned
 * pointer.
 */
#include "ui/dialogs/EditorShortcutsDlg.h"

#include "ui/platform/WindowPlacement.h"

#include <algorithm>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

void AddShortcutRow(std::vector<ShortcutRow>& rows, const wxString& group, const wxString& shortcut,
                    const wxString& action, bool wellKnown)
{
    // The values are matched by position, and the first three are all strings, so swapping two of
    // them would still compile.
    rows.push_back({group, shortcut, action, wellKnown});
}

std::vector<ShortcutRow> BuildEditorShortcutRows()
{
    std::vector<ShortcutRow> rows;
    // The lambda reads group by reference, so each assignment below changes the group of the rows
    // added after it. Rows of one group have to stay together, since FillShortcutList starts a
    // heading whenever the group differs from that of the row shown before.
    wxString group = _("Editing");
    const auto add = [&](const char* shortcut, const wxString& action, bool wellKnown)
    { AddShortcutRow(rows, group, wxString::FromUTF8(shortcut), action, wellKnown); };
    add("Ctrl+Z / Alt+Backspace", _("Undo"), true);
    add("Ctrl+Y / Ctrl+Shift+Z", _("Redo"), true);
    add("Ctrl+X / Shift+Delete", _("Cut"), true);
    add("Ctrl+C / Ctrl+Insert", _("Copy"), true);
    add("Ctrl+V / Shift+Insert", _("Paste"), true);
    add("Ctrl+A", _("Select all"), true);
    add("Ctrl+D", _("Duplicate selection or current line"), false);
    add("Ctrl+T", _("Swap current line with previous line"), false);
    add("Ctrl+Shift+T", _("Copy current line"), false);
    add("Ctrl+Shift+L", _("Delete current line"), false);
    add("Ctrl+Up / Ctrl+Down", _("Move current or selected lines up or down"), false);
    add("Ctrl+Backspace / Ctrl+Delete", _("Delete word to the left / right"), false);
    add("Ctrl+Shift+Backspace / Ctrl+Shift+Delete", _("Delete to the start / end of the line"), false);
    add("Ctrl+U / Ctrl+Shift+U", _("Convert selection to lowercase / uppercase"), false);
    add("Insert", _("Toggle insert / overwrite mode"), true);
    add("Ctrl+I", _("Insert a tab character"), false);
    add("Tab", _("Insert a tab character when enabled in Options; otherwise move focus to the notes tree"),
        false);
    add("Shift+Tab", _("Move focus between the editor and the notes tree"), false);
    group = _("Navigation and selection");
    add("Ctrl+Left / Ctrl+Right", _("Move one word left / right"), true);
    add("Ctrl+[ / Ctrl+]", _("Move to the previous / next paragraph (depends on keyboard layout)"), false);
    add("Ctrl+/ / Ctrl+\\", _("Move between parts of a word (depends on keyboard layout)"), false);
    add("Home / End", _("Move to the first non-blank character or start / end of the line"), true);
    add("Alt+Home / Alt+End", _("Move to the start / end of the displayed line"), false);
    add("Ctrl+Home / Ctrl+End", _("Move to the start / end of the note"), true);
    add("Shift+navigation keys", _("Extend the selection while moving"), true);
    add("Alt+Shift+arrows", _("Extend a rectangular selection"), false);
    add("Alt+Shift+Home / End", _("Extend a rectangular selection to the start / end of the line"), false);
    add("Alt+Shift+Page Up / Down", _("Extend a rectangular selection by one page"), false);
    group = _("Search and display");
    add("Ctrl+F / Ctrl+H", _("Find / find and replace"), true);
    add("F3 / Shift+F3", _("Find next / previous"), true);
    add("Ctrl+G", _("Search all notes"), false);
    add("Ctrl+W", _("Toggle word wrap"), false);
    add("Ctrl+Num + / Ctrl+Num -", _("Zoom in / out"), false);
    add("Ctrl+Num /", _("Reset zoom"), false);
    group = _("Markdown notes");
    add("Ctrl+Tab", _("Switch between Markdown preview and editing"), false);
    add("Ctrl+B", _("Bold"), true);
    add("Ctrl+Shift+I", _("Italic"), false);
    add("Ctrl+K", _("Insert link"), true);
    add("Ctrl+Shift+H", _("Heading"), false);
    add("Ctrl+Shift+K", _("Inline code"), false);
    add("Ctrl+Shift+C", _("Code block"), false);
    return rows;
}

void FillShortcutList(wxListCtrl* list, const std::vector<ShortcutRow>& rows, bool hideWellKnown)
{
    list->Freeze();
    list->DeleteAllItems();
    const wxFont bold = list->GetFont().Bold();
    // Points into rows, which stays unchanged during the loop; null means that no row has been
    // shown yet.
    const wxString* lastGroup = nullptr;
    for (const ShortcutRow& row : rows)
    {
        // Skipping comes before the heading check, so a group without visible rows gets no
        // heading. Example: with the box set, Search and display begins with Ctrl+G, because the
        // two rows before it are well known.
        if (hideWellKnown && row.wellKnown)
            continue;
        if (!lastGroup || *lastGroup != row.group)
        {
            const long heading = list->InsertItem(list->GetItemCount(), wxString());
            list->SetItem(heading, 1, row.group);
            list->SetItemFont(heading, bold);
            lastGroup = &row.group;
        }
        const long item = list->InsertItem(list->GetItemCount(), row.shortcut);
        list->SetItem(item, 1, row.action);
    }
    // Each column as wide as its widest text in every row (the list's own
    // autosize measures the visible rows only), so a long row scrolls instead
    // of being cut.
    const int margin = list->FromDIP(16);
    for (int column = 0; column < 2; ++column)
    {
        int widest = 0;
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        // The header text sets the minimum width, which also covers an empty list.
        if (list->GetColumn(column, header))
            widest = list->GetTextExtent(header.GetText()).x;
        for (long i = 0; i < list->GetItemCount(); ++i)
        {
            // Heading rows are bold, which usually takes more room, so each row is measured in its
            // own font; a row without one uses the list's.
            const wxFont itemFont = list->GetItemFont(i);
            const wxFont font = itemFont.IsOk() ? itemFont : list->GetFont();
            wxCoord width = 0;
            list->GetTextExtent(list->GetItemText(i, column), &width, nullptr, nullptr, nullptr, &font);
            widest = std::max(widest, static_cast<int>(width));
        }
        // For a widest text of 300 pixels and a margin of 16, the column becomes 316 wide.
        list->SetColumnWidth(column, widest + margin);
    }
    list->Thaw();
}

wxDialog* CreateEditorShortcutsDialog(wxWindow* parent)
{
    const wxString title = _("Editor keyboard shortcuts");
    auto* dialog = new wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog");
    dialog->SetSize(dialog->FromDIP(wxSize(740, 600)));
    const int border = dialog->FromDIP(12);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* intro = new wxStaticText(dialog, wxID_ANY,
                                   _("These shortcuts work when the note editor has focus. Some depend on "
                                     "the note format or editor settings."));
    intro->Wrap(dialog->FromDIP(680));
    sizer->Add(intro, 0, wxEXPAND | wxALL, border);
    auto* hide = new wxCheckBox(dialog, wxID_ANY, _("Hide well-known shortcuts"));
    // SetValue sends no check box event, so the first fill is done by a direct call below.
    hide->SetValue(true);
    sizer->Add(hide, 0, wxLEFT | wxRIGHT | wxBOTTOM, border);
    auto* list =
        new wxListCtrl(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, wxDefaultValidator, "listCtrl");
    list->SetName(title);
    list->AppendColumn(_("Shortcut"), wxLIST_FORMAT_LEFT);
    list->AppendColumn(_("Action"), wxLIST_FORMAT_LEFT);
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, border);
    if (wxSizer* buttons = dialog->CreateButtonSizer(wxCLOSE))
        sizer->Add(buttons, 0, wxEXPAND | wxALL, border);

    auto rows = std::make_shared<std::vector<ShortcutRow>>(BuildEditorShortcutRows());
    FillShortcutList(list, *rows, hide->GetValue());
    // The shared pointer is captured by value, so the handler keeps the table alive as long as it
    // is bound.
    hide->Bind(wxEVT_CHECKBOX,
               [list, rows](wxCommandEvent& event) { FillShortcutList(list, *rows, event.IsChecked()); });
    // The button calls Close, which raises the close event, and that handler destroys the dialog.
    // Destroy is used instead of delete because events may still be pending for the window.
    dialog->Bind(
        wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->Close(); }, wxID_CLOSE);
    dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent&) { dialog->Destroy(); });
    // There is no Cancel button for Escape to press, so it is tied to the Close button and takes
    // the same path.
    dialog->SetEscapeId(wxID_CLOSE);

    dialog->SetSizer(sizer);
    // Wide enough to show both columns whole (within the screen): GTK's
    // overlay scroll bars do not show that a row goes on.
    const int columns = list->GetColumnWidth(0) + list->GetColumnWidth(1) +
                        wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list) + dialog->FromDIP(8);
    // The new dialog has not been placed yet, so the parent, when there is one, decides which
    // screen limits the width.
    const int screen = wxDisplay(wxDisplay::GetFromWindow(parent ? parent : dialog)).GetClientArea().width;
    // The column total comes from the fill above and already includes a scroll bar and some slack;
    // this adds both borders and the window frame. Example at 100% scaling: columns 900, borders
    // 24 and no frame make 924, so the 740 wide dialog grows to 924, or to 800 on a screen 800
    // wide.
    const int wanted = columns + 2 * border + (dialog->GetSize().x - dialog->GetClientSize().x);
    if (wanted > dialog->GetSize().x)
        dialog->SetSize(std::min(wanted, screen), dialog->GetSize().y);
    dialog->Layout();
    dialog->SetMinSize(dialog->FromDIP(wxSize(480, 320)));
    dialog->CentreOnParent();
    WindowPlacement::CentreOnParentWhenMapped(dialog);
    dialog->Show();
    return dialog;
}

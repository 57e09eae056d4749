// The Options dialog: a page tree on the left, the current page in a
// scrolled viewport on the right, OK applying every page in a fixed order,
// live previews undone on Cancel, and live re-scaling with Ctrl + wheel.
#pragma once

#include "appearance/InterfaceScale.h"
#include "markdown/MarkdownHtml.h"

#include <memory>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/treectrl.h>

class COPAdvanced;
class COPApplicationFilter;
class COPBackup;
class COPDatabase;
class COPGeneral;
class COPHotKeys;
class COPInterface;
class COPSync;
class FluentComboBox;
class FluentToggle;
class OptionsHost;
class OptionsTree;
class wxBoxSizer;
class wxPanel;
class wxSizer;
class wxSizerItem;
class wxStaticText;

// The scrolled host of the pages; window name "SettingsPages".
class OptionsViewport : public wxScrolledWindow
{
public:
    OptionsViewport(wxWindow* parent, wxWindowID id);
};

class COptionsDlg : public wxDialog
{
public:
    class wxOPTreeItemData : public wxTreeItemData
    {
    public:
        explicit wxOPTreeItemData(wxWindow* page) : m_page(page) {}
        wxWindow* GetPage() const { return m_page; }

    private:
        wxWindow* m_page;
    };

    COptionsDlg(OptionsHost& host, wxWindow* parent, wxWindowID id = 10000,
                const wxString& title = _("Options"), const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(600, 446),
                long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxTAB_TRAVERSAL);
    ~COptionsDlg() override;

    bool Show(bool show = true) override;
    // The work area of the display that shows the dialog (its parent while
    // hidden), else of the primary display.
    virtual wxRect GetDisplayWorkArea() const;
    void FitToDisplay(wxSize wanted, bool centre);

    // Re-scaling of the open dialog to another interface scale.
    void ApplyInterfaceScale(double scale);
    bool HandleCtrlMouseWheel(wxMouseEvent& event);
    double GetCurrentScale() const { return m_currentScale; }

    // The application's event filter hands every wheel event here; true when
    // an open Options dialog consumed it.
    static bool RouteMouseWheel(wxMouseEvent& event);

    // Selects the page with this tree label; false when there is none.
    bool SelectPage(const wxString& label);
    wxString GetCurrentPageLabel() const { return m_pageLabel; }
    wxWindow* GetCurrentPage() const;

    bool IsRestartNeeded() const { return m_restartNeeded; }
    bool WasApplied() const { return m_applied; }
    // The Database page's "Set password": the caller runs it once the dialog closed.
    void RequestSetPasswordAfterClose() { m_setPasswordAfterClose = true; }
    bool WantsSetPasswordAfterClose() const { return m_setPasswordAfterClose; }

    // The OK sequence; false when a page refused (the dialog stays open).
    bool ApplyPages();

    // The Markdown preview page.
    void SetMarkdownPreviewControls(const MarkdownHtml::RenderOptions& options);
    MarkdownHtml::RenderOptions GetMarkdownPreviewControls() const;
    void UpdateMarkdownPreview();
    void ResetMarkdownPreviewDefaults();
    bool IsMarkdownPreviewOverridden() const { return m_markdownOverride; }
    FluentComboBox* GetMarkdownChoice(int index) const { return m_markdownChoices[index]; }
    FluentToggle* GetMarkdownTableBorders() const { return m_markdownTableBorders; }
    FluentComboBox* GetMarkdownExternalImages() const { return m_markdownExternalImages; }

    OptionsTree* GetTree() const { return m_tree; }
    OptionsViewport* GetViewport() const { return m_viewport; }
    COPGeneral* GetGeneralPage() const { return m_general.get(); }
    COPHotKeys* GetHotKeyPage() const { return m_hotKeys.get(); }
    COPInterface* GetInterfacePage() const { return m_interface.get(); }
    wxPanel* GetMarkdownPage() const { return m_markdownPage; }
    COPDatabase* GetDatabasePage() const { return m_database.get(); }
    COPBackup* GetBackupPage() const { return m_backup.get(); }
    COPSync* GetSyncPage() const { return m_sync.get(); }
    COPAdvanced* GetAdvancedPage() const { return m_advanced.get(); }
    COPApplicationFilter* GetApplicationFilterPage() const { return m_applicationFilter.get(); }

private:
    struct WindowRecord
    {
        wxWindow* window;
        wxFont font;
        wxSize minSize;
        wxBitmap bitmap;
    };
    struct SizerRecord
    {
        wxSizer* sizer;
        wxSize minSize;
    };
    struct SizerItemRecord
    {
        wxSizerItem* item;
        int border;
        wxSize spacer;
    };

    void CreateControls();
    void CreatePagesAndFillTree();
    void CreateMarkdownPreviewPage();
    void AddPage(wxWindow* page, bool flexibleHeight, wxSize& common);
    wxTreeItemId AppendPage(const wxTreeItemId& parent, const wxString& label, int image, wxWindow* page);
    void SelectSavedPage();
    void RelayoutCurrentPage();
    void ScrollFocusIntoView();
    void SaveMarkdownPreview();
    void RemoveMarkdownPreview();
    void SnapshotWindow(wxWindow* window);
    void SnapshotSizer(wxSizer* sizer);

    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnPageTreeSelChanging(wxTreeEvent& event);
    void OnPageTreeSelChanged(wxTreeEvent& event);
    void OnOkClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);

    // Re-scaling state.
    std::vector<WindowRecord> m_windowSnapshot;
    std::vector<SizerRecord> m_sizerSnapshot;
    std::vector<SizerItemRecord> m_itemSnapshot;
    WheelStepAccumulator m_wheel;
    double m_currentScale = 1.0;
    double m_baseScale = 1.0;

    OptionsHost& m_host;
    bool m_applied = false;
    bool m_markdownOverride = false;
    bool m_setPasswordAfterClose = false;
    wxBoxSizer* m_pagesSizer = nullptr;
    OptionsViewport* m_viewport = nullptr;
    wxSize m_pageAreaSize;
    wxPanel* m_header = nullptr;
    wxStaticText* m_title = nullptr;
    OptionsTree* m_tree = nullptr;

    std::unique_ptr<COPGeneral> m_general;
    std::unique_ptr<COPHotKeys> m_hotKeys;
    std::unique_ptr<COPInterface> m_interface;
    wxPanel* m_markdownPage = nullptr;
    FluentComboBox* m_markdownChoices[6] = {};
    FluentToggle* m_markdownTableBorders = nullptr;
    FluentComboBox* m_markdownExternalImages = nullptr;
    std::unique_ptr<COPDatabase> m_database;
    std::unique_ptr<COPBackup> m_backup;
    std::unique_ptr<COPSync> m_sync;
    std::unique_ptr<COPAdvanced> m_advanced;
    std::unique_ptr<COPApplicationFilter> m_applicationFilter;

    wxString m_pageLabel;
    bool m_restartNeeded = false;
};

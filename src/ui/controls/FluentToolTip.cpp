/*
 * Serves all registered windows with one shared manager and at most one current tip window. The
 * manager filters the program's events: pointer events lead to Update, which compares the target
 * under the pointer with the remembered one, and input such as keys and clicks hides the tip.
 * While there is a target a timer repeats that check, and once the target has stayed the same long
 * enough it has FluentToolTip wrap, size, place and show the text. The state has no locking, so
 * calls belong on the GUI thread.
 */
#include "ui/controls/FluentToolTip.h"

#include "appearance/ToolTipLayout.h"
#include "ui/appearance/InterfaceFont.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/platform/GtkWidgets.h"
#include "ui/platform/PointerPosition.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <wx/aui/auibar.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

namespace
{
class ToolTipManager : public wxEvtHandler, public wxEventFilter
{
public:
    // Built on first use, so no events are filtered until one of the free functions below is
    // called.
    static ToolTipManager& Get()
    {
        static ToolTipManager manager;
        return manager;
    }

    ~ToolTipManager() override
    {
        m_timer.Stop();
        // wxWidgets keeps a plain pointer to the filter, so it must be taken out before this
        // object is gone.
        wxEvtHandler::RemoveFilter(this);
    }

    void SetToolTip(wxWindow* window, const wxString& text)
    {
        window->SetToolTip(nullptr);
        // The tip may be showing the old text. A different text counts as a new target in Update,
        // which lifts the suppression and restarts the delay; setting the same text again leaves
        // the tip away until the target changes.
        if (window == m_current)
            Hide();
        if (text.empty())
            m_texts.erase(window);
        else
            m_texts[window] = text;
    }

    void SuppressNative(wxWindow* window)
    {
        window->SetToolTip(nullptr);
        GtkWidgets::DisableNativeToolTips(window);
        // From here on HitTest looks for tools inside this window, even if a text is also
        // registered for it.
        m_nativeSuppressed.insert(window);
        if (window == m_current)
        {
            HideTip();
            m_suppressed = true;
        }
    }

    // Hides the tip and keeps it away while the target stays the same, so it does not come back
    // after a click or key press under a resting pointer. Update lifts this when the target
    // changes.
    void Hide()
    {
        HideTip();
        m_suppressed = true;
    }

    FluentToolTip* Tip() const { return m_tip; }

    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        // The filter sees events from all windows, so destruction is noticed without binding to
        // each registered window.
        if (type == wxEVT_DESTROY)
            OnDestroyed(event.GetEventObject());
        else if (type == wxEVT_KEY_DOWN || type == wxEVT_CHAR || type == wxEVT_CHAR_HOOK ||
                 type == wxEVT_MOUSEWHEEL || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
                 type == wxEVT_MIDDLE_DOWN || type == wxEVT_COMBOBOX_DROPDOWN || type == wxEVT_MENU_OPEN ||
                 type == wxEVT_TOOL)
            // GTK's tool buttons take the mouse button themselves: their click
            // reaches the program only as the tool's command.
            Hide();
        else if ((type == wxEVT_ACTIVATE && !static_cast<wxActivateEvent&>(event).GetActive()) ||
                 (type == wxEVT_SHOW && !static_cast<wxShowEvent&>(event).IsShown()))
            HideIfInCurrentChain(event.GetEventObject());
        else if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW ||
                 type == wxEVT_TOOL_ENTER)
            Update();
        // The filter only watches: the event goes on to its normal handlers.
        return Event_Skip;
    }

private:
    // What the pointer is on. A null window means nothing to show; toolId tells the tools of one
    // toolbar apart and is wxID_NONE for a plain window.
    struct Target
    {
        wxWindow* window = nullptr;
        wxString text;
        int toolId = wxID_NONE;
    };

    ToolTipManager()
    {
        m_timer.SetOwner(this);
        Bind(wxEVT_TIMER, &ToolTipManager::OnTimer, this);
        wxEvtHandler::AddFilter(this);
    }

    // Unlike Hide, this leaves m_suppressed alone, so the next target can still get its tip.
    void HideTip()
    {
        if (m_tip)
            m_tip->Hide();
    }

    void OnDestroyed(wxObject* object)
    {
        if (object && object == static_cast<wxObject*>(m_current.get()))
        {
            HideTip();
            m_suppressed = true;
            m_current = nullptr;
            m_timer.Stop();
        }
        wxWindow* window = dynamic_cast<wxWindow*>(object);
        if (window)
        {
            // The maps hold plain pointers. Without this, a later window created at the same
            // address would inherit the old entry.
            m_texts.erase(window);
            m_nativeSuppressed.erase(window);
        }
    }

    void HideIfInCurrentChain(wxObject* object)
    {
        // Hiding or deactivating a window matters only if it is the current target or one of its
        // ancestors; events from other windows leave the tip alone.
        for (wxWindow* w = m_current; w; w = w->GetParent())
        {
            if (static_cast<wxObject*>(w) == object)
            {
                Hide();
                return;
            }
        }
    }

    Target HitTest() const
    {
        const std::optional<wxMouseState> mouse = PointerPosition::GetState();
        // With a button held, as in a drag, there is no target.
        if (!mouse || mouse->LeftIsDown() || mouse->MiddleIsDown() || mouse->RightIsDown())
            return {};
        const wxPoint position = mouse->GetPosition();
        wxWindow* window = wxFindWindowAtPoint(position);
        // Climbs to the nearest known ancestor, so a child without its own text shows that of the
        // window around it.
        while (window && !m_texts.count(window) && !m_nativeSuppressed.count(window))
            window = window->GetParent();
        if (!window || !window->IsShownOnScreen() || window->IsBeingDeleted())
            return {};
        wxWindow* top = wxGetTopLevelParent(window);
        wxTopLevelWindow* frame = dynamic_cast<wxTopLevelWindow*>(top);
        // Windows of an inactive frame get no tip.
        if (!frame || !frame->IsActive())
            return {};
        if (m_nativeSuppressed.count(window))
        {
            if (auto* aui = dynamic_cast<wxAuiToolBar*>(window))
            {
                const wxPoint client = aui->ScreenToClient(position);
                const wxAuiToolBarItem* item = aui->FindToolByPosition(client.x, client.y);
                if (!item || item->GetKind() == wxITEM_SEPARATOR || item->GetShortHelp().empty())
                    return {};
                return {window, item->GetShortHelp(), item->GetId()};
            }
            wxToolBar* toolbar = dynamic_cast<wxToolBar*>(window);
            if (!toolbar)
                return {};
            const wxPoint client = toolbar->ScreenToClient(position);
            // This inner position is a tool index, not the screen point of the same name above; a
            // negative value means no tool.
            const int position = GtkWidgets::ToolbarItemAt(toolbar, client.x, client.y);
            const wxToolBarToolBase* tool = position < 0 ? nullptr : toolbar->GetToolByPos(position);
            // Separators and embedded controls are not buttons and get no tip here.
            if (!tool || tool->GetStyle() != wxTOOL_STYLE_BUTTON || tool->GetShortHelp().empty())
                return {};
            return {window, tool->GetShortHelp(), tool->GetId()};
        }
        // The entry must exist: the climb stopped at a window known to one of the two containers,
        // and the other one was handled above.
        return {window, m_texts.at(window), wxID_NONE};
    }

    void Update()
    {
        const Target target = HitTest();
        // A change in any of the three starts over. Moving from one tool to the next keeps the
        // window but changes toolId, so the old tip goes and the full delay runs again.
        if (target.window != m_current.get() || target.toolId != m_currentToolId ||
            target.text != m_currentText)
        {
            HideTip();
            m_current = target.window;
            m_currentToolId = target.toolId;
            m_currentText = target.text;
            m_suppressed = false;
            m_changeTime = std::chrono::steady_clock::now();
            if (target.window)
                m_timer.Start(40);
            else
                m_timer.Stop();
        }
    }

    void OnTimer(wxTimerEvent&)
    {
        // Must come first: it may clear m_current or restart the delay that the tests below rely
        // on.
        Update();
        if (!m_current || m_suppressed || (m_tip && m_tip->IsShown()))
            return;
        if (std::chrono::steady_clock::now() - m_changeTime < std::chrono::seconds(1))
            return;
        wxWindow* parent = wxGetTopLevelParent(m_current);
        // The tip belongs to the top-level window of its target, so a target in another frame
        // needs a new one. The reference is cleared by hand so that the creation below happens at
        // once.
        if (m_tip && m_tip->GetParent() != parent)
        {
            m_tip->Destroy();
            m_tip = nullptr;
        }
        if (!m_tip)
            m_tip = new FluentToolTip(parent);
        wxWindow* target = m_current;
        if (!target->IsShownOnScreen() || target->IsBeingDeleted())
        {
            HideTip();
            return;
        }
        const std::optional<wxPoint> pointer = PointerPosition::Get();
        if (!pointer)
        {
            HideTip();
            return;
        }
        m_tip->ShowText(m_currentText, *pointer);
    }

    std::map<wxWindow*, wxString> m_texts;
    std::set<wxWindow*> m_nativeSuppressed;
    wxWeakRef<wxWindow> m_current;
    int m_currentToolId = wxID_NONE;
    wxString m_currentText;
    // A weak reference because the parent window owns the tip and deletes it when it is itself
    // destroyed; this then becomes null and a new tip is made when needed.
    wxWeakRef<FluentToolTip> m_tip;
    wxTimer m_timer;
    bool m_suppressed = false;
    std::chrono::steady_clock::time_point m_changeTime;
};

wxFont ToolTipFont()
{
    wxFont font = GetInterfaceFont();
    if (!font.IsOk())
        font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // One point above the interface font but never below 10: a size of 8 gives 10, and 11 gives
    // 12.
    font.SetFractionalPointSize(std::max(10.0, font.GetFractionalPointSize() + 1.0));
    return font;
}
} // namespace

FluentToolTip::FluentToolTip(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_NONE)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    ApplyWindowTheme(this);
    Bind(wxEVT_PAINT, &FluentToolTip::OnPaint, this);
}

FluentToolTip::~FluentToolTip() = default;

bool FluentToolTip::Show(bool show)
{
    // False means that the visibility did not change, so there is nothing to set up again.
    if (!wxPopupWindow::Show(show))
        return false;
    if (show)
    {
        // Mouse input goes to the windows below the tip.
        GtkWidgets::SetInputTransparent(this);
        Raise();
    }
    return true;
}

bool FluentToolTip::ShowText(const wxString& text, const wxPoint& mouse)
{
    Move(mouse);
    const int displayIndex = wxDisplay::GetFromPoint(mouse);
    if (displayIndex == wxNOT_FOUND && wxDisplay::GetCount() == 0)
        return false;
    // A point on no display, such as in a gap between monitors, falls back to the first display.
    const wxRect work = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    if (work.IsEmpty())
        return false;

    const int margin = FromDIP(4);
    const int padX = FromDIP(10);
    const int padY = FromDIP(8);
    const int availW = work.width - 2 * margin;
    const int availH = work.height - 2 * margin;
    // Text width without padding. At normal scale on a work area 1920 wide this is min(1912, 420)
    // - 20 = 400; the lower bound keeps it positive on tiny areas.
    const int limit = std::max(1, std::min(availW, FromDIP(420)) - 2 * padX);

    const wxFont font = ToolTipFont();
    SetFont(font);
    wxClientDC dc(this);
    dc.SetFont(font);
    m_lineHeight = dc.GetCharHeight() + FromDIP(2);
    // Holds dc by reference, so it is usable only during this call.
    const TextMeasure measure = [&dc](const wxString& line) { return dc.GetTextExtent(line).x; };

    int widest = 0;
    m_lines = WrapToolTipText(text, limit, measure, widest);
    // With 1032 available, padding of 8 and a line height of 20, (1032 - 16) / 20 gives 50 lines.
    // At least one line is kept.
    const int maxLines = std::max(1, (availH - 2 * padY) / std::max(1, m_lineHeight));
    TruncateToolTipLines(m_lines, static_cast<size_t>(maxLines), limit, measure, widest);

    const int width = std::min(widest + 2 * padX, availW);
    const int height = std::min(2 * padY + static_cast<int>(m_lines.size()) * m_lineHeight, availH);
    SetClientSize(width, height);
    const ToolTipBox box =
        PlaceToolTip(mouse.x, mouse.y, width, height, {work.x, work.y, work.width, work.height}, margin,
                     FromDIP(20), FromDIP(8));
    // The final place depends on the finished size, so it is set only now.
    Move(box.x, box.y);
    Refresh();
    Show();
    GtkWidgets::SetRoundedShape(this, width, height, FromDIP(4));
    return true;
}

void FluentToolTip::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const ThemeColours& colours = GetThemeColours();
    dc.SetBackground(wxBrush(colours.SurfaceBackground));
    // Fills the whole window first, since the rounded rectangle leaves the corners uncovered.
    dc.Clear();
    const wxSize size = GetClientSize();
    const int radius = FromDIP(4);
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (gc)
    {
        gc->SetBrush(wxBrush(colours.SurfaceBackground));
        gc->SetPen(wxPen(colours.Border, 1));
        // Cairo itself moves one-pixel lines onto the pixel centres.
        gc->DrawRoundedRectangle(0, 0, size.x - 1, size.y - 1, radius);
        // Ends the context's drawing before dc draws the text on top.
        gc.reset();
    }
    else
    {
        dc.SetBrush(wxBrush(colours.SurfaceBackground));
        dc.SetPen(wxPen(colours.Border, 1));
        dc.DrawRoundedRectangle(0, 0, size.x, size.y, radius);
    }
    dc.SetFont(GetFont());
    dc.SetTextForeground(colours.Text);
    // The offsets 8 and 10 must match padY and padX in ShowText, which sized the window for them.
    int y = FromDIP(8);
    for (const wxString& line : m_lines)
    {
        dc.DrawText(line, FromDIP(10), y);
        y += m_lineHeight;
    }
}

void SetFluentToolTip(wxWindow* window, const wxString& text)
{
    if (window)
        ToolTipManager::Get().SetToolTip(window, text);
}

void SuppressNativeToolTips(wxWindow* window)
{
    if (window)
        ToolTipManager::Get().SuppressNative(window);
}

void HideFluentToolTip()
{
    ToolTipManager::Get().Hide();
}

FluentToolTip* GetFluentToolTipWindow()
{
    // May be a hidden window; it still belongs to its parent, so the caller must not delete it.
    return ToolTipManager::Get().Tip();
}

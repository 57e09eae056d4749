#include "ui/platform/WindowPlacement.h"

#include <algorithm>
#include <cstring>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <map>
#include <memory>
#include <vector>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

namespace WindowPlacement
{
namespace
{
GdkWindow* MappedGdkWindow(const wxTopLevelWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdk && gdk_window_is_visible(gdk) ? gdk : nullptr;
}
// GTK too sends a place only when it differs from the last it asked for,
// which the window manager may have overruled: the request goes to the
// server itself, with wx's record brought along.
void MoveFrame(wxTopLevelWindow* window, const wxPoint& place)
{
    window->Move(place);
    if (GdkWindow* gdk = MappedGdkWindow(window))
        gdk_window_move(gdk, place.x, place.y);
}
struct Placing
{
    wxRect target;
    std::vector<std::function<void()>> whenPlaced;
};
std::map<const wxTopLevelWindow*, Placing>& PlacingWindows()
{
    static std::map<const wxTopLevelWindow*, Placing> windows;
    return windows;
}
bool InsideADisplay(const wxRect& rect)
{
    for (unsigned int i = 0; i < wxDisplay::GetCount(); ++i)
        if (wxDisplay(i).GetClientArea().Contains(rect))
            return true;
    return false;
}
} // namespace

bool HasWindowManager()
{
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display))
    {
        const char* name = gdk_x11_screen_get_window_manager_name(gdk_display_get_default_screen(display));
        return name && std::strcmp(name, "unknown") != 0;
    }
#endif
    return true;
}

bool GetFrameRect(const wxTopLevelWindow* window, wxRect& rect)
{
    GdkWindow* gdk = MappedGdkWindow(window);
    if (!gdk)
        return false;
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    rect = wxRect(frame.x, frame.y, frame.width, frame.height);
    return frame.width > 0 && frame.height > 0;
}

void RequestRect(wxTopLevelWindow* window, const wxRect& rect)
{
    if (!window || !MappedGdkWindow(window))
        return;
    // Once the window manager is done with the mapping.
    wxWeakRef<wxTopLevelWindow> weak(window);
    window->CallAfter(
        [weak, rect]
        {
            GdkWindow* gdk = weak ? MappedGdkWindow(weak.get()) : nullptr;
            wxRect now;
            if (!gdk || !GetFrameRect(weak.get(), now))
                return;
            if (now.GetSize() != rect.GetSize() && !InsideADisplay(rect))
            {
                // A window manager keeps an edge that grows while the opposite
                // one stays on the screen (openbox pulls a window reaching past
                // the right edge back whole), so the size of a window that
                // reaches past the edge goes first, where the window is; the
                // caller asks for the place once the server has the size.
                // The frame's share is what the server shows now (wx may not
                // know it yet), and the request goes to the server itself
                // (GTK skips a size it asked for before).
                const int frameWidth = now.width - gdk_window_get_width(gdk);
                const int frameHeight = now.height - gdk_window_get_height(gdk);
                if (frameWidth >= 0 && frameHeight >= 0 && frameWidth + frameHeight > 0 &&
                    rect.width > frameWidth && rect.height > frameHeight)
                {
                    gdk_window_resize(gdk, rect.width - frameWidth, rect.height - frameHeight);
                    return;
                }
                // A frame the window manager has not made yet reads no larger
                // than the window: wx's own idea of the frame then.
                if (weak->GetSize() == rect.GetSize())
                    weak->SetSize(rect.width + 1, rect.height + 1);
                weak->SetSize(rect.width, rect.height);
                return;
            }
            if (now.GetPosition() != rect.GetPosition())
                MoveFrame(weak.get(), rect.GetPosition());
            if (now.GetSize() == rect.GetSize())
                return;
            if (weak->GetSize() == rect.GetSize())
                weak->SetSize(rect.width + 1, rect.height + 1);
            weak->SetSize(rect.width, rect.height);
        });
}

void WhenFirstMapped(wxTopLevelWindow* window, std::function<void()> placed)
{
    if (!window)
        return;
    // Looked for from the showing on: the toolkit's map event does not reach
    // a handler connected after wx's own.
    auto call = std::make_shared<std::function<void()>>(std::move(placed));
    wxWeakRef<wxTopLevelWindow> weak(window);
    window->Bind(wxEVT_SHOW,
                 [weak, call](wxShowEvent& event)
                 {
                     event.Skip();
                     if (!event.IsShown() || !*call)
                         return;
                     auto* timer = new wxTimer;
                     auto tries = std::make_shared<int>(0);
                     timer->Bind(wxEVT_TIMER,
                                 [weak, call, timer, tries](wxTimerEvent&)
                                 {
                                     wxTopLevelWindow* shown = weak.get();
                                     wxRect rect;
                                     if (shown && !GetFrameRect(shown, rect) && ++*tries < 500)
                                         return;
                                     timer->Stop();
                                     wxTheApp->CallAfter([timer] { delete timer; });
                                     std::function<void()> run = std::move(*call);
                                     *call = nullptr;
                                     if (shown && run)
                                         run();
                                 });
                     timer->Start(10);
                 });
}

namespace
{
// Centres a mapped dialog on its parent inside the area. Again after the
// parent's placing: on where the parent ended up, unless that is where the
// dialog was centred before.
void CentreOnParent(wxTopLevelWindow* window, const wxRect& givenArea, const wxRect* centredBefore)
{
    wxRect rect;
    if (!GetFrameRect(window, rect))
        return;
    auto* parent = dynamic_cast<wxTopLevelWindow*>(window->GetParent());
    if (parent && parent->IsShown() && !parent->IsIconized())
    {
        wxRect parentRect;
        const auto placing = PlacingWindows().find(parent);
        if (placing != PlacingWindows().end() && !parent->IsMaximized() && !parent->IsFullScreen())
        {
            parentRect = placing->second.target;
            wxWeakRef<wxTopLevelWindow> weak(window);
            placing->second.whenPlaced.push_back(
                [weak, givenArea, parentRect]
                {
                    if (weak && weak->IsShown())
                        CentreOnParent(weak.get(), givenArea, &parentRect);
                });
        }
        else if (centredBefore)
        {
            if (!GetFrameRect(parent, parentRect))
                parentRect = parent->GetRect();
            if (parentRect == *centredBefore)
                return;
        }
        else
        {
            // wx's record of the parent is where it goes; right after its
            // first showing that may not be known yet.
            parentRect = parent->GetRect();
            const wxSize least(std::max(parent->GetMinSize().x, 100), std::max(parent->GetMinSize().y, 100));
            if (parentRect.width < least.x || parentRect.height < least.y)
                GetFrameRect(parent, parentRect);
        }
        if (parentRect.width > 0 && parentRect.height > 0)
            rect = rect.CentreIn(parentRect);
    }
    else if (centredBefore)
        return;
    wxRect area = givenArea;
    if (area.width <= 0 || area.height <= 0)
    {
        const int index =
            wxDisplay::GetFromPoint(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned int>(index)).GetClientArea();
    }
    rect.x = std::max(area.x, std::min(rect.x, area.GetRight() + 1 - rect.width));
    rect.y = std::max(area.y, std::min(rect.y, area.GetBottom() + 1 - rect.height));
    MoveFrame(window, rect.GetPosition());
}
} // namespace

void CentreOnParentWhenMapped(wxTopLevelWindow* dialog, const wxRect& givenArea)
{
    wxWeakRef<wxTopLevelWindow> weak(dialog);
    WhenFirstMapped(dialog,
                    [weak, givenArea]
                    {
                        if (weak)
                            CentreOnParent(weak.get(), givenArea, nullptr);
                    });
}

void BeginPlacing(const wxTopLevelWindow* window, const wxRect& target)
{
    if (window && target.width > 0 && target.height > 0)
        PlacingWindows()[window].target = target;
}

void EndPlacing(const wxTopLevelWindow* window)
{
    const auto placing = PlacingWindows().find(window);
    if (placing == PlacingWindows().end())
        return;
    const std::vector<std::function<void()>> whenPlaced = std::move(placing->second.whenPlaced);
    PlacingWindows().erase(placing);
    for (const auto& call : whenPlaced)
        call();
}

void ForgetPlacing(const wxTopLevelWindow* window)
{
    PlacingWindows().erase(window);
}

bool IsPlacing(const wxTopLevelWindow* window)
{
    return PlacingWindows().count(window) != 0;
}
} // namespace WindowPlacement

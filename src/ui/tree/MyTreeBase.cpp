/*
 * Draws a wxTreeCtrl's rows itself: full-width highlights, connecting lines, chevrons, icons and
 * shortened labels, while the toolkit keeps the items, layout and input handling. InitAppearance
 * must run once the window exists; it binds the handlers, reads the options and sets the row
 * height. OnPaint then walks the shown items and hands the rows that need painting to PaintItem.
 * Input, scroll and tree events share one hover rectangle, which they clear and mouse motion sets
 * again. The row height is written into the toolkit's own line height and reapplied wherever the
 * toolkit may have replaced it.
 */
#include "ui/tree/MyTreeBase.h"

#include "appearance/InterfaceScale.h"
#include "ui/appearance/FluentIcons.h"
#include "ui/appearance/ThemeColours.h"
#include "ui/platform/PointerPosition.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <wx/config.h>
#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/utils.h>

// The abstract form registers the class with wx's runtime type information but without a factory,
// so wx cannot create it by name.
wxIMPLEMENT_ABSTRACT_CLASS(MyTreeBase, wxTreeCtrl);

namespace
{
// Clamping happens in long, before the narrowing cast, so a huge configured number becomes 200
// instead of wrapping.
int ClampRowPercent(long value)
{
    return static_cast<int>(std::clamp<long>(value, 75, 200));
}

// Half-open: the expander button spans six pixels either side of its column.
constexpr int kExpanderHalf = 6;
} // namespace

// Constant false, so the callers below take their themed branch: secondary text colour for images,
// toolkit lines off, and a full repaint on sideways scrolling.
bool IsHighContrast()
{
    return false;
}

MyTreeBase::MyTreeBase()
{
    // These two are bound at construction, so they can fire before InitAppearance; the steps they
    // call return early while there is no window handle or no captured base style.
    Bind(wxEVT_DPI_CHANGED, &MyTreeBase::OnDpiChanged, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &MyTreeBase::OnSysColourChanged, this);
}

MyTreeBase::~MyTreeBase()
{
    // The toolkit's destructor deletes the items too, but its delete events
    // would then reach the handlers bound here after this object is gone.
    DeleteAllItems();
}

// Call once, after the window is created: the image and row height steps return without effect
// when there is no handle, and a second call would bind the handlers twice.
void MyTreeBase::InitAppearance()
{
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the background being
    // erased separately before each paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const ThemeColours& colours = GetThemeColours();
    SetBackgroundColour(colours.ControlBackground);
    SetForegroundColour(colours.Text);

    Bind(wxEVT_PAINT, &MyTreeBase::OnPaint, this);
    Bind(wxEVT_MOTION, &MyTreeBase::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, &MyTreeBase::OnMouseLeave, this);
    Bind(wxEVT_KEY_DOWN, &MyTreeBase::OnKeyDownEvent, this);
    auto button = [this](wxMouseEvent& event) { OnMouseButton(event); };
    Bind(wxEVT_LEFT_DOWN, button);
    Bind(wxEVT_LEFT_UP, button);
    Bind(wxEVT_LEFT_DCLICK, button);
    Bind(wxEVT_RIGHT_DOWN, button);
    Bind(wxEVT_MOUSEWHEEL, button);
    auto clear = [this](wxEvent& event) { OnClearingEvent(event); };
    Bind(wxEVT_MOVE, clear);
    Bind(wxEVT_SIZE, clear);
    Bind(wxEVT_SET_FOCUS, clear);
    Bind(wxEVT_KILL_FOCUS, clear);
    Bind(wxEVT_SHOW, clear);
    // Removing a branch or the whole tree sends one event per item: only a
    // deletion that finds a hover asks the X server for the pointer.
    auto deleted = [this](wxTreeEvent& event)
    {
        if (!m_hotRect.IsEmpty())
            ClearHotItem();
        // Skipping passes the event on, so handlers elsewhere and the toolkit still see it. The
        // other handlers bound here do the same, except OnPaint, which does the whole job.
        event.Skip();
    };
    Bind(wxEVT_TREE_DELETE_ITEM, deleted);
    Bind(wxEVT_TREE_ITEM_EXPANDED, clear);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, clear);
    Bind(wxEVT_TREE_SEL_CHANGED, clear);
    auto scroll = [this](wxScrollWinEvent& event) { OnScrollEvent(event); };
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
          wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, scroll);

    ApplyOptions();
    // The style is captured before ApplySystemStyle adds wxTR_NO_LINES. Read afterwards, it would
    // make m_drawLines false and DrawTreeLines would draw nothing.
    m_baseStyle = GetWindowStyleFlag();
    m_drawLines = !(m_baseStyle & wxTR_NO_LINES);
    ApplySystemStyle();
    // ShowIcons returns early when the setting equals the current one, so ApplyOptions alone does
    // not guarantee that the image list has been built.
    RebuildImageList();
    UpdateRowHeight();
}

int MyTreeBase::ReadRowHeightOption()
{
    long value = 100;
    // Passing false keeps wx from creating a configuration object on demand; without one the
    // default of 100 stands.
    if (wxConfigBase* config = wxConfigBase::Get(false))
        value = config->ReadLong("/Options/TreeRowHeight", 100);
    const int clamped = ClampRowPercent(value);
    // Rounds to the nearest multiple of five: 92 gives 94 / 5 * 5 = 90, while 93 gives 95. The
    // limits 75 and 200 are multiples of five themselves, so rounding stays in range.
    return ClampRowPercent((clamped + 2) / 5 * 5);
}

bool MyTreeBase::ReadSelectionStyleOption()
{
    wxConfigBase* config = wxConfigBase::Get(false);
    // Just the value 1 selects the alternative style; a missing configuration or another number
    // gives style 0.
    return config && config->ReadLong("/Options/TreeSelectionStyle", 0) == 1;
}

void MyTreeBase::ApplyOptions()
{
    m_selectionStyle = ReadSelectionStyleOption() ? 1 : 0;
    m_rowHeightPercent = ReadRowHeightOption();
    UpdateRowHeight();
    bool show = true;
    if (wxConfigBase* config = wxConfigBase::Get(false))
        show = config->ReadBool("/Options/ShowNoteIcons", true);
    ShowIcons(show);
}

// Applies values directly, without reading or writing the configuration. The percentage is clamped
// but not rounded to steps of five, so 93 stays 93 here.
void MyTreeBase::SetRowStyle(int rowHeightPercent, int selectionStyle)
{
    m_selectionStyle = selectionStyle;
    m_rowHeightPercent = ClampRowPercent(rowHeightPercent);
    UpdateRowHeight();
}

void MyTreeBase::ShowIcons(bool show)
{
    if (show == m_showIcons)
        return;
    m_showIcons = show;
    RebuildImageList();
    ClearHotItem();
    Refresh(false);
}

// Scales a base height by the percentage, then keeps room for the text. With FromDIP leaving sizes
// unchanged, a font scale of 1 and 24-pixel characters, the base is max(28, 32) = 32; 75 percent
// gives 24, but the floor of max(16, 28) raises the row to 28.
int MyTreeBase::ComputeRowHeight() const
{
    const int minimum = FromDIP(static_cast<int>(std::lround(28 * GetInterfaceFontScale())));
    const int charHeight = GetCharHeight();
    const int base = std::max(minimum, FromDIP(8) + charHeight);
    const int row = static_cast<int>(std::lround(base * m_rowHeightPercent / 100.0));
    const int floor = std::max(FromDIP(16), FromDIP(4) + charHeight);
    return std::max(row, floor);
}

void MyTreeBase::UpdateRowHeight()
{
    if (!GetHandle())
        return;
    m_rowHeightPx = ComputeRowHeight();
    ApplyRowHeight();
    UpdateLayout();
    ClearHotItem();
    Refresh(false);
}

void MyTreeBase::ApplyRowHeight()
{
    // The toolkit recomputes its line height from the font and the images;
    // ours wins.
    if (m_rowHeightPx > 0 && m_lineHeight != m_rowHeightPx)
    {
        m_lineHeight = m_rowHeightPx;
        // Marking the layout dirty makes the toolkit recompute item positions; those already
        // stored were worked out with the former height.
        m_dirty = true;
    }
}

void MyTreeBase::UpdateLayout()
{
    ApplyRowHeight();
    // A frozen window keeps its dirty flag, so the layout is done by a later call. OnPaint covers
    // the case where it is still dirty at that point.
    if (m_dirty && !IsFrozen())
        DoDirtyProcessing();
}

void MyTreeBase::OnInternalIdle()
{
    // Must precede the base call, whose idle work lays out a dirty tree and would otherwise use
    // the toolkit's own line height.
    ApplyRowHeight();
    wxTreeCtrl::OnInternalIdle();
}

void MyTreeBase::RebuildImageList()
{
    if (!GetHandle())
        return;
    const wxColour colour = IsHighContrast() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                             : GetThemeColours().SecondaryText;
    wxVector<wxBitmapBundle> images;
    if (m_showIcons)
    {
        // The order matters: index 0 is the document and index 1 the code image, and PaintItem
        // picks its icon by comparing the item's image index with 1. PaintItem fetches its own
        // bitmaps rather than drawing from this list.
        images.push_back(FluentIcons::Get(FLUENT_DOCUMENT_TEXT_16_REGULAR, colour, wxSize(16, 16)));
        images.push_back(FluentIcons::Get(FLUENT_CODE_16_REGULAR, colour, wxSize(16, 16)));
    }
    SetImages(images);
    // SetImages makes the toolkit recompute its line height, so ours is put back straight away.
    ApplyRowHeight();
}

void MyTreeBase::ApplySystemStyle()
{
    // A zero base style is taken to mean that InitAppearance has not captured it yet; going on
    // would replace the window's real style.
    if (!GetHandle() || m_baseStyle == 0)
        return;
    // The toolkit's lines are switched off because DrawTreeLines paints them from m_drawLines,
    // which still reflects the style before this change.
    SetWindowStyleFlag(IsHighContrast() ? m_baseStyle
                                        : m_baseStyle | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT);
}

bool MyTreeBase::SetFont(const wxFont& font)
{
    const bool changed = wxTreeCtrl::SetFont(font);
    // Cached labels were shortened with measurements of the old font, so they are dropped before
    // the new height triggers a repaint.
    ForgetLabels();
    if (changed)
        UpdateRowHeight();
    return changed;
}

void MyTreeBase::SetItemDropHighlight(const wxTreeItemId& item, bool highlight)
{
    if (!item.IsOk())
        return;
    // Both insert and erase report whether the set really changed, so repeating the same request
    // during a drag repaints nothing.
    const bool changed =
        highlight ? m_dropHighlighted.insert(item.GetID()).second : m_dropHighlighted.erase(item.GetID()) > 0;
    wxRect rect;
    if (changed && GetBoundingRect(item, rect, true))
        RefreshRect(wxRect(0, rect.y, GetClientSize().x, rect.height));
}

bool MyTreeBase::IsItemDropHighlighted(const wxTreeItemId& item) const
{
    return item.IsOk() && m_dropHighlighted.count(item.GetID()) > 0;
}

void MyTreeBase::RefreshRect(const wxRect& rect)
{
    // An empty rectangle stands for no row, which lets callers pass an old or new hover without
    // checking it first.
    if (!rect.IsEmpty())
        Refresh(false, &rect);
}

// Drops the hover and records where the pointer is now. UpdateHotItem ignores motion at that same
// screen position, so a row sliding under a resting pointer does not light up until the pointer
// really moves. If the position is unknown, the next motion event is accepted.
void MyTreeBase::ClearHotItem()
{
    const std::optional<wxPoint> pointer = PointerPosition::Get();
    m_lastMousePos = pointer.value_or(wxPoint());
    m_lastMousePosValid = pointer.has_value();
    const wxRect old = m_hotRect;
    m_hotRect = wxRect();
    RefreshRect(old);
}

void MyTreeBase::UpdateHotItem(const wxPoint& clientPoint)
{
    // Screen coordinates are compared because client ones would change if the window moved under a
    // still pointer.
    const wxPoint screen = ClientToScreen(clientPoint);
    if (m_lastMousePosValid && screen == m_lastMousePos)
        return;
    m_lastMousePos = screen;
    m_lastMousePosValid = true;

    wxRect hot;
    const wxSize client = GetClientSize();
    // The window lookup rejects points where another window lies on top, even though they fall
    // inside this client area.
    if (wxFindWindowAtPoint(screen) == this && wxRect(client).Contains(clientPoint))
    {
        // Hit testing relies on stored item positions, so a pending layout has to be finished
        // first.
        UpdateLayout();
        int flags = 0;
        const wxTreeItemId item = HitTest(clientPoint, flags);
        wxRect text;
        if (item.IsOk() && GetBoundingRect(item, text, true))
            hot = wxRect(0, text.y, client.x, text.height);
    }
    if (hot == m_hotRect)
        return;
    const wxRect old = m_hotRect;
    // The new rectangle is stored before the refreshes because PaintItem reads m_hotRect to decide
    // which row is highlighted.
    m_hotRect = hot;
    RefreshRect(old);
    RefreshRect(hot);
}

void MyTreeBase::OnDpiChanged(wxDPIChangedEvent& event)
{
    // The label cache key holds font, width and text but not the resolution, so the labels must be
    // forgotten explicitly here.
    ForgetLabels();
    RebuildImageList();
    UpdateRowHeight();
    event.Skip();
}

void MyTreeBase::OnSysColourChanged(wxSysColourChangedEvent& event)
{
    ForgetLabels();
    ApplySystemStyle();
    RebuildImageList();
    Refresh(false);
    event.Skip();
}

void MyTreeBase::OnMouseMove(wxMouseEvent& event)
{
    UpdateHotItem(event.GetPosition());
    event.Skip();
}

void MyTreeBase::OnMouseLeave(wxMouseEvent& event)
{
    ClearHotItem();
    event.Skip();
}

void MyTreeBase::OnClearingEvent(wxEvent& event)
{
    ClearHotItem();
    event.Skip();
}

void MyTreeBase::OnScrollEvent(wxScrollWinEvent& event)
{
    ClearHotItem();
    // Rows are painted across the whole width: a sideways scroll moves them.
    if (event.GetOrientation() == wxHORIZONTAL && !IsHighContrast())
        Refresh(false);
    event.Skip();
}

void MyTreeBase::OnKeyDownEvent(wxKeyEvent& event)
{
    ClearHotItem();
    // The toolkit handles the key right after this handler and sends the
    // selection change from there; the mark ends with this round of events.
    m_selChangedByKeyboard = true;
    CallAfter([this] { m_selChangedByKeyboard = false; });
    event.Skip();
}

void MyTreeBase::OnMouseButton(wxMouseEvent& event)
{
    // A click ends the keyboard mark at once, without waiting for the deferred reset, so a
    // selection change it causes is not counted as a key press.
    m_selChangedByKeyboard = false;
    ClearHotItem();
    event.Skip();
}

// Returns the expander's centre in client coordinates. With an indent of 20, an item two parents
// deep sits at 40 when the root is hidden and at 60 when it is shown, less any horizontal scroll.
int MyTreeBase::ExpanderColumn(const wxTreeItemId& item) const
{
    // The toolkit puts the expander of a level-n item at n indents (one more
    // when the root is shown).
    int level = 0;
    for (wxTreeItemId parent = GetItemParent(item); parent.IsOk(); parent = GetItemParent(parent))
        ++level;
    int x = level * static_cast<int>(GetIndent());
    if (!HasFlag(wxTR_HIDE_ROOT))
        x += static_cast<int>(GetIndent());
    int sx = 0, sy = 0;
    CalcScrolledPosition(x, 0, &sx, &sy);
    return sx;
}

// Returns false, leaving rect untouched, when the item has no button or no bounding rectangle.
bool MyTreeBase::GetExpanderRect(const wxTreeItemId& item, wxRect& rect) const
{
    wxRect text;
    if (!item.IsOk() || !HasFlag(wxTR_HAS_BUTTONS) || !ItemHasChildren(item) ||
        !GetBoundingRect(item, text, true))
        return false;
    const int x = ExpanderColumn(item);
    const int mid = text.y + text.height / 2;
    // The extra pixel is the centre column: for x = 40 the rectangle covers 34 to 46, 13 pixels
    // wide.
    rect = wxRect(x - kExpanderHalf, mid - kExpanderHalf, 2 * kExpanderHalf + 1, 2 * kExpanderHalf + 1);
    return true;
}

// Lists the rows from top to bottom, including those scrolled out of view; children of collapsed
// items are left out.
std::vector<wxTreeItemId> MyTreeBase::GetShownItems() const
{
    std::vector<wxTreeItemId> rows;
    ForEachShownItem(
        [&rows](const wxTreeItemId& item, const wxTreeItemId&)
        {
            rows.push_back(item);
            return ShownWalk::Next;
        });
    return rows;
}

// Walks the rows in display order with a stack of levels instead of recursion. For a hidden root
// holding expanded A, with child A1, and then B, it visits A, A1, B. Each level reads one sibling
// ahead, so the visitor gets nextSibling at no extra search; for that reason the visitor must not
// delete items.
void MyTreeBase::ForEachShownItem(
    const std::function<ShownWalk(const wxTreeItemId& item, const wxTreeItemId& nextSibling)>& visit) const
{
    const wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return;
    // Children are walked with the toolkit's cookies: its sibling calls
    // search the parent's whole list on every step.
    struct Level
    {
        wxTreeItemId parent;
        wxTreeItemIdValue cookie = nullptr;
        wxTreeItemId next;
    };
    std::vector<Level> levels;
    auto enter = [this, &levels](const wxTreeItemId& parent)
    {
        Level level;
        level.parent = parent;
        const wxTreeItemId first = GetFirstChild(parent, level.cookie);
        level.next = first.IsOk() ? GetNextChild(parent, level.cookie) : wxTreeItemId();
        levels.push_back(level);
        return first;
    };
    // A hidden root is entered without being visited and whether or not it counts as expanded. A
    // shown root is visited with no level on the stack, so its nextSibling is invalid.
    wxTreeItemId item = HasFlag(wxTR_HIDE_ROOT) ? enter(root) : root;
    while (true)
    {
        if (item.IsOk())
        {
            const ShownWalk step = visit(item, levels.empty() ? wxTreeItemId() : levels.back().next);
            if (step == ShownWalk::Stop)
                return;
            // SkipChildren falls through to the next sibling, just as a collapsed or childless
            // item does.
            if (step == ShownWalk::Next && IsExpanded(item))
            {
                item = enter(item);
                continue;
            }
        }
        else if (!levels.empty())
            levels.pop_back();
        if (levels.empty())
            return;
        Level& level = levels.back();
        item = level.next;
        level.next = item.IsOk() ? GetNextChild(level.parent, level.cookie) : wxTreeItemId();
    }
}

void MyTreeBase::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC paintDc(this);
    UpdateLayout();
    // UpdateLayout leaves a frozen tree dirty, yet the rectangles used below must be current.
    if (m_dirty)
        CalculatePositions();

    // Declared after paintDc so that it is destroyed first, finishing its drawing before the
    // buffer is copied to the window. If no graphics context can be made, painting goes straight
    // to paintDc.
    std::unique_ptr<wxGCDC> gcdc;
    if (wxGraphicsContext* gc = wxGraphicsContext::CreateFromUnknownDC(paintDc))
        gcdc = std::make_unique<wxGCDC>(gc);
    wxDC& dc = gcdc ? static_cast<wxDC&>(*gcdc) : static_cast<wxDC&>(paintDc);

    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    // Marks the one device context for which SetRowText and FitLabel may use their caches. The
    // remembered font and colour are reset because this new context has had neither set.
    m_paintDc = &dc;
    m_paintGc = gcdc ? gcdc->GetGraphicsContext() : nullptr;
    m_paintFont = wxFont();
    m_paintColour = wxColour();
    const wxRect update = GetUpdateRegion().GetBox();
    const int clientHeight = GetClientSize().y;
    ForEachShownItem(
        [&](const wxTreeItemId& item, const wxTreeItemId& nextSibling)
        {
            // The whole line's rectangle: the text's asks for the item's image
            // size, and every row above the window is asked.
            wxRect line;
            if (!GetBoundingRect(item, line, false))
                return ShownWalk::Next;
            // Rows come in increasing y, so nothing after the first row below the window can be
            // visible.
            if (line.y >= clientHeight)
                return ShownWalk::Stop;
            if (line.GetBottom() < 0)
            {
                // A branch that ends above the window paints nothing.
                wxRect next;
                // If the next sibling starts at or above the top edge, the descendants in between
                // all lie above the window. With this row at -400 and the sibling at -20, the
                // whole branch is skipped.
                if (nextSibling.IsOk() && GetBoundingRect(nextSibling, next, false) && next.y <= 0)
                    return ShownWalk::SkipChildren;
                return ShownWalk::Next;
            }
            // An empty update box is treated as a request to paint all visible rows.
            if (update.IsEmpty() || (line.GetBottom() >= update.y && line.y <= update.GetBottom()))
                PaintItem(dc, item);
            return ShownWalk::Next;
        });
    // The device context is local to this function, so the pointers must not outlive it.
    m_paintDc = nullptr;
    m_paintGc = nullptr;
}

// Sets font and colour only when they differ from the previous row's. For the paint's context this
// must run before FitLabel, which builds its key from m_paintFontKey.
void MyTreeBase::SetRowText(wxDC& dc, const wxFont& font, const wxColour& colour)
{
    if (&dc != m_paintDc)
    {
        dc.SetFont(font);
        dc.SetTextForeground(colour);
        return;
    }
    if (!m_paintFont.IsOk() || !(font == m_paintFont))
    {
        dc.SetFont(font);
        m_paintFont = font;
        m_paintFontKey = font.GetNativeFontInfoDesc();
    }
    if (!m_paintColour.IsOk() || colour != m_paintColour)
    {
        dc.SetTextForeground(colour);
        m_paintColour = colour;
    }
}

MyTreeBase::FittedLabel MyTreeBase::FitLabel(wxDC& dc, const wxString& text, int width)
{
    auto fit = [&dc, &text, width](FittedLabel& label)
    {
        label.text = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, width, wxELLIPSIZE_FLAGS_NONE);
        label.height = dc.GetTextExtent(label.text).y;
    };
    if (&dc != m_paintDc)
    {
        FittedLabel label;
        fit(label);
        return label;
    }
    // The paint's DC is of one kind per window; the font and width decide the rest.
    wxString key = m_paintFontKey;
    key << '\n' << width << '\n' << text;
    auto found = m_fittedLabels.find(key);
    if (found != m_fittedLabels.end())
        return found->second;
    // The cache is emptied in one go at 20000 entries, which bounds its growth as resizing adds
    // new widths. Labels are returned by value, so none held by a caller is affected.
    if (m_fittedLabels.size() >= 20000)
        m_fittedLabels.clear();
    FittedLabel& label = m_fittedLabels[key];
    fit(label);
    return label;
}

void MyTreeBase::ForgetLabels()
{
    m_fittedLabels.clear();
    // Resetting the font as well forces the next row to set it again and rebuild its key.
    m_paintFont = wxFont();
}

// Paints in layers: plain background, highlight shape, lines, chevron, icon, label. False means
// the toolkit gave no rectangle for the item; a row without area counts as painted.
bool MyTreeBase::PaintItem(wxDC& dc, const wxTreeItemId& item)
{
    wxRect text;
    if (!GetBoundingRect(item, text, true))
        return false;
    wxRect button;
    const bool hasButton = HasFlag(wxTR_HAS_BUTTONS) && ItemHasChildren(item);
    if (hasButton && !GetExpanderRect(item, button))
        return false;
    const wxSize client = GetClientSize();
    const wxRect row(0, text.y, client.x, text.height);
    if (row.width <= 0 || row.height <= 0)
        return true;

    dc.SetClippingRegion(row);
    const ThemeColours& colours = GetThemeColours();
    const wxColour bg = GetBackgroundColour();
    wxColour textColour = GetItemTextColour(item);
    if (!textColour.IsOk())
        textColour = GetForegroundColour();
    wxColour fill = GetItemBackgroundColour(item);
    if (!fill.IsOk())
        fill = bg;

    const bool selected = IsSelected(item);
    const bool drop = IsItemDropHighlighted(item);
    const bool active = IsTreeActive() || drop;
    // Rows are told apart by their top edge, so the stored hover must match the current layout;
    // layout and scroll changes clear it for this reason.
    const bool hot = !m_hotRect.IsEmpty() && m_hotRect.y == text.y;
    // A drop target or an active selection gets the strong fill. An inactive selection and a
    // hovered, unselected row share the weak one.
    const bool strong = drop || (selected && active);
    const bool weak = (selected && !active) || (!selected && !drop && hot);
    if (strong || weak)
    {
        if (bg == colours.ControlBackground)
            fill = strong ? colours.Selection : wxColour(colours.dark ? "#313131" : "#EFEFEF");
        else
            fill = MixColours(bg, bg.GetLuminance() < 0.5 ? *wxWHITE : *wxBLACK, strong ? 14 : 8);
        // Style 1 replaces the strong fill chosen above with an accent tint; weak fills are the
        // same in both styles.
        if (m_selectionStyle == 1 && strong)
            fill = MixColours(bg, colours.Accent, colours.dark ? 28 : 16);
    }

    dc.SetPen(*wxTRANSPARENT_PEN);
    // The whole row is filled first because the inset, rounded shape drawn next leaves its edges
    // and corners uncovered.
    dc.SetBrush(wxBrush(bg));
    dc.DrawRectangle(row);

    const wxColour softLine = MixColours(bg, textColour, 25);
    wxRect shape = row;
    shape.Deflate(FromDIP(m_selectionStyle == 1 ? 3 : 1), FromDIP(1));
    if (shape.width > 0 && shape.height > 0)
    {
        dc.SetBrush(wxBrush(fill));
        if (drop || (m_selectionStyle == 1 && selected))
            dc.SetPen(wxPen(active ? colours.Accent : softLine, std::max(1, FromDIP(1))));
        else
            dc.SetPen(*wxTRANSPARENT_PEN);
        // In style 1 the radius follows the height: a shape 26 pixels high gets min(10, 8) = 8
        // when FromDIP leaves sizes unchanged.
        const int radius = m_selectionStyle == 1 ? std::min(FromDIP(10), shape.height / 3) : FromDIP(4);
        dc.DrawRoundedRectangle(shape, radius);
        if (m_selectionStyle == 0 && selected)
        {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(colours.Accent));
            dc.DrawRoundedRectangle(
                wxRect(FromDIP(2), shape.y + FromDIP(5), FromDIP(3), std::max(1, shape.height - FromDIP(10))),
                FromDIP(1));
            if (!active)
            {
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.SetPen(wxPen(softLine, 1));
                dc.DrawRoundedRectangle(shape, FromDIP(4));
            }
        }
    }

    wxRect expander;
    if (hasButton)
    {
        const int side = std::min({button.width, button.height, FromDIP(16)});
        expander =
            wxRect(button.x + (button.width - side) / 2, button.y + (button.height - side) / 2, side, side);
    }

    // A new clipping region is intersected with the current one, so the old one is removed first.
    // The new one keeps lines, icons and text out of the left strip holding the accent bar, even
    // when the tree is scrolled sideways.
    dc.DestroyClippingRegion();
    const int stripe = FromDIP(8);
    dc.SetClippingRegion(wxRect(stripe, row.y, std::max(0, client.x - stripe), row.height));

    // Mixes 28 parts text with 72 parts background: black on white gives 183 per channel. The
    // result is opaque, so overlapping line pieces do not turn darker.
    auto channel = [](int t, int b) { return static_cast<unsigned char>((28 * t + 72 * b) / 100); };
    const wxColour lineColour(channel(textColour.Red(), bg.Red()), channel(textColour.Green(), bg.Green()),
                              channel(textColour.Blue(), bg.Blue()), 255);
    DrawTreeLines(dc, item, row, text, expander, lineColour);

    if (hasButton && !expander.IsEmpty())
    {
        const wxBitmapBundle chevron = FluentIcons::Get(IsExpanded(item) ? FLUENT_CHEVRON_DOWN_16_REGULAR
                                                                         : FLUENT_CHEVRON_RIGHT_16_REGULAR,
                                                        textColour, wxSize(16, 16));
        if (chevron.IsOk())
            dc.DrawBitmap(chevron.GetBitmap(expander.GetSize()), expander.GetTopLeft(), true);
    }

    if (m_showIcons)
    {
        const bool markdown = GetItemImage(item) == 1;
        const wxBitmapBundle icon =
            FluentIcons::Get(markdown ? FLUENT_CODE_16_REGULAR : FLUENT_DOCUMENT_TEXT_16_REGULAR,
                             markdown ? colours.Accent : colours.SecondaryText, wxSize(16, 16));
        if (icon.IsOk())
        {
            const wxBitmap bitmap = icon.GetBitmapFor(this);
            const int side = FromDIP(16);
            dc.DrawBitmap(bitmap, text.x - side - FromDIP(3),
                          row.y + (row.height - bitmap.GetLogicalHeight()) / 2, true);
        }
    }

    wxFont font = GetItemFont(item);
    if (!font.IsOk())
        font = GetFont();
    if (IsBold(item))
        font.MakeBold();
    SetRowText(dc, font, textColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int left = text.x + (m_showIcons ? FromDIP(2) : 0);
    // The label may run almost to the window's edge rather than stopping at the toolkit's text
    // width. For a 300-pixel client and FromDIP leaving sizes unchanged, right is 299 - 4 - 1 =
    // 294.
    const int right = row.GetRight() - FromDIP(4) - 1;
    if (right > left)
    {
        const FittedLabel label = FitLabel(dc, GetItemText(item), right - left);
        const int y = row.y + (row.height - label.height) / 2;
        // The DC's own drawing measures the text again for its bounding box.
        if (m_paintGc && &dc == m_paintDc)
            m_paintGc->DrawText(label.text, left, y);
        else
            dc.DrawText(label.text, left, y);
    }
    dc.DestroyClippingRegion();
    return true;
}

// Draws just this row's share of the lines, climbing from the item through its ancestors; the
// segments of neighbouring rows meet to form continuous verticals.
void MyTreeBase::DrawTreeLines(wxDC& dc, const wxTreeItemId& item, const wxRect& row, const wxRect& text,
                               const wxRect& expander, const wxColour& colour)
{
    if (!m_drawLines)
        return;
    const int dip1 = FromDIP(1);
    dc.SetPen(wxPen(colour, std::max(1, dip1)));
    const int mid = row.y + row.height / 2;
    const wxTreeItemId root = GetRootItem();
    wxTreeItemId cur = item;
    wxTreeItemId parent = GetItemParent(cur);
    while (parent.IsOk())
    {
        if (parent == root && HasFlag(wxTR_HIDE_ROOT) && !HasFlag(wxTR_LINES_AT_ROOT))
            break;
        // Top-level lines run through the items' own expanders, deeper ones
        // down from the parent's expander.
        const int x =
            parent == root && HasFlag(wxTR_HIDE_ROOT) ? ExpanderColumn(cur) : ExpanderColumn(parent);
        if (cur == item)
        {
            // Here the vertical would cross the item's own expander, so it is split into a piece
            // above and one below, each drawn only if a sibling lies that way.
            if (!expander.IsEmpty() && x >= expander.x && x <= expander.GetRight())
            {
                if (GetPrevSibling(cur).IsOk())
                    dc.DrawLine(x, row.y, x, expander.y - dip1);
                if (GetNextSibling(cur).IsOk())
                    dc.DrawLine(x, expander.GetBottom() + dip1, x, row.GetBottom() + 1);
            }
            else
                dc.DrawLine(x, row.y, x, GetNextSibling(cur).IsOk() ? row.GetBottom() + 1 : mid);
            const int end = !expander.IsEmpty() ? expander.x - dip1 : text.x - FromDIP(m_showIcons ? 24 : 5);
            if (end > x)
                dc.DrawLine(x, mid, end, mid);
        }
        else if (GetNextSibling(cur).IsOk())
            dc.DrawLine(x, row.y, x, row.GetBottom() + 1);
        if (parent == root)
            break;
        cur = parent;
        parent = GetItemParent(cur);
    }
    // This stub starts the children's vertical. The expander's centre is the same column that
    // ExpanderColumn gives for the parent when the child rows are drawn.
    if (!expander.IsEmpty() && IsExpanded(item))
    {
        const int x = expander.x + expander.width / 2;
        const int start = expander.GetBottom() + dip1;
        if (start < row.GetBottom())
            dc.DrawLine(x, start, x, row.GetBottom() + 1);
    }
}

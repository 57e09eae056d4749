/*
 * Reaches through wx windows and menus to their GTK widgets for styling, tooltips, shapes and hit
 * tests that are done with GTK calls. The functions keep no state of their own, and a missing
 * widget makes them do nothing or return a failure value. Those that shape a window also need its
 * GdkWindow, which exists only after the widget is realized, so calling them earlier has no
 * effect.
 */
#include "ui/platform/GtkWidgets.h"

#include <algorithm>
#include <cmath>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/menuitem.h>
#include <wx/window.h>

namespace GtkWidgets
{
namespace
{
void DisableToolTipsRecursively(GtkWidget* widget, gpointer)
{
    gtk_widget_set_has_tooltip(widget, FALSE);
    // gtk_container_forall also visits a container's internal children, which
    // gtk_container_foreach would leave out.
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), DisableToolTipsRecursively, nullptr);
}

void UpdateStylesRecursively(GtkWidget* widget, gpointer)
{
    // The one call that restyles a widget at once (a label then lays its
    // text out anew); GTK otherwise waits for the window's next frame.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_invalidate(gtk_widget_get_style_context(widget));
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), UpdateStylesRecursively, nullptr);
}

GdkWindow* NativeWindow(wxWindow* window)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    return widget ? gtk_widget_get_window(widget) : nullptr;
}
// Searches depth first and returns the first toolbar found, since the window's own widget may be
// just a container around it.
GtkToolbar* FindToolbar(GtkWidget* widget)
{
    if (!widget)
        return nullptr;
    if (GTK_IS_TOOLBAR(widget))
        return GTK_TOOLBAR(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkToolbar* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = FindToolbar(GTK_WIDGET(child->data));
    // Only the list is freed; the widgets in it still belong to their container.
    g_list_free(children);
    return found;
}
} // namespace

void UpdateStylesNow(wxWindow* window)
{
    if (GtkWidget* widget = window ? window->GetHandle() : nullptr)
        UpdateStylesRecursively(widget, nullptr);
}

void UpdateMenuStylesNow(wxMenu* menu)
{
    // Starts at the top-level widget around the menu, so that the popup's outer parts are restyled
    // along with the items.
    if (GtkWidget* widget = menu ? menu->m_menu : nullptr)
        UpdateStylesRecursively(gtk_widget_get_toplevel(widget), nullptr);
}

int ToolbarItemAt(wxWindow* toolbar, int x, int y)
{
    GtkWidget* widget = toolbar ? toolbar->GetHandle() : nullptr;
    GtkToolbar* bar = FindToolbar(widget);
    if (!bar)
        return -1;
    // Hidden items are skipped but still counted, so the result is the item's position in the GTK
    // toolbar, not among the visible ones.
    const int count = gtk_toolbar_get_n_items(bar);
    for (int i = 0; i < count; ++i)
    {
        GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(bar, i));
        if (!item || !gtk_widget_get_visible(item))
            continue;
        int ix = 0, iy = 0;
        // x and y are relative to the window's outer widget and are converted to the item's own
        // origin; this fails when the two are not connected.
        if (!gtk_widget_translate_coordinates(widget, item, x, y, &ix, &iy))
            continue;
        GtkAllocation allocation;
        gtk_widget_get_allocation(item, &allocation);
        // The far edges are excluded: an item 24 wide covers 0 to 23, so a point between two
        // neighbours belongs to one of them only.
        if (ix >= 0 && iy >= 0 && ix < allocation.width && iy < allocation.height)
            return i;
    }
    return -1;
}

void SetCssName(wxWindow* window, const char* name)
{
    // Style sheets address this name with a "#name" selector.
    if (GtkWidget* widget = window ? window->GetHandle() : nullptr)
        gtk_widget_set_name(widget, name);
}

void SetStyleClass(wxWindow* window, const char* styleClass, bool on)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget)
        return;
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    if (on)
        gtk_style_context_add_class(context, styleClass);
    else
        gtk_style_context_remove_class(context, styleClass);
}

void DisableNativeToolTips(wxWindow* window)
{
    if (GtkWidget* widget = window ? window->GetHandle() : nullptr)
        DisableToolTipsRecursively(widget, nullptr);
}

void SetInputTransparent(wxWindow* window)
{
    GdkWindow* native = NativeWindow(window);
    if (!native)
        return;
    // An empty region accepts no pointer input, so clicks go to whatever lies below. Passing null
    // would do the opposite and take the input shape away.
    cairo_region_t* empty = cairo_region_create();
    gdk_window_input_shape_combine_region(native, empty, 0, 0);
    cairo_region_destroy(empty);
}

void RemoveMenuItemImage(wxMenuItem* item)
{
    // Only image menu items have a picture to remove; other widgets, or none, are left as they
    // are.
    GtkWidget* widget = item ? item->GetMenuItem() : nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (widget && GTK_IS_IMAGE_MENU_ITEM(widget))
        gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(widget), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void SetNativeTitle(wxWindow* window, const wxString& title)
{
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    // Goes straight to GTK, so the title that wx itself keeps for the window does not change.
    if (widget && GTK_IS_WINDOW(widget))
        gtk_window_set_title(GTK_WINDOW(widget), title.utf8_str());
}

bool SetRoundedShape(wxWindow* window, int width, int height, int radius)
{
    GdkWindow* native = NativeWindow(window);
    if (!native || width <= 0 || height <= 0)
        return false;
    // The outline as rows of rectangles, each row cut back at the corners.
    cairo_region_t* region = cairo_region_create();
    // Limited to half the shorter side, so the cuts of two corners cannot overlap and a row's
    // width cannot turn negative; a negative radius means square corners.
    const int r = std::max(0, std::min(radius, std::min(width, height) / 2));
    for (int y = 0; y < height; ++y)
    {
        int inset = 0;
        // Counts rows from the straight part towards the edge. With r = 8 and height 100, y = 0
        // gives 8, y = 7 gives 1, y = 92 gives 1 and y = 99 gives 8; rows between have 0 and keep
        // the full width.
        const int fromEdge = y < r ? r - y : (y >= height - r ? y - (height - r) + 1 : 0);
        if (fromEdge > 0)
        {
            // Measured at the middle of the pixel row. For r = 8 and fromEdge = 8, dy is 7.5 and
            // the inset is 8 - sqrt(7.75), about 5.2, so 5; a window 100 wide then keeps 90 pixels
            // in that row.
            const double dy = fromEdge - 0.5;
            inset = static_cast<int>(std::lround(r - std::sqrt(std::max(0.0, double(r) * r - dy * dy))));
        }
        const cairo_rectangle_int_t row{inset, y, width - 2 * inset, 1};
        cairo_region_union_rectangle(region, &row);
    }
    gdk_window_shape_combine_region(native, region, 0, 0);
    // GDK keeps its own copy of the shape, so the region is released here.
    cairo_region_destroy(region);
    return true;
}
void ShowMenuImages()
{
    GtkSettings* settings = gtk_settings_get_default();
    // The property is looked up first because g_object_set warns about a name the class does not
    // have.
    if (settings && g_object_class_find_property(G_OBJECT_GET_CLASS(settings), "gtk-menu-images"))
        g_object_set(settings, "gtk-menu-images", TRUE, nullptr);
}
} // namespace GtkWidgets

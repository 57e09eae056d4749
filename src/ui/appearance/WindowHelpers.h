// Small stateless helpers for windows, menus, fonts and images.
#pragma once

#include <wx/bmpbndl.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/treebase.h>
#include <wx/window.h>

class wxTreeCtrl;

wxMenuItem* AppendMenuItem(wxMenu* menu, int id, const wxString& text, const wxString& help,
                           const wxBitmapBundle& bitmap, const wxBitmapBundle& uncheckedBitmap,
                           wxItemKind kind = wxITEM_NORMAL, wxMenu* subMenu = nullptr);

// Binds the handler for one event type and id on the window and all its descendants.
template <typename EventTag, typename Class, typename EventArg, typename EventHandler>
void BindRecursive(wxWindow* window, int id, const EventTag& eventType, void (Class::*method)(EventArg&),
                   EventHandler* handler, wxObject* userData = nullptr)
{
    if (!window)
        return;
    const wxWindowList children = window->GetChildren();
    for (wxWindow* child : children)
        BindRecursive(child, id, eventType, method, handler, userData);
    window->Bind(eventType, method, handler, id, wxID_ANY, userData);
}

// The object is the window or one of its descendants; false without a window.
bool IsWindowWithin(const wxObject* object, const wxWindow* ancestor);

wxFont ReadFontFromConfig(const wxString& key, const wxFont& defaultFont);
wxTreeItemId FindTreeItemByText(const wxTreeCtrl* tree, const wxString& label,
                                const wxTreeItemId& start = wxTreeItemId());
wxSize GetVirtualScreenSize();
wxImage GetImageFromZipResource(const wxString& zipPath, const wxString& entry, wxBitmapType type);

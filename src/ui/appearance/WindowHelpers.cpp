/*
 * Independent helpers that keep no state between calls: they build menu items, read fonts and
 * zipped images, search trees and measure the displays. Lookups that fail return the default font,
 * an invalid tree item or an invalid image, so callers check the result.
 */
#include "ui/appearance/WindowHelpers.h"

#include "ui/appearance/InterfaceFont.h"
#include "ui/platform/GtkWidgets.h"

#include <memory>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/treectrl.h>

wxMenuItem* AppendMenuItem(wxMenu* menu, int id, const wxString& text, const wxString& help,
                           const wxBitmapBundle& bitmap, const wxBitmapBundle& uncheckedBitmap,
                           wxItemKind kind, wxMenu* subMenu)
{
    // The picture is set before Append because GTK reserves room for one when the item enters the
    // menu.
    auto* item = new wxMenuItem(menu, id, text, help, kind, subMenu);
    // GTK menu items carry one bitmap; a check item shows its check mark instead.
    if (bitmap.IsOk() && kind == wxITEM_NORMAL)
        item->SetBitmap(bitmap);
    else if (uncheckedBitmap.IsOk() && kind == wxITEM_NORMAL)
        item->SetBitmap(uncheckedBitmap);
    menu->Append(item);
    // An item without a picture of ours shows none, stock id or not.
    if (!item->GetBitmapBundle().IsOk())
        GtkWidgets::RemoveMenuItemImage(item);
    return item;
}

wxFont ReadFontFromConfig(const wxString& key, const wxFont& defaultFont)
{
    wxConfigBase* config = wxConfigBase::Get(false);
    const wxString description = config ? config->Read(key, wxString()) : wxString();
    if (description.empty())
        return defaultFont;
    wxFont font;
    if (!font.SetNativeFontInfo(description) || !font.IsOk())
        return defaultFont;
    return WithInstalledFace(font);
}

namespace
{
// Searches depth first: a match deep under the first child is returned before a match at the
// second child.
wxTreeItemId FindBelow(const wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& label)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(parent, cookie); child.IsOk();
         child = tree->GetNextChild(parent, cookie))
    {
        if (tree->GetItemText(child) == label)
            return child;
        if (tree->ItemHasChildren(child))
        {
            const wxTreeItemId found = FindBelow(tree, child, label);
            if (found.IsOk())
                return found;
        }
    }
    return wxTreeItemId();
}
} // namespace

// The start item itself is not compared, only what lies below it.
wxTreeItemId FindTreeItemByText(const wxTreeCtrl* tree, const wxString& label, const wxTreeItemId& start)
{
    if (!tree)
        return wxTreeItemId();
    const wxTreeItemId from = start.IsOk() ? start : tree->GetRootItem();
    if (!from.IsOk())
        return wxTreeItemId();
    return FindBelow(tree, from, label);
}

bool IsWindowWithin(const wxObject* object, const wxWindow* ancestor)
{
    if (!ancestor)
        return false;
    // The cast gives null for an object that is not a window, which ends in false.
    for (const wxWindow* window = dynamic_cast<const wxWindow*>(object); window; window = window->GetParent())
        if (window == ancestor)
            return true;
    return false;
}

wxSize GetVirtualScreenSize()
{
    // Two 1920x1080 displays side by side give 3840x1080. Only the size is returned, not where the
    // joined area begins.
    wxRect all;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        all.Union(wxDisplay(i).GetGeometry());
    return all.GetSize();
}

wxImage GetImageFromZipResource(const wxString& zipPath, const wxString& entry, wxBitmapType type)
{
    // Silences wxWidgets log messages until return; the caller sees a failure only as an invalid
    // image.
    wxLogNull quiet;
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile(zipPath + "#zip:" + entry));
    if (!file || !file->GetStream())
        return wxImage();
    // The stream belongs to the file object, which has to stay alive until the image is decoded.
    wxImage image(*file->GetStream(), type);
    return image.IsOk() ? image : wxImage();
}

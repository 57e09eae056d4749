/*
 * Merges layout requests for a page into one queued run and repeats the layout while it causes new
 * requests.
 */
#include "ui/controls/SettingsPageLayout.h"

#include <wx/scrolwin.h>
#include <wx/window.h>

namespace SettingsUi
{
PageLayout* PageLayout::For(wxWindow* page)
{
    wxClientData* existing = page->GetClientObject();
    if (auto* layout = dynamic_cast<PageLayout*>(existing))
        return layout;
    wxASSERT(!page->GetClientObject());
    auto* layout = new PageLayout(page);
    // The page now owns the object and deletes it with itself.
    page->SetClientObject(layout);
    return layout;
}

void PageLayout::RequestLayout()
{
    m_dirty = true;
    // During a layout the dirty flag alone makes the loop in LayoutNow go round again.
    if (m_inLayout || m_pending || !m_page->IsShownOnScreen())
        return;
    m_pending = true;
    const uint32_t generation = ++m_generation;
    m_page->CallAfter([this, generation] { RunQueued(generation); });
}

void PageLayout::RunQueued(uint32_t generation)
{
    // A direct LayoutNow raised the number meanwhile, so this queued call is outdated.
    if (generation != m_generation)
        return;
    m_pending = false;
    if (!m_page->IsShownOnScreen())
        return;
    LayoutNow();
}

void PageLayout::LayoutNow()
{
    if (m_inLayout)
        return;
    ++m_generation;
    m_pending = false;
    m_inLayout = true;
    // Labels that keep re-wrapping each other (widths oscillating) must not
    // hang the page: a few passes settle any ordinary layout.
    int passes = 0;
    do
    {
        m_dirty = false;
        ++m_passes;
        m_page->Layout();
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(m_page->GetParent()))
        {
            scrolled->Layout();
            // Updates the scroll range to the page's new size.
            scrolled->FitInside();
        }
    } while (m_dirty && ++passes < 8);
    m_inLayout = false;
}
} // namespace SettingsUi

// The companion of a settings page (or dialog content panel): it merges the
// relayouts that re-wrapping labels ask for into one deferred relayout.
#pragma once

#include <cstdint>
#include <wx/clntdata.h>

class wxWindow;

namespace SettingsUi
{
class PageLayout : public wxClientData
{
public:
    // The page's companion, attached as its client object when it has none.
    static PageLayout* For(wxWindow* page);

    // Marks the page for a relayout and queues one (at most one at a time,
    // none while a relayout runs or while the page is not on screen).
    void RequestLayout();
    // Lays the page out now, again while labels re-wrapped during the pass.
    void LayoutNow();

    bool IsDirty() const { return m_dirty; }
    bool IsPending() const { return m_pending; }
    // Number of layout passes run so far.
    int PassCount() const { return m_passes; }

private:
    explicit PageLayout(wxWindow* page) : m_page(page) {}
    void RunQueued(uint32_t generation);

    wxWindow* m_page;
    bool m_dirty = false;
    bool m_pending = false;
    bool m_inLayout = false;
    uint32_t m_generation = 0;
    int m_passes = 0;
};
} // namespace SettingsUi

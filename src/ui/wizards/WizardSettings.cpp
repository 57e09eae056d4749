/*
 * Connects the start-up dialogs to the main window: calls from the hot-key page pass through a
 * HotKeyHost, and a changed image policy goes to the configuration and then to the host.
 */
#include "ui/wizards/WizardSettings.h"

#include "markdown/MarkdownImages.h"
#include "ui/settings/OPHotKeys.h"

#include <wx/config.h>
#include <wx/sizer.h>

namespace WizardSettings
{
HotKeyHost::HotKeyHost(WizardSettingsHost* host)
    : m_host(host), m_owner(host ? host->GetHostWindow() : nullptr)
{
}

bool HotKeyHost::RegisterHotKey(const HotKey& hotKey)
{
    // The weak reference turns null when the window is destroyed, and it is null for a null host
    // too, so testing it first keeps m_host from being used in either case.
    return m_owner && m_host->RegisterGlobalHotKey(hotKey);
}

bool HotKeyHost::StartHotKeyCapture(CMyHotKeyControlWrapper* field)
{
    return m_owner && m_host->StartHotKeyCapture(field);
}

void HotKeyHost::StopHotKeyCapture()
{
    if (m_owner)
        m_host->StopHotKeyCapture();
}

COPHotKeys* AddHotKeyPage(wxWindow* parent, wxSizer* sizer, HotKeyHost& host)
{
    auto* page = new COPHotKeys(host, parent, 10005, wxDefaultPosition, wxSize(450, 300), wxTAB_TRAVERSAL);
    sizer->Add(page, 0, wxEXPAND | wxBOTTOM, 4);
    return page;
}

void ApplyExternalImagesMode(int mode, WizardSettingsHost* host)
{
    if (mode < 0 || mode > 2 || mode == MarkdownImages::GetExternalImagesMode())
        return;
    wxConfigBase::Get()->Write("/Options/MarkdownExternalImages", mode);
    if (host)
        host->ReloadExternalImages();
}
} // namespace WizardSettings

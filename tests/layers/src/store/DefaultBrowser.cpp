/*
 * Hands a URL to the desktop's default browser and returns whether the launch was reported as
 * successful.
 */
#include <wx/utils.h>

bool OpenInBrowser(const wxString& url) { return wxLaunchDefaultBrowser(url); }

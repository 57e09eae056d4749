/*
 * Tells whether the application has a top window; wxTheApp must already exist.
 */
#include <wx/app.h>

bool HasTopWindow() { return wxTheApp->GetTopWindow() != nullptr; }

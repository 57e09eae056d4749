/*
 * Returns the width in pixels of the display as wxWidgets reports it.
 */
#include <wx/gdicmn.h>

int DisplayWidth() { return wxGetDisplaySize().GetWidth(); }

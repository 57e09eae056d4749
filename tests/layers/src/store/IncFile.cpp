/*
 * Tells whether a window is shown; the pointer is dereferenced unchecked, so it must not be null.
 */
#include "store/Window.inc"

bool IncFileShown(wxWindow* window) { return window->IsShown(); }

// Returns the default frame style, with the wxWidgets header named by a macro.
#define QM_WINDOW_HEADER <wx/frame.h>
#include QM_WINDOW_HEADER

int MacroIncludeStyle() { return wxDEFAULT_FRAME_STYLE; }

// The interface font (the default GUI font times the interface font scale),
// the default fonts of the note editor and the notes tree, and scaled lengths.
#pragma once

#include <wx/font.h>

class wxTopLevelWindow;
class wxWindow;

// A copy of the font (the default GUI font when it is not valid) with its
// point size times the current interface font scale.
wxFont ScaleInterfaceFont(const wxFont& font);
wxFont GetInterfaceFont();
// The desktop's interface face at 11 and 10 points.
// Gives a top-level window the interface font. Its controls that took the
// window's former font take the new one, and a window laid out by a sizer
// grows about its centre until its content fits again: a window built before
// it was given the font (a stock dialog) would otherwise cut its texts.
void ApplyInterfaceFont(wxTopLevelWindow* window);
wxFont GetDefaultNoteFont();
wxFont GetDefaultTreeFont();
// The font, with the desktop's interface face in place of a face that is not
// installed, so that what is shown is what is used.
wxFont WithInstalledFace(const wxFont& font);
// The factor that turns DIP into pixels beyond what the toolkit does itself:
// the screen's text resolution against 96 DPI, so that lengths grow with the
// monitor's DPI as the text does.
double GetDisplayLengthScale();
// A length in DIP times the interface font scale, rounded, in pixels of the
// window (of the main display without one).
int FromScaledDIP(int length, const wxWindow* window);

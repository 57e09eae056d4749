// Helpers of the appearance window tests: assertion capture, event pumping and
// screen capture.
#pragma once

#include <string>
#include <vector>
#include <wx/colour.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/string.h>

namespace AppearanceTest
{
// Collects wx debug assertions instead of showing them.
class AssertCapture
{
public:
    AssertCapture();
    ~AssertCapture();
    const std::vector<wxString>& Messages() const;
    bool Contains(const wxString& fragment) const;

private:
    wxAssertHandler_t m_previous;
};

// Runs the event loop for about the given time.
void Pump(int milliseconds);
// The screen content of the rectangle (screen coordinates).
wxImage CaptureScreen(const wxRect& rect);
bool SameRgb(const wxImage& image, int x, int y, const wxColour& colour);
// Pixels of the image whose colour is exactly the colour.
int CountPixels(const wxImage& image, const wxColour& colour);
// Pixels within `tolerance` per channel of the colour.
int CountNearPixels(const wxImage& image, const wxColour& colour, int tolerance);
std::string Hex(const wxColour& colour);
// A place 0..count-1 picked from the running test's name, so that tests run
// side by side on one screen put their windows apart.
int ScreenSlot(int count);
} // namespace AppearanceTest

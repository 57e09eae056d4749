/*
 * Collects wx assertion texts, keeps GTK and wx working without an event loop, and reads pixels
 * back from the screen. The assertion handler is a free function, so its texts go into one static
 * list that AssertCapture objects read and a new one empties. The pixel helpers work on the
 * wxImage of a screen grab, which is empty when the grab failed.
 */
#include "gui/AppearanceTestSupport.h"

#include "ui/appearance/ThemeColours.h"

#include <functional>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <cstdlib>
#include <wx/app.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

namespace AppearanceTest
{
namespace
{
std::vector<wxString>& Captured()
{
    static std::vector<wxString> messages;
    return messages;
}

void Handler(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg)
{
    Captured().push_back(msg + " [" + cond + "]");
}
} // namespace

// The earlier handler is kept for the destructor to put back, so nested captures must end in
// reverse order. An inner one also empties the list the outer one reads.
AssertCapture::AssertCapture() : m_previous(wxSetAssertHandler(Handler))
{
    Captured().clear();
}

AssertCapture::~AssertCapture()
{
    wxSetAssertHandler(m_previous);
}

const std::vector<wxString>& AssertCapture::Messages() const
{
    return Captured();
}

bool AssertCapture::Contains(const wxString& fragment) const
{
    for (const wxString& message : Captured())
    {
        if (message.Contains(fragment))
            return true;
    }
    return false;
}

void Pump(int milliseconds)
{
    wxStopWatch watch;
    // The body runs before the time is checked, so even Pump(0) handles pending work once.
    do
    {
        // No wx event loop runs in the tests: drive GTK's directly.
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    } while (watch.Time() < milliseconds);
}

wxImage CaptureScreen(const wxRect& rect)
{
    // Straight from the X server: what is on the screen, whatever drew it.
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* pixbuf =
        root ? gdk_pixbuf_get_from_window(root, rect.x, rect.y, rect.width, rect.height) : nullptr;
    if (!pixbuf)
        return wxImage();
    wxImage image(rect.width, rect.height);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < rect.height; ++y)
    {
        for (int x = 0; x < rect.width; ++x)
        {
            // Rows may be padded, so a row starts at y * stride and not at y * width * channels. A
            // fourth channel, if present, is stepped over.
            const guchar* p = pixels + y * stride + x * channels;
            image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    }
    g_object_unref(pixbuf);
    return image;
}

bool SameRgb(const wxImage& image, int x, int y, const wxColour& colour)
{
    return image.GetRed(x, y) == colour.Red() && image.GetGreen(x, y) == colour.Green() &&
           image.GetBlue(x, y) == colour.Blue();
}

int CountPixels(const wxImage& image, const wxColour& colour)
{
    return CountNearPixels(image, colour, 0);
}

int CountNearPixels(const wxImage& image, const wxColour& colour, int tolerance)
{
    int count = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        for (int x = 0; x < image.GetWidth(); ++x)
        {
            // All three channels must be in range: with tolerance 2, a red of 100 accepts 98 to
            // 102.
            if (std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
                std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
                std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

std::string Hex(const wxColour& colour)
{
    return ColourToHtml(colour).utf8_string();
}

int ScreenSlot(int count)
{
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The same name gives the same slot, but two names may share one. A count of 0 would divide by
    // zero.
    return static_cast<int>(std::hash<std::string>()(name) % count);
}
} // namespace AppearanceTest

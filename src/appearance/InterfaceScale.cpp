/*
 * Keeps the interface font scale on a grid of twentieths and turns wheel rotation into single
 * steps. A preview held in one static value takes precedence over the configuration until it is
 * cleared.
 */
#include "appearance/InterfaceScale.h"

#include <algorithm>
#include <cmath>
#include <wx/config.h>

namespace
{
// Zero means that no preview is set; it cannot clash with a real scale, which is at least 0.75.
double& PreviewScale()
{
    static double preview = 0.0;
    return preview;
}
} // namespace

bool IsValidInterfaceFontScale(double scale)
{
    return std::isfinite(scale) && scale >= kMinInterfaceFontScale && scale <= kMaxInterfaceFontScale;
}

double NormaliseInterfaceFontScale(double scale)
{
    // For example, 1.13 × 20 is 22.6, which rounds to 23 and gives 1.15.
    return IsValidInterfaceFontScale(scale) ? std::round(scale * 20.0) / 20.0 : 1.0;
}

double ReadInterfaceFontScale(wxConfigBase& config)
{
    double stored = 1.0;
    if (!config.Read("/Options/InterfaceFontScale", &stored, 1.0))
        return 1.0;
    return NormaliseInterfaceFontScale(stored);
}

double GetInterfaceFontScale()
{
    if (PreviewScale() != 0.0)
        return PreviewScale();
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? ReadInterfaceFontScale(*config) : 1.0;
}

void SetInterfaceFontScalePreview(double scale)
{
    PreviewScale() = IsValidInterfaceFontScale(scale) ? std::round(scale * 20.0) / 20.0 : 0.0;
}

double StepInterfaceFontScale(double scale, int steps)
{
    const double twentieths = std::isfinite(scale) ? std::round(scale * 20.0) : 20.0;
    const double stepped = std::clamp(twentieths + steps, 15.0, 30.0);
    return stepped / 20.0;
}

int ScaleLength(double length, double scale)
{
    return static_cast<int>(std::lround(length * scale));
}

int ScaleMenuMetric(int length, double scale)
{
    return std::max(1, ScaleLength(length, scale));
}

void WheelStepAccumulator::Reset()
{
    *this = WheelStepAccumulator();
}

int WheelStepAccumulator::Feed(int rotation, int wheelDelta, uint32_t timestamp)
{
    if (rotation == 0 || wheelDelta <= 0)
        return 0;
    const int direction = rotation > 0 ? 1 : -1;
    // Unsigned subtraction keeps the interval right when the timestamp wraps past its maximum.
    if (static_cast<uint32_t>(timestamp - lastTime) > 200u || direction != lastDirection)
    {
        total = 0;
        latched = false;
    }
    // Updated even while latched, so continued turning prolongs the gesture instead of producing
    // another step.
    lastTime = timestamp;
    lastDirection = direction;
    if (latched)
        return 0;
    // With a delta of 120, three rotations of 40 make one step.
    total += rotation;
    if (-wheelDelta < total && total < wheelDelta)
        return 0;
    total = 0;
    latched = true;
    return direction;
}

// The interface font scale: the stored value, a temporary preview, stepping,
// scaled lengths, and the accumulator that turns Ctrl + wheel rotation into
// single steps. Window-free.
#pragma once

#include <cstdint>

class wxConfigBase;

constexpr double kMinInterfaceFontScale = 0.75;
constexpr double kMaxInterfaceFontScale = 1.5;

// Finite and within 0.75 .. 1.5.
bool IsValidInterfaceFontScale(double scale);
// A valid scale rounded to the nearest 0.05; 1.0 for any other value.
double NormaliseInterfaceFontScale(double scale);
// The scale stored under /Options/InterfaceFontScale of the configuration.
double ReadInterfaceFontScale(wxConfigBase& config);
// The preview if one is set, else the stored scale (1.0 without a configuration).
double GetInterfaceFontScale();
// A valid scale becomes the preview; anything else (0 too) clears it.
void SetInterfaceFontScalePreview(double scale);
// round(scale × 20) + steps, kept within 15 .. 30, divided by 20.
double StepInterfaceFontScale(double scale, int steps);
// A design length times the scale, rounded half away from zero.
int ScaleLength(double length, double scale);
// A menu length: never below one pixel.
int ScaleMenuMetric(int length, double scale);

struct WheelStepAccumulator
{
    int64_t total = 0;
    uint32_t lastTime = 0;
    int lastDirection = 0;
    bool latched = false;

    void Reset();
    // +1 or -1 once a gesture's rotation reaches the wheel delta, else 0; a
    // gesture yields one step at most and ends after a pause of more than
    // 200 ms or a change of direction.
    int Feed(int rotation, int wheelDelta, uint32_t timestamp);
};

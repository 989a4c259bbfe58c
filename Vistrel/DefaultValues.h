#pragma once

// The template camera's values in the profile section "Default". Text values hold a
// number as "%g" writes it; "Fixed" and "Free" are integers, 1 or 0.

namespace Kelto::Vize {
class Camera;
}

namespace DefaultValues {

// The built-in defaults.
constexpr double Longitude = 500;
constexpr double Latitude = 5;
constexpr double Altitude = 8;
constexpr double SwitchLongitudeOffset = -300;
constexpr int Fixed = 0;
constexpr double Yaw = 0;
constexpr double Pitch = 0;
constexpr double Roll = 0;
constexpr double FieldOfVision1 = 1.3612566;
constexpr double FieldOfVision2 = 0;
constexpr double FieldOfVision3 = -0.125;
constexpr int Free = 1;
constexpr double StartZoom = 0.1;
constexpr double MidZoom = 0.3;
constexpr double EndZoom = 0.07;

// The stored text "Default"/name scanned as a number; builtIn written with "%g" when
// the profile has no such value or its text does not begin with a number.
double ReadDefaultValue(const char* name, double builtIn);
// Stores value written with "%g" as the text "Default"/name. Returns the profile's
// success flag.
bool WriteDefaultValue(const char* name, double value);

// Gives a track camera the stored values: the position, then the fixed aim when
// "Fixed" is not 0, then the zooms when "Free" is not 0.
void ReadDefaultCamera(Kelto::Vize::Camera& camera);
// Gives a track camera the built-in values, without looking at the profile.
void ApplyBuiltInDefaults(Kelto::Vize::Camera& camera);
// Stores a track camera's values: the position, "Fixed" and the fixed aim when it is
// fixed, "Free" and the zooms when it is free. Errors end the writing and propagate.
void WriteDefaultCamera(const Kelto::Vize::Camera& camera);

} // namespace DefaultValues

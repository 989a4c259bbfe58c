#pragma once

namespace Kelto::Bench {

// vistrel_bench playlap [Google Benchmark flags]: Play Lap at 10,000 cameras, in one
// QApplication made here.
//   - the camera on air at a longitude (BroadcastDirector::CameraAt) beside a bare
//     std::upper_bound over the same 10,000 switch longitudes;
//   - one frame: the car moved by 1/60 s at 200 km/h and the coverage view and the track
//     map painted again, beside both views painted whole; the frame's processor time is
//     also printed as a share of a frame at 60 Hz (16.7 ms).
int RunPlayLap(int argc, char** argv);

} // namespace Kelto::Bench

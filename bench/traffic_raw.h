#pragma once
// The library-alone side of the traffic benchmark.

namespace bench {

// Microseconds per 0.02 s step of `cars` Bullet ray-cast vehicles driving circles.
double rawVehiclesMicrosPerFrame(int cars, int warmFrames, int frames);

}  // namespace bench

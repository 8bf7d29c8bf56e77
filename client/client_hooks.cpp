// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

// The AVI capture's flag (core/host.cpp).
int capture_demo_active = 0;

void Capture_Init() {}
void Capture_EndDemo() {}
void Capture_VideoFrame() {}
bool Capture_Active() { return false; }
bool Capture_AdvanceSoundTime() { return false; }
void Capture_AudioSamples(const int16_t*, int) {}

// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

// Used by command forwarding and echo (core/cmd.cpp).
ClientSession client_session = {};
CvarRecord cl_parsesay = CVAR("cl_parsesay", "0", 0, 0);
const char* CL_ParseMacroString(const char* text) { return text; }

// Used by the map loader (models/brush.cpp).
void CL_ParseWorldspawnKeys(const char*) {}

// The client time (server/vm/progs.cpp).
double CL_Time() { return 0; }

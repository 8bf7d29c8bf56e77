// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

// The client time (server/vm/progs.cpp).
double CL_Time() { return 0; }

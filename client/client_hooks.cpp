// Empty hooks standing in for the parts of this subsystem that are not built yet.
#include "client/client.h"

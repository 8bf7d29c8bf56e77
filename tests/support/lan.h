// The LAN drivers under the datagram driver, replaced for as long as this lives: at first by
// drivers that never start, so that a host or network started inside a test opens no socket
// of the system; a test installs the drivers it wants.
#pragma once

#include "net/net_dgrm.h"

class LanDrivers {
public:
    LanDrivers();
    ~LanDrivers();
    LanDrivers(const LanDrivers&) = delete;
    LanDrivers& operator=(const LanDrivers&) = delete;

    void Install(int index, const NetLanDriver& driver);
    // The engine's own drivers back in place (the system's sockets).
    void InstallSystem(int index);

private:
    NetLanDriver saved_[NET_LANDRIVER_COUNT];
};

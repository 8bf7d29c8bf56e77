/*
 * Saves the whole driver table, replaces each start function with one that fails, and copies the
 * table back at the end.
 */
#include "support/lan.h"

namespace {
int NeverStarts()
{
    return -1;
}
}  // namespace

LanDrivers::LanDrivers()
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++) {
        saved_[i] = net_landrivers[i];
        net_landrivers[i].Init = NeverStarts;
        net_landrivers[i].initialized = 0;
    }
}

LanDrivers::~LanDrivers()
{
    for (int i = 0; i < NET_LANDRIVER_COUNT; i++)
        net_landrivers[i] = saved_[i];
}

void LanDrivers::Install(int index, const NetLanDriver& driver)
{
    net_landrivers[index] = driver;
}

void LanDrivers::InstallSystem(int index)
{
    net_landrivers[index] = saved_[index];
    // The saved entry may carry a set flag, so it is cleared here.
    net_landrivers[index].initialized = 0;
}

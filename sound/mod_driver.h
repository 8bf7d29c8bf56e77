// Output drivers for the music library that mix in software (its virtual channel mixer) and
// take the mix themselves: the record with the mixer's own entries in place, the driver's
// name and its output operations given.
#pragma once

#include <mikmod.h>

struct ModOutput {
    const char* name;
    const char* version;
    const char* alias;
    int (*init)();
    void (*exit)();
    int (*reset)();
    int (*play_start)();
    void (*play_stop)();
    void (*update)();
};

MDRIVER S_SoftwareMixDriver(const ModOutput& output);

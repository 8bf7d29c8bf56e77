// Numeric values of console variables set for one test and put back when it ends (the
// records' texts are left alone, so registered and unregistered records serve alike).
#pragma once

#include <vector>

#include "core/cvar.h"

class CvarValues {
public:
    CvarValues() = default;
    CvarValues(const CvarValues&) = delete;
    CvarValues& operator=(const CvarValues&) = delete;
    ~CvarValues()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->var->value = it->value;
    }
    void Set(CvarRecord& var, float value)
    {
        saved_.push_back({&var, var.value});
        var.value = value;
    }

private:
    struct Saved {
        CvarRecord* var;
        float value;
    };
    std::vector<Saved> saved_;
};

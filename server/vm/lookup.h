// Searches by name that remember their last query: a repeated query of the same program set
// is answered without searching (names of 200 characters or more are searched every time).
#pragma once

#include <cstring>

#include "server/vm/progs.h"

template <class Record>
struct NamedQuery {
    unsigned epoch;
    char name[200];
    Record* result;
};

// The first record of the table whose name_offset names the text.
template <class Record>
Record* PR_FindByName(NamedQuery<Record>& query, Record* table, int count, const char* name)
{
    const bool rememberable = strlen(name) < sizeof query.name;
    if (rememberable && query.epoch == pr_lookup_epoch && !strcmp(query.name, name))
        return query.result;
    Record* found = nullptr;
    for (int i = 0; i < count; i++) {
        if (!strcmp(pr_strings + table[i].name_offset, name)) {
            found = &table[i];
            break;
        }
    }
    if (rememberable) {
        query.epoch = pr_lookup_epoch;
        strcpy(query.name, name);
        query.result = found;
    }
    return found;
}

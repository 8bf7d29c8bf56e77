// What a client makes of the messages the server writes, for tests that compare the
// networked path with the direct path of a lone local client: decoded messages applied to a
// client state and an entity table the way the client's parser reads them (baselines, entity
// updates against their baselines, client data and times). Only the fields both paths set
// are kept; models are named by precache index through state.model_precache.
#pragma once

#include "client/client.h"
#include "support/protocol_decoder.h"

namespace proto {

struct ClientRecords {
    ClientState* state;
    ClientEntity* entities;  // CL_MAX_EDICTS of them
};

void Apply(const std::vector<Message>& messages, ClientRecords client);

}  // namespace proto

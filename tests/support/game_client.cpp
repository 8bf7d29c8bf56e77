/*
 * Plays a client's part in the game protocol without knowing the transport. A derived class passes
 * each received message to Take, which decodes it, lets Handle react and has Apply update the
 * records. Handle's answers are only queued by Command; they leave when the transport calls Flush
 * and CanSendReliable allows it. Moves and the disconnect bypass that queue and go out at once as
 * unreliable messages.
 */
#include "support/game_client.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace proto {

GameClient::GameClient()
    : state(std::make_unique<ClientState>()), entities(CL_MAX_EDICTS), model_index_(CL_MAX_EDICTS)
{
    *state = {};
}

GameClient::~GameClient() = default;

void GameClient::Command(const std::string& line)
{
    pending_.push_back(line);
}

void GameClient::Flush()
{
    if (pending_.empty() || !CanSendReliable())
        return;
    uint8_t data[1024];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    size_t sent = 0;
    for (; sent < pending_.size(); sent++) {
        // A line needs its length plus 2 bytes, for the command byte and the closing zero: 10
        // characters take 12. Lines that no longer fit stay queued, in order, for a later Flush.
        if (message.cursize + (int)pending_[sent].size() + 2 > message.maxsize)
            break;
        MSG_PutByte(&message, clc_command);
        MSG_PutString(&message, pending_[sent].c_str());
    }
    pending_.erase(pending_.begin(), pending_.begin() + (long)sent);
    SendReliable(message);
}

void GameClient::Move(const std::vector<float>& angles, int forward, int side, int up, int buttons, int impulse)
{
    uint8_t data[64];
    sizebuf message = {0, 0, data, (int)sizeof data, 0};
    const bool floats = protocol == PROTOCOL_UPGRADED;
    MSG_PutByte(&message, floats ? clc_usermovef : clc_usermove);
    // The time sent is that of the latest server update, not a clock of the client's own.
    MSG_PutFloat(&message, (float)state->message_times[0]);
    for (int i = 0; i < 3; i++) {
        if (floats)
            MSG_PutFloat(&message, angles[i]);
        else
            MSG_PutAngle(&message, angles[i]);
    }
    MSG_PutShort(&message, forward);
    MSG_PutShort(&message, side);
    MSG_PutShort(&message, up);
    MSG_PutByte(&message, buttons);
    MSG_PutByte(&message, impulse);
    SendUnreliable(message);
}

void GameClient::Disconnect()
{
    uint8_t data[1] = {clc_disconnect};
    sizebuf message = {0, 0, data, (int)sizeof data, 1};
    SendUnreliable(message);
}

const float* GameClient::Origin() const
{
    return entities[view_entity].message_origins[0];
}

bool GameClient::Sees(int entity) const
{
    // Without the first test, entities never updated would count as seen before any server time
    // arrived, since both times would be 0.
    return state->message_times[0] > 0 && entities[entity].message_time == state->message_times[0];
}

std::string GameClient::ModelOf(int entity) const
{
    const int index = model_index_[entity];
    // Model numbers start at 1, so number 1 is models[0]; 0 or a number past the list gives an
    // empty name.
    return index > 0 && index <= (int)models.size() ? models[index - 1] : "";
}

void GameClient::Handle(const Message& m)
{
    switch (m.number) {
    case svc_serverinfo:
        models = m.values[4].list;
        Command(SIGNON_UPGRADE_REQUEST);
        break;
    case svc_version:
        protocol = (int)m.values[0].integer;
        break;
    case svc_setview:
        view_entity = (int)m.values[0].integer;
        break;
    case svc_stufftext:
        stuffed.push_back(m.values[0].text);
        break;
    case svc_disconnect:
        disconnected = true;
        break;
    case svc_signonnum: {
        signon = (int)m.values[0].integer;
        char line[256];
        if (signon == SIGNON_SERVERINFO) {
            Command(SIGNON_PRESPAWN_COMMAND);
        } else if (signon == SIGNON_PRESPAWN) {
            snprintf(line, sizeof line, SIGNON_NAME_FORMAT, name.c_str());
            Command(line);
            snprintf(line, sizeof line, SIGNON_COLOR_FORMAT, top, bottom);
            Command(line);
            snprintf(line, sizeof line, SIGNON_SPAWN_FORMAT, "");
            Command(line);
        } else if (signon == SIGNON_SPAWN) {
            Command(SIGNON_BEGIN_COMMAND);
        }
        break;
    }
    case kEntityUpdate: {
        // The first entity update after the spawn stage completes the sign-on; updates at other
        // stages leave signon alone.
        if (signon == SIGNON_SPAWN)
            signon = SIGNON_INGAME;
        const EntityUpdate u = ReadEntityUpdate(m);
        // An update without a model means the baseline's model, not the last one seen. With
        // baseline 3, an update carrying 7 gives 7, and a following one without a model gives 3
        // again.
        if (u.number >= 0 && u.number < CL_MAX_EDICTS)
            model_index_[u.number] = u.has[EUF_MODEL] ? (int)u.value[EUF_MODEL]
                                                      : entities[u.number].baseline.model_index;
        break;
    }
    default:
        break;
    }
}

void GameClient::Take(const sizebuf& message)
{
    std::vector<Message> messages;
    try {
        // Decoding finishes before anything is applied, so a message that fails to decode leaves
        // the records untouched.
        messages = Decode(message);
    } catch (const DecodeError& e) {
        ADD_FAILURE() << "the client could not read a message: " << e.what();
        return;
    }
    // Messages are handled and applied one by one, because Handle may read a baseline that an
    // earlier message of the same batch has set.
    for (const Message& m : messages) {
        Handle(m);
        Apply({m}, {state.get(), entities.data()});
    }
    received.insert(received.end(), messages.begin(), messages.end());
}

}  // namespace proto

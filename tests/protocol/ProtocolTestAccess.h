// A window into the client connection for the tests: a message handled as the dispatch hands it
// over once it has let it through, so that a test can take the player out of the world between
// the dispatch's look at it and the handler, as a kick on another thread may; and the end of the
// receive loop when its client went away.
#pragma once

#include "protocol/NetworkMessage.h"
#include "protocol/Protocol76.h"

class ProtocolTestAccess {
public:
    // The message's handler and the flush after it, whether or not the player is in the world;
    // the message is read from its opcode on, as the dispatch reads it.
    static void handleAsLetThrough(Protocol76& connection, NetworkMessage& msg)
    {
        if (msg.getMessageLength() == 0) return;
        const uint8_t opcode = msg.getByte();
        connection.handleMessage(opcode, msg);
    }

    // What the receive loop does once its client has gone: the socket closed, then the player
    // out of the world unless a fight holds it there.
    static void dropClient(Protocol76& connection)
    {
        connection.closeSocket();
        connection.leaveAfterDrop();
    }
};

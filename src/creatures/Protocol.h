// The client connection behind a player, as the world sees it: the player calls these to have
// what happens reach its client. It lives beside the player, so the creatures never look up at
// the client protocol, which implements it in protocol/; the player owns its connection object
// and deletes it with itself.
#pragma once

class Item;
class Player;

class Protocol {
public:
    virtual ~Protocol() = default;

    // The player this connection serves; the player's constructor calls it.
    virtual void setPlayer(Player* player) = 0;
    // Sends what is buffered for the client, under the connection's output lock.
    virtual void flushOutputBuffer() = 0;
    // The item left the world: closes the trade and the container windows that show it.
    virtual void onThingRemove(Item* item) = 0;
};

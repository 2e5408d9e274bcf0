// The opcodes of the server messages of the 7.6 protocol, and the numbers of the client's view
// that several of the connection's message builders share.
#pragma once

#include <cstdint>

enum ServerMessage : uint8_t {
    MSG_LOGIN = 0x0A,
    MSG_PING = 0x1E,
    MSG_FULL_MAP = 0x64,
    MSG_MAP_NORTH = 0x65,
    MSG_MAP_EAST = 0x66,
    MSG_MAP_SOUTH = 0x67,
    MSG_MAP_WEST = 0x68,
    MSG_TILE_UPDATE = 0x69,
    MSG_ADD_THING = 0x6A,
    MSG_CHANGE_THING = 0x6B,  // also a creature turning
    MSG_REMOVE_THING = 0x6C,
    MSG_CREATURE_MOVE = 0x6D,
    MSG_OPEN_CONTAINER = 0x6E,
    MSG_CLOSE_CONTAINER = 0x6F,
    MSG_CONTAINER_ADD = 0x70,
    MSG_CONTAINER_UPDATE = 0x71,
    MSG_CONTAINER_REMOVE = 0x72,
    MSG_INVENTORY_ITEM = 0x78,
    MSG_INVENTORY_EMPTY = 0x79,
    MSG_OWN_TRADE = 0x7D,
    MSG_PARTNER_TRADE = 0x7E,
    MSG_CLOSE_TRADE = 0x7F,
    MSG_WORLD_LIGHT = 0x82,
    MSG_MAGIC_EFFECT = 0x83,
    MSG_ANIMATED_TEXT = 0x84,
    MSG_PROJECTILE = 0x85,
    MSG_CREATURE_HEALTH = 0x8C,
    MSG_CREATURE_LIGHT = 0x8D,
    MSG_CREATURE_OUTFIT = 0x8E,
    MSG_CREATURE_SPEED = 0x8F,
    MSG_CREATURE_SKULL = 0x90,
    MSG_CREATURE_SHIELD = 0x91,
    MSG_TEXT_WINDOW = 0x96,
    MSG_HOUSE_WINDOW = 0x97,
    MSG_PLAYER_STATS = 0xA0,
    MSG_PLAYER_SKILLS = 0xA1,
    MSG_ICONS = 0xA2,
    MSG_CANCEL_ATTACK = 0xA3,
    MSG_CREATURE_SPEECH = 0xAA,
    MSG_CHANNEL_LIST = 0xAB,
    MSG_OPEN_CHANNEL = 0xAC,
    MSG_OPEN_PRIVATE = 0xAD,
    MSG_TEXT_MESSAGE = 0xB4,
    MSG_CANCEL_WALK = 0xB5,
    MSG_VIP_ENTRY = 0xD2,
    MSG_VIP_LOGIN = 0xD3,
    MSG_VIP_LOGOUT = 0xD4,
};

// The client's view: 18 columns and 14 rows around its player, who stands in column 8, row 6.
constexpr int32_t VIEW_WEST = 8, VIEW_EAST = 9;
constexpr int32_t VIEW_NORTH = 6, VIEW_SOUTH = 7;
constexpr uint16_t VIEW_WIDTH = VIEW_WEST + 1 + VIEW_EAST;
constexpr uint16_t VIEW_HEIGHT = VIEW_NORTH + 1 + VIEW_SOUTH;

constexpr int32_t LAST_SHOWN_STACK_POS = 9;  // a tile shows its things 0 to 9 only
constexpr uint8_t DEFAULT_LIGHT_COLOR = 0xD7;  // of creatures that are no player, and of the login's world light

// Every setting of config.lua in one place. Settings is the record of typed settings that each
// load copies into the configuration object (read in Settings.cpp, with each key and default);
// below it, the table of the keys that are read on demand from the live configuration instead,
// each row with the kind of look-up and the default its readers pass. A key may have rows of
// either kind, and a copied setting may be read again on demand with a default of its own.
#pragma once

#include <cstdint>
#include <string>

class LuaScript;

// The typed settings, in the order the configuration has always declared them. By-vocation arrays
// are indexed by vocation number 0..4 (0 no vocation); minutes in the file are stored as ms.
struct Settings {
    double speed[5] = {};               // s between a player's attacks, by vocation
    int64_t expmul = 0;                 // experience factor for killing a creature that is no player
    int64_t expmulpvp = 0;              // experience factor for killing a player
    int32_t healthtickmul = 0;          // health regeneration factor
    int32_t manatickmul = 0;            // mana regeneration factor
    int32_t RoHHealth = 0;              // stored only; ring regeneration reads the key again
    int32_t RoHMana = 0;                // as RoHHealth
    int32_t LifeRingHealth = 0;         // as RoHHealth
    int32_t LifeRingMana = 0;           // as RoHHealth
    int32_t capgain[5] = {};            // oz of capacity gained per level, by vocation
    int32_t managain[5] = {};           // mana points gained per level, by vocation
    int32_t hpgain[5] = {};             // hit points gained per level, by vocation
    int32_t weaponmul[5] = {};          // melee skill tries factor, by vocation
    int32_t shieldmul[5] = {};          // shielding tries factor, by vocation
    int32_t distmul[5] = {};            // distance skill tries factor, by vocation
    int32_t manamul[5] = {};            // mana-spent factor, by vocation
    int32_t kicktime = 0;               // ms idle before a player is kicked
    bool learnspells = false;           // spells must be learned before they can be cast
    int32_t accesshouse = 0;            // access level that passes house doors without rights
    int32_t maxhousetileitems = 0;      // items allowed on one house tile
    bool summonsallvoc = false;         // every vocation may summon
    int32_t maxsummons = 0;             // summons one player may have
    int32_t hittime = 0;                // ms, player-kill bookkeeping
    int32_t whitetime = 0;              // ms, player-kill bookkeeping
    int32_t redtime = 0;                // ms, player-kill bookkeeping
    int32_t fragtime = 0;               // ms until a kill is absolved
    int32_t redunjust = 0;              // unjustified kills that give a red skull
    int32_t banunjust = 0;              // unjustified kills that give a ban
    double burstarrowdmg[4] = {};       // burst arrow: level, magic level, minimum and maximum factors
    bool capsystem = false;             // items weigh and players carry a capacity
    int32_t spearlosechance = 0;        // % chance that a thrown spear is lost
    bool freepremmy = false;            // every player counts as premium
    bool queuepremmy = false;           // premium players wait in the login queue too
    std::string vocations[5];           // vocation names for look texts; index 1..4 used
    std::string promoted_vocations[5];  // promoted vocation names; index 1..4 used
    int32_t diepercent[5] = {};         // % death penalties, in the order the death uses them; not by vocation
    int32_t pzlocked = 0;               // ms of protection-zone lock given to an attacking player
    int32_t exhausted = 0;              // ms of exhaustion from yelling and magic
    int32_t exhaustedadd = 0;           // ms added when a player acts while exhausted
    int32_t exhaustedheal = 0;          // ms of exhaustion from healing magic
    int32_t accessprotect = 0;          // access level from which a creature is privileged
    int32_t accessremote = 0;           // access level tested by the move rules
    int32_t accesstalk = 0;             // access level for private messages and broadcasts
    int32_t accessenter = 0;            // access level tested when a player enters the world
    int32_t accesslook = 0;             // access level that sees ids and positions in look texts
    int32_t maxdepotitem = 0;           // items one depot may hold
    std::string datadir;                // prefix of every data file name, with its final "/"
    int32_t maxdeathentries = 0;        // length of a player's death list
    int32_t rodmana[5] = {};            // mana cost of the five rods
    int32_t wandmana[5] = {};           // mana cost of the five wands
    int32_t magicplatearmor = 0;        // % of magic damage taken with item 2472 worn as armour
    int32_t goldenhelmet = 0;           // % of magic damage taken with item 2471 worn on the head
    int32_t weaponmana[4] = {};         // mana cost of the four magic weapons; elements 1 and 2 exchanged
    int32_t rodrange[5] = {};           // reach of the five rods, in squares
    int32_t wandrange[5] = {};          // reach of the five wands, in squares
    int32_t weaponrange[4] = {};        // reach of the magic weapons, exchanged like weaponmana

    // Every setting from the configuration's state; a missing key or a value of the wrong kind
    // gives the setting's default.
    static Settings read(const LuaScript& config);
};

// A key read on demand as text or as a number, with the default its readers pass.
struct ConfigText {
    const char* name;
    const char* def;
};
struct ConfigNumber {
    const char* name;
    int32_t def;
};

// Every key read on demand. Read them through ServerConfig::read.
namespace configkey {
inline constexpr ConfigText datadir{"datadir", ""};           // the live form of Settings::datadir
inline constexpr ConfigText map{"map", ""};                   // the map file, at start-up
inline constexpr ConfigText mapkind{"mapkind", ""};           // "XML" or "VKBM"
inline constexpr ConfigNumber maxplayers{"maxplayers", 0};     // the status record's player limit
inline constexpr ConfigText maxplayersText{"maxplayers", ""};  // the game's player limit, as atoi reads it
inline constexpr ConfigText worldtype{"worldtype", ""};
inline constexpr ConfigText md5passwords{"md5passwords", ""};  // "yes": account files hold digests
inline constexpr ConfigText globalIp{"ip", "127.0.0.1"};      // start-up, without an address argument
inline constexpr ConfigText ip{"ip", ""};                     // status replies
inline constexpr ConfigText port{"port", ""};                 // the game port, as atoi reads it
inline constexpr ConfigText servername{"servername", ""};
inline constexpr ConfigText worldname{"worldname", "Brelmora"};
inline constexpr ConfigText motd{"motd", ""};
inline constexpr ConfigText motdnum{"motdnum", ""};
inline constexpr ConfigText location{"location", ""};
inline constexpr ConfigText url{"url", ""};
inline constexpr ConfigText ownername{"ownername", ""};
inline constexpr ConfigText owneremail{"owneremail", ""};
inline constexpr ConfigNumber logintimeout{"logintimeout", 10000};  // ms for a connection's first message
inline constexpr ConfigText loginmsg{"loginmsg", "Welcome."};         // the first text a player entering is shown
inline constexpr ConfigNumber accessenter{"accessenter", 3};  // the game login's, read once per process
inline constexpr ConfigNumber allowclones{"allowclones", 0};  // not 0: a character may be in the world twice
// Minutes between automatic saves: start-up's first one is off without the key, every later one
// reads it again and takes a missing key for 1.
inline constexpr ConfigNumber autosaveAtStartup{"autosave", 0};
inline constexpr ConfigNumber autosave{"autosave", 1};
// The exhaustion a floor-change word adds, read from the live configuration at each word (the
// copied setting "exhausted" has another default).
inline constexpr ConfigNumber floorChangeExhausted{"exhausted", 1500};
// Ring regeneration per think tick, read again at every tick (the copied settings are not used).
inline constexpr ConfigNumber LifeRingMana{"LifeRingMana", 1};
inline constexpr ConfigNumber LifeRingHealth{"LifeRingHealth", 1};
inline constexpr ConfigNumber RoHMana{"RoHMana", 1};
inline constexpr ConfigNumber RoHHealth{"RoHHealth", 1};
}  // namespace configkey

// Reading the typed settings of config.lua: every key with its Lua form and its default.
#include "foundation/Settings.h"

#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "foundation/LuaScript.h"

namespace {

constexpr int32_t MS_PER_MINUTE = 60000;

// Multiplies in 64 bits and saturates: 15 minutes give 900000 ms, while 35792 would give
// 2147520000 and is held at 2147483647.
int32_t minutesToMs(int32_t minutes)
{
    const int64_t ms = int64_t(minutes) * MS_PER_MINUTE;
    if (ms > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (ms < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(ms);
}

}  // namespace

// loadConfigFile calls this while holding luaLock, and each look-up takes that lock again, which
// works because Lock is recursive.
Settings Settings::read(const LuaScript& config)
{
    Settings s;
    auto number = [&](const char* key, int32_t def) { return config.readGlobalNumber(key, def); };
    // The default is in minutes as well and goes through the same conversion.
    auto minutes = [&](const char* key, int32_t def) { return minutesToMs(config.readGlobalNumber(key, def)); };
    // Only the exact text "yes" turns a setting on; "Yes", the Lua boolean true and a missing key
    // all read as off.
    auto onOff = [&](const char* key) { return config.readGlobalString(key, "") == "yes"; };
    auto element = [&](const char* key, int32_t k, const char* def) {
        // The default applies element by element, so a table with three entries keeps them and
        // takes the rest from the defaults.
        return config.readGlobalTableString(key, k, def);
    };
    // Defaults are text because they pass through the same conversion as the file's elements. The
    // list must hold at least n entries, as its iterator moves along with k.
    auto ints = [&](const char* key, int32_t* out, int n, std::initializer_list<const char*> defaults) {
        auto def = defaults.begin();
        // Lua counts from 1 and the array from 0. An element 10.9 is cut to 10, and text that does
        // not start with a number becomes 0, not the default.
        for (int k = 1; k <= n; ++k, ++def) out[k - 1] = std::atoi(element(key, k, *def).c_str());
    };
    auto doubles = [&](const char* key, double* out, int n, std::initializer_list<const char*> defaults) {
        auto def = defaults.begin();
        // As in ints, but atof keeps the fraction, so 0.24 stays 0.24.
        for (int k = 1; k <= n; ++k, ++def) out[k - 1] = std::atof(element(key, k, *def).c_str());
    };
    // The first two elements trade places; mana cost and reach share the same stored index.
    auto swappedInts = [&](const char* key, int32_t* out, std::initializer_list<const char*> defaults) {
        // Read in file order into a scratch array first, so the exchange cannot overwrite an
        // element that is still needed.
        int32_t read[4];
        ints(key, read, 4, defaults);
        out[0] = read[1];
        out[1] = read[0];
        out[2] = read[2];
        out[3] = read[3];
    };
    auto names = [&](const char* key, std::string* out) {
        // Index 0 stands for no vocation and stays empty; elements 1 to 4 keep their Lua index,
        // with no shift as in ints.
        out[0].clear();
        for (int k = 1; k <= 4; ++k) out[k] = element(key, k, "");
    };

    doubles("speed", s.speed, 5, {"2.0", "2.0", "2.0", "2.0", "2.0"});
    // Read through the 32-bit look-up and only then widened, so a larger value in the file arrives
    // as 2147483647.
    s.expmul = number("expmul", 1);
    s.expmulpvp = number("expmulpvp", 1);
    s.healthtickmul = number("healthtickmul", 1);
    s.manatickmul = number("manatickmul", 1);
    s.RoHHealth = number("RoHHealth", 1);
    s.RoHMana = number("RoHMana", 1);
    s.LifeRingHealth = number("LifeRingHealth", 1);
    s.LifeRingMana = number("LifeRingMana", 1);
    ints("capgain", s.capgain, 5, {"10", "10", "10", "20", "25"});
    ints("managain", s.managain, 5, {"5", "30", "30", "15", "5"});
    ints("hpgain", s.hpgain, 5, {"5", "5", "5", "10", "15"});
    ints("weaponmul", s.weaponmul, 5, {"1", "1", "1", "1", "1"});
    ints("shieldmul", s.shieldmul, 5, {"1", "1", "1", "1", "1"});
    ints("distmul", s.distmul, 5, {"1", "1", "1", "1", "1"});
    ints("manamul", s.manamul, 5, {"1", "1", "1", "1", "1"});
    s.kicktime = minutes("kicktime", 15);
    s.learnspells = onOff("learnspells");
    s.accesshouse = number("accesshouse", 3);
    s.maxhousetileitems = number("maxhousetileitems", 10);
    s.summonsallvoc = onOff("summonsallvoc");
    s.maxsummons = number("maxsummons", 2);
    s.hittime = minutes("hittime", 1);
    s.whitetime = minutes("whitetime", 15);
    // 300 minutes, stored as 18000000 ms.
    s.redtime = minutes("redtime", 300);
    s.fragtime = minutes("fragtime", 600);
    s.redunjust = number("redunjust", 3);
    s.banunjust = number("banunjust", 6);
    doubles("burstarrowdmg", s.burstarrowdmg, 4, {"2.0", "3.0", "0.24", "0.55"});
    s.capsystem = onOff("capsystem");
    s.spearlosechance = number("spearlosechance", 50);
    s.freepremmy = onOff("freepremmy");
    s.queuepremmy = onOff("queuepremmy");
    names("vocations", s.vocations);
    names("promoted_vocations", s.promoted_vocations);
    ints("diepercent", s.diepercent, 5, {"7", "7", "7", "7", "100"});
    // This and the three exhaustion values below are taken as ms directly, without the conversion
    // that kicktime and the skull times go through.
    s.pzlocked = number("pzlocked", 0);
    s.exhausted = number("exhausted", 0);
    s.exhaustedadd = number("exhaustedadd", 0);
    s.exhaustedheal = number("exhaustedheal", 0);
    s.accessprotect = number("accessprotect", 3);
    s.accessremote = number("accessremote", 3);
    s.accesstalk = number("accesstalk", 3);
    s.accessenter = number("accessenter", 3);
    s.accesslook = number("accesslook", 3);
    s.maxdepotitem = number("maxdepotitem", 1000);
    // Copied as written, with no slash added, so the file must supply the final one.
    s.datadir = config.readGlobalString("datadir", "");
    s.maxdeathentries = number("maxdeathentries", 10);
    ints("rodmana", s.rodmana, 5, {"2", "3", "5", "8", "13"});
    ints("wandmana", s.wandmana, 5, {"2", "3", "5", "8", "13"});
    s.magicplatearmor = number("magicplatearmor", 20);
    s.goldenhelmet = number("goldenhelmet", 25);
    // The defaults stand in file order, like the key itself: 10, 5, 13, 25 is stored as 5, 10, 13,
    // 25.
    swappedInts("weaponmana", s.weaponmana, {"10", "5", "13", "25"});
    ints("rodrange", s.rodrange, 5, {"4", "3", "2", "1", "3"});
    ints("wandrange", s.wandrange, 5, {"4", "3", "2", "1", "3"});
    // With equal defaults the exchange shows only when the file sets the key: 3, 4, 1, 1 is stored
    // as 4, 3, 1, 1. Change it only together with weaponmana, or cost and reach no longer belong
    // to the same weapon.
    swappedInts("weaponrange", s.weaponrange, {"1", "1", "1", "1"});
    // The record is filled locally and handed back whole, so the caller's settings are assigned
    // only after every key has been read.
    return s;
}

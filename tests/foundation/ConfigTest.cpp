/*
 * Checks how a Lua configuration file becomes server settings, both those copied into fields at
 * load time and those looked up by key when asked for. A table of cases drives the main test: its
 * rows are joined into one full file, and each stored field is turned into text and compared with
 * what an empty and the full file should give. The other tests cover on-demand keys, switches,
 * wrong types, reloads that fail and the bare Lua environment. Each test writes its files into a
 * scratch directory of its own.
 */
#include <cstdio>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include "foundation/ServerConfig.h"
#include "support/TestSupport.h"

namespace {

// The show overloads turn every kind of field into text, so that one table can hold the expected
// values of all of them.
std::string show(int64_t v) { return std::to_string(v); }
std::string show(int32_t v) { return std::to_string(v); }
std::string show(bool v) { return v ? "on" : "off"; }
// A stream drops trailing zeros, so 2.0 gives "2" and 0.5 gives "0.5", where std::to_string would
// give "2.000000".
std::string show(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}
// The quotes make an empty string visible, which matters in lists such as '','m','e'.
std::string show(const std::string& v) { return "'" + v + "'"; }
// Takes the array by reference so that its length is deduced, and joins the elements with commas.
// The overloads for single values must stand above it, as calls on plain number types find only
// what is declared before the template.
template <typename T, size_t N>
std::string show(const T (&values)[N])
{
    std::string out;
    for (size_t i = 0; i < N; ++i) out += (i ? "," : "") + show(values[i]);
    return out;
}

// One row for each setting: how the full file sets it, how to read the stored field, and the text
// expected after each of the two loads.
struct SettingCase {
    const char* key;
    const char* fullValue;  // Lua expression assigned in the full file
    std::function<std::string(const ServerConfig&)> stored;
    const char* whenEmpty;
    const char* whenFull;
};

// The fields differ in type, so a row cannot hold a plain member pointer of one type. Each use
// makes a small function that picks the right show for its field.
#define FIELD(f) [](const ServerConfig& c) { return show(c.settings.f); }

// Elements missing from a list keep their defaults: hpgain {15} gives 15,5,5,10,15. Text is read
// up to where its number ends, so '12abc' gives 12, but 'abc' gives 0 and not the default.
// Kicktime, hittime, whitetime, redtime and fragtime are minutes in the file and milliseconds in
// the field, so 2 becomes 120000, while pzlocked is stored as written. Vocation names fill places
// 1 to 4 and leave 0 empty. The first two values of weaponmana and weaponrange are stored swapped,
// so {7, 8} becomes 8,7.
const SettingCase settingCases[] = {
    {"speed", "{1.5, 2.5, 3, '0.5x', 4}", FIELD(speed), "2,2,2,2,2", "1.5,2.5,3,0.5,4"},
    {"expmul", "-1", FIELD(expmul), "1", "-1"},
    {"expmulpvp", "3", FIELD(expmulpvp), "1", "3"},
    {"healthtickmul", "4", FIELD(healthtickmul), "1", "4"},
    {"manatickmul", "5", FIELD(manatickmul), "1", "5"},
    {"RoHHealth", "6", FIELD(RoHHealth), "1", "6"},
    {"RoHMana", "7", FIELD(RoHMana), "1", "7"},
    {"LifeRingHealth", "8", FIELD(LifeRingHealth), "1", "8"},
    {"LifeRingMana", "'9'", FIELD(LifeRingMana), "1", "9"},
    {"capgain", "{1, 2, 3, 4, 5}", FIELD(capgain), "10,10,10,20,25", "1,2,3,4,5"},
    {"managain", "{'12abc', 'abc'}", FIELD(managain), "5,30,30,15,5", "12,0,30,15,5"},
    {"hpgain", "{15}", FIELD(hpgain), "5,5,5,10,15", "15,5,5,10,15"},
    {"weaponmul", "{2, 2, 2, 2, 2}", FIELD(weaponmul), "1,1,1,1,1", "2,2,2,2,2"},
    {"shieldmul", "{3, 3, 3, 3, 3}", FIELD(shieldmul), "1,1,1,1,1", "3,3,3,3,3"},
    {"distmul", "{4, 4, 4, 4, 4}", FIELD(distmul), "1,1,1,1,1", "4,4,4,4,4"},
    {"manamul", "{5, 5, 5, 5, 5}", FIELD(manamul), "1,1,1,1,1", "5,5,5,5,5"},
    {"kicktime", "2", FIELD(kicktime), "900000", "120000"},
    {"learnspells", "'yes'", FIELD(learnspells), "off", "on"},
    {"accesshouse", "4", FIELD(accesshouse), "3", "4"},
    {"maxhousetileitems", "11", FIELD(maxhousetileitems), "10", "11"},
    {"summonsallvoc", "'yes'", FIELD(summonsallvoc), "off", "on"},
    {"maxsummons", "5", FIELD(maxsummons), "2", "5"},
    {"hittime", "2", FIELD(hittime), "60000", "120000"},
    {"whitetime", "3", FIELD(whitetime), "900000", "180000"},
    {"redtime", "4", FIELD(redtime), "18000000", "240000"},
    {"fragtime", "5", FIELD(fragtime), "36000000", "300000"},
    {"redunjust", "7", FIELD(redunjust), "3", "7"},
    {"banunjust", "8", FIELD(banunjust), "6", "8"},
    {"burstarrowdmg", "{1, 2, 0.5, 0.25}", FIELD(burstarrowdmg), "2,3,0.24,0.55", "1,2,0.5,0.25"},
    {"capsystem", "'yes'", FIELD(capsystem), "off", "on"},
    {"spearlosechance", "20", FIELD(spearlosechance), "50", "20"},
    {"freepremmy", "'yes'", FIELD(freepremmy), "off", "on"},
    {"queuepremmy", "'yes'", FIELD(queuepremmy), "off", "on"},
    {"vocations", "{'a sorcerer', 'a druid', 'a paladin', 'a knight'}", FIELD(vocations), "'','','','',''",
     "'','a sorcerer','a druid','a paladin','a knight'"},
    {"promoted_vocations", "{'m', 'e', 'r', 7}", FIELD(promoted_vocations), "'','','','',''", "'','m','e','r','7'"},
    {"diepercent", "{1, 2, 3, 4, 50}", FIELD(diepercent), "7,7,7,7,100", "1,2,3,4,50"},
    {"pzlocked", "60000", FIELD(pzlocked), "0", "60000"},
    {"exhausted", "1500", FIELD(exhausted), "0", "1500"},
    {"exhaustedadd", "500", FIELD(exhaustedadd), "0", "500"},
    {"exhaustedheal", "1000", FIELD(exhaustedheal), "0", "1000"},
    {"accessprotect", "5", FIELD(accessprotect), "3", "5"},
    {"accessremote", "6", FIELD(accessremote), "3", "6"},
    {"accesstalk", "7", FIELD(accesstalk), "3", "7"},
    {"accessenter", "8", FIELD(accessenter), "3", "8"},
    {"accesslook", "9", FIELD(accesslook), "3", "9"},
    {"maxdepotitem", "2000", FIELD(maxdepotitem), "1000", "2000"},
    {"datadir", "'data/'", FIELD(datadir), "''", "'data/'"},
    {"maxdeathentries", "20", FIELD(maxdeathentries), "10", "20"},
    {"rodmana", "{1, 1, 1, 1, 1}", FIELD(rodmana), "2,3,5,8,13", "1,1,1,1,1"},
    {"wandmana", "{9, 9, 9, 9, 9}", FIELD(wandmana), "2,3,5,8,13", "9,9,9,9,9"},
    {"magicplatearmor", "30", FIELD(magicplatearmor), "20", "30"},
    {"goldenhelmet", "35", FIELD(goldenhelmet), "25", "35"},
    {"weaponmana", "{7, 8}", FIELD(weaponmana), "5,10,13,25", "8,7,13,25"},
    {"rodrange", "{5, 5, 5, 5, 5}", FIELD(rodrange), "4,3,2,1,3", "5,5,5,5,5"},
    {"wandrange", "{6, 6, 6, 6, 6}", FIELD(wandrange), "4,3,2,1,3", "6,6,6,6,6"},
    {"weaponrange", "{1, 2, 3, 4}", FIELD(weaponrange), "1,1,1,1", "2,1,3,4"},
};

}  // namespace

TEST(Config, EverySettingTakesItsDefaultFromAnEmptyFileAndItsValueFromAFullOne)
{
    // Guards against a row lost from the table; adding a setting means raising this number too.
    ASSERT_EQ(std::size(settingCases), 56u);
    ScratchDir dir;
    std::string full;
    // Each row becomes one assignment on its own line, such as maxsummons = 5, so a Lua error in
    // any row would make the whole full file fail to load.
    for (const SettingCase& c : settingCases) full += std::string(c.key) + " = " + c.fullValue + "\n";

    ServerConfig empty;
    ASSERT_TRUE(empty.loadConfigFile(dir.write("empty.lua", "").c_str()));
    ServerConfig filled;
    ASSERT_TRUE(filled.loadConfigFile(dir.write("full.lua", full).c_str()));
    for (const SettingCase& c : settingCases) {
        EXPECT_EQ(c.stored(empty), c.whenEmpty) << c.key << " from an empty file";
        EXPECT_EQ(c.stored(filled), c.whenFull) << c.key << " = " << c.fullValue;
    }
}

TEST(Config, KeysReadOnDemandGiveTheirDefaultsWhenMissingAndTheFilesValueWhenSet)
{
    struct TextCase {
        const ConfigText& key;
        const char* whenEmpty;
    };
    const TextCase texts[] = {
        {configkey::globalIp, "127.0.0.1"}, {configkey::ip, ""},           {configkey::worldname, "Brelmora"},
        {configkey::loginmsg, "Welcome."},  {configkey::servername, ""},  {configkey::maxplayersText, ""},
    };
    struct NumberCase {
        const ConfigNumber& key;
        int32_t whenEmpty;
    };
    // Maxplayers is read as a number here and as text above, so one line in the file gives both 40
    // and "40".
    const NumberCase numbers[] = {
        {configkey::logintimeout, 10000}, {configkey::accessenter, 3}, {configkey::allowclones, 0},
        {configkey::maxplayers, 0},       {configkey::RoHMana, 1},     {configkey::LifeRingHealth, 1},
    };
    ScratchDir dir;
    ServerConfig empty;
    ASSERT_TRUE(empty.loadConfigFile(dir.write("empty.lua", "").c_str()));
    ServerConfig filled;
    ASSERT_TRUE(filled.loadConfigFile(
        dir.write("full.lua", "ip = \"10.0.0.1\"\nworldname = \"Elsewhere\"\nloginmsg = \"Hi\"\n"
                              "servername = \"S\"\nmaxplayers = 40\nlogintimeout = 500\naccessenter = 1\n"
                              "allowclones = 1\nRoHMana = 7\nLifeRingHealth = 9\n")
            .c_str()));
    // These two lists run parallel to texts and numbers, not to the order of lines in the file, so
    // a key added above needs its value at the same place here. The address comes twice because
    // two keys read it.
    const char* const setTexts[] = {"10.0.0.1", "10.0.0.1", "Elsewhere", "Hi", "S", "40"};
    const int32_t setNumbers[] = {500, 1, 1, 40, 7, 9};
    for (size_t i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(empty.read(texts[i].key), texts[i].whenEmpty) << texts[i].key.name;
        EXPECT_EQ(filled.read(texts[i].key), setTexts[i]) << texts[i].key.name;
    }
    for (size_t i = 0; i < std::size(numbers); ++i) {
        EXPECT_EQ(empty.read(numbers[i].key), numbers[i].whenEmpty) << numbers[i].key.name;
        EXPECT_EQ(filled.read(numbers[i].key), setNumbers[i]) << numbers[i].key.name;
    }
}

TEST(Config, SwitchesAreOnOnlyForExactlyYes)
{
    ScratchDir dir;
    // Letter case and a trailing space count, and neither Lua's own true nor 1 switches a setting
    // on.
    const std::pair<const char*, bool> cases[] = {
        {"'yes'", true}, {"'Yes'", false}, {"true", false}, {"'yes '", false}, {"1", false},
    };
    for (const auto& [value, on] : cases) {
        // A new configuration for each value, so that an earlier 'yes' cannot carry over.
        ServerConfig config;
        ASSERT_TRUE(config.loadConfigFile(dir.write("c.lua", std::string("learnspells = ") + value).c_str()));
        EXPECT_EQ(config.settings.learnspells, on) << value;
    }
}

TEST(Config, TableSettingThatIsNotATableGivesAllDefaults)
{
    ScratchDir dir;
    ServerConfig config;
    // A single number is not spread over the list nor taken as its first element; all five
    // defaults of capgain stay.
    ASSERT_TRUE(config.loadConfigFile(dir.write("c.lua", "capgain = 15\nweaponmana = 'x'").c_str()));
    EXPECT_EQ(show(config.settings.capgain), "10,10,10,20,25");
    EXPECT_EQ(show(config.settings.weaponmana), "5,10,13,25");
}

TEST(Config, DataDirectoryIsAPlainPrefix)
{
    ScratchDir dir;
    ServerConfig config;
    ASSERT_TRUE(config.loadConfigFile(dir.write("c.lua", "datadir = 'data'").c_str()));
    // No slash is put in between, so a directory in the file has to end with its own, as in
    // 'data/'.
    EXPECT_EQ(config.settings.datadir + "items/items.vkb", "dataitems/items.vkb");
}

TEST(Config, FailedReloadKeepsTheSettingsAndTheStateAndReportsFailure)
{
    ScratchDir dir;
    ServerConfig config;
    ASSERT_TRUE(config.loadConfigFile(dir.write("c.lua", "motd = 'hello'\nmaxsummons = 4").c_str()));
    // Kept for comparison: a failed load must leave the very same Lua state in use.
    lua_State* before = config.getLuaState();

    // Runs partly, then fails: nothing of it may leak into the configuration in force.
    dir.write("c.lua", "motd = 'half'\nmaxsummons = 9\nerror('boom')");
    EXPECT_FALSE(config.loadConfigFile(dir.file("c.lua").c_str()));
    EXPECT_EQ(config.getLuaState(), before);
    EXPECT_EQ(config.settings.maxsummons, 4);
    // This reads through the Lua state and not from a copied field, so it shows that the old state
    // is still the one in use.
    EXPECT_EQ(config.readGlobalString("motd", ""), "hello");

    dir.write("c.lua", "motd = ");  // syntax error
    EXPECT_FALSE(config.loadConfigFile(dir.file("c.lua").c_str()));
    EXPECT_EQ(config.readGlobalString("motd", ""), "hello");

    EXPECT_FALSE(config.loadConfigFile(dir.file("missing.lua").c_str()));
    EXPECT_EQ(config.settings.maxsummons, 4);

    // A good reload starts from the defaults and not from the settings before it: maxsummons is
    // not in this file, so it goes from 4 back to 2.
    dir.write("c.lua", "motd = 'new'");
    EXPECT_TRUE(config.loadConfigFile(dir.file("c.lua").c_str()));
    EXPECT_EQ(config.readGlobalString("motd", ""), "new");
    EXPECT_EQ(config.settings.maxsummons, 2);
}

TEST(Config, FileRunsWithoutLibraries)
{
    ScratchDir dir;
    ServerConfig config;
    // The name string is nil without the libraries, so indexing it raises an error and the load
    // fails.
    EXPECT_FALSE(config.loadConfigFile(dir.write("c.lua", "x = string.format('%d', 1)").c_str()));
    // Operators need no library. Multiplication binds tighter than .. and so x is the text "42",
    // which readGlobalNumber still turns into a number. The space before the dots is needed, as
    // Lua would read 21.. as a malformed number.
    EXPECT_TRUE(config.loadConfigFile(dir.write("c.lua", "x = 2 * 21 .. ''").c_str()));
    EXPECT_EQ(config.readGlobalNumber("x", 0), 42);
}

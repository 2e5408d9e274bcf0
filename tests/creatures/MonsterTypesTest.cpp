// Monster types from their files: the list, every attribute and element of a type file with its
// limits and defaults, the refusals and warnings with their texts, spell attacks matched against
// the spell registry, a reload over the types the monsters in the world read, and rolling loot.
#include "creatures/MonsterTypes.h"

#include <set>

#include <gtest/gtest.h>

#include "foundation/Tools.h"
#include "scripting/Spells.h"
#include "support/ItemFixtures.h"
#include "support/TestSupport.h"
#include "world/Container.h"

using namespace testitems;

namespace {

// Every test gets a new instance of this fixture, so the scratch directory and the captured texts
// start empty and no type file passes from one test to the next.
class MonsterTypesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The loot tests need the item types, because
    // whether an id is stackable decides which loot attributes the loader reads and reports.
    static void SetUpTestSuite() { loadTestItemTypes(); }

    // A type file under monster/ with the root attributes and the elements given.
    std::string typeFile(const std::string& file, const std::string& rootAttributes, const std::string& elements = "")
    {
        // Returns the path of the written file, so a call can be handed straight to load().
        // Writing the same name again replaces the file, which the loops over case tables and the
        // reload test rely on.
        return dir.write("monster/" + file, "<?xml version=\"1.0\"?>\n<monster " + rootAttributes + ">\n" + elements +
                                                "\n</monster>\n");
    }
    // A plain type: its name and health.
    std::string plainType(const std::string& file, const std::string& name, const std::string& elements = "")
    {
        // The whole health element comes first and the caller's elements follow it, so a test can
        // pass a second health and see it take effect over 10/10.
        return typeFile(file, "name=\"" + name + "\"", "<health now=\"10\" max=\"10\"/>" + elements);
    }
    void writeList(const std::string& entries)
    {
        // The file attributes inside the entries are names relative to the monster folder, the
        // same names that typeFile() and plainType() take.
        dir.write("monster/monsters.xml", "<?xml version=\"1.0\"?>\n<monsters>\n" + entries + "\n</monsters>\n");
    }
    // One type file read alone; what went to standard output and the error stream is kept.
    std::unique_ptr<MonsterType> load(const std::string& path)
    {
        // Both captures must be started before the load and fetched after it, since gtest allows
        // one running capture per stream. Each call overwrites output and errors, so a test has to
        // check them before it loads another file.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        std::unique_ptr<MonsterType> type = MonsterTypes::loadMonster(path);
        output = testing::internal::GetCapturedStdout();
        errors = testing::internal::GetCapturedStderr();
        return type;
    }
    // The registry puts "monster/..." directly behind this text, so the slash at the end is
    // needed.
    std::string prefix() const { return dir.path() + "/"; }

    ScratchDir dir;
    std::string output;
    std::string errors;
};

}  // namespace

TEST_F(MonsterTypesTest, ATypeFileGivesEveryAttributeAndElement)
{
    // Besides good values, the file mixes in entries that have to be passed over: an unknown
    // attack type, an unknown immunity, a defense without one, an empty sentence, a summon without
    // a name and an unknown element.
    const std::unique_ptr<MonsterType> type = load(typeFile("orc.xml",
        R"(name="Orc Warrior" experience="9000000000" pushable="0" level="12" speed="230" maglevel="3" )"
        R"(defense="14" armor="9" canpushitems="5" staticattack="40" changetarget="250")", R"(
  <health now="90" max="120"/>
  <blood color="5" effect="3" splash="7"/>
  <combat targetdistance="4" runonhealth="15"/>
  <look type="33" head="1" body="2" legs="3" feet="4" corpse="4200"/>
  <attacks>
    <attack type="melee" mindamage="2" maxdamage="18" cycleticks="1500" probability="70" exhaustion="300"/>
    <attack type="distance" name="largerock" mindamage="5" maxdamage="25"/>
    <attack type="distance" name="boomerang"/>
    <attack type="sneeze"/>
  </attacks>
  <defenses>
    <defense immunity="fire"/>
    <defense immunity="poison"/>
    <defense immunity="invisible"/>
    <defense immunity="cold"/>
    <defense/>
  </defenses>
  <voices>
    <voice sentence="Grrr!" cycleticks="8000" probability="60" exhaustion="7"/>
    <voice sentence=""/>
    <voice sentence="Leave!"/>
  </voices>
  <summons maxSummons="3">
    <summon name="Wolf" chance="2500"/>
    <summon chance="9000"/>
    <summon name="Bat"/>
  </summons>
  <tail length="long"/>)"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->name, "Orc Warrior");
    // 9000000000 is above 4294967295, the largest 32-bit value, so this fails if experience is
    // read or kept in 32 bits.
    EXPECT_EQ(type->experience, 9000000000);
    EXPECT_FALSE(type->pushable);
    EXPECT_EQ(type->level, 12);
    EXPECT_EQ(type->speed, 230);
    EXPECT_EQ(type->magLevel, 3);
    EXPECT_EQ(type->defense, 14);
    EXPECT_EQ(type->armor, 9);
    // The file says 5, not 1: a number other than 1 also turns the flag on.
    EXPECT_TRUE(type->canpushitems);
    EXPECT_EQ(type->staticattack, 40);
    EXPECT_EQ(type->changetarget, 250);
    EXPECT_EQ(type->health, 90);
    EXPECT_EQ(type->healthMax, 120);
    EXPECT_EQ(type->bloodColor, 5);
    EXPECT_EQ(type->bloodEffect, 3);
    EXPECT_EQ(type->bloodSplash, 7);
    EXPECT_EQ(type->targetdistance, 4);
    EXPECT_EQ(type->runonhealth, 15);
    EXPECT_EQ(type->lookType, 33);
    // The file has no attribute for lookMaster; it takes the value of the look's type.
    EXPECT_EQ(type->lookMaster, 33);
    EXPECT_EQ(type->lookHead, 1);
    EXPECT_EQ(type->lookBody, 2);
    EXPECT_EQ(type->lookLegs, 3);
    EXPECT_EQ(type->lookFeet, 4);
    EXPECT_EQ(type->lookCorpse, 4200);
    // Three bits for the three known names. The immunity "cold" and the defense without an
    // attribute add no bit, and the empty error text checked at the end shows that they pass
    // without a message.
    EXPECT_EQ(type->immunities, 0x8u | 0x20u | 0x400u);
    EXPECT_TRUE(type->hasRangedAttack);

    // Four attacks are written and three kept: "sneeze" is dropped. The distance attack with an
    // unknown shot name stays, with shot kind 0, so the indexes below follow the file's order.
    ASSERT_EQ(type->physicalAttacks.size(), 3u);
    const PhysicalAttack& melee = type->physicalAttacks[0];
    // Kind 0 is the melee attack and kind 1 the distance attack; the shot kind has a meaning for
    // the second, where "largerock" becomes 11.
    EXPECT_EQ(melee.attack.kind, 0u);
    EXPECT_EQ(melee.attack.shotKind, 0);
    EXPECT_EQ(melee.attack.minDamage, 2);
    EXPECT_EQ(melee.attack.maxDamage, 18);
    EXPECT_EQ(melee.timer.getInterval(), 1500);
    EXPECT_EQ(melee.timer.getChance(), 70);
    EXPECT_EQ(melee.timer.getExtra(), 300);
    const PhysicalAttack& rock = type->physicalAttacks[1];
    EXPECT_EQ(rock.attack.kind, 1u);
    EXPECT_EQ(rock.attack.shotKind, 11);
    EXPECT_EQ(rock.attack.minDamage, 5);
    EXPECT_EQ(rock.attack.maxDamage, 25);
    // Absent timer values keep 2000 ms, 80 % and 0; absent damage keeps 0 to 1.
    EXPECT_EQ(rock.timer.getInterval(), 2000);
    EXPECT_EQ(rock.timer.getChance(), 80);
    EXPECT_EQ(rock.timer.getExtra(), 0);
    const PhysicalAttack& unknownShot = type->physicalAttacks[2];
    EXPECT_EQ(unknownShot.attack.shotKind, 0);
    EXPECT_EQ(unknownShot.attack.minDamage, 0);
    EXPECT_EQ(unknownShot.attack.maxDamage, 1);

    // The voice with an empty sentence is left out, so "Leave!" moves up to index 1. Its absent
    // timer values become 30000, 30 and 0, not the 2000, 80 and 0 of an attack.
    ASSERT_EQ(type->voices.size(), 2u);
    EXPECT_EQ(type->voices[0].sentence, "Grrr!");
    EXPECT_EQ(type->voices[0].timer.getInterval(), 8000);
    EXPECT_EQ(type->voices[0].timer.getChance(), 60);
    EXPECT_EQ(type->voices[0].timer.getExtra(), 7);
    EXPECT_EQ(type->voices[1].sentence, "Leave!");
    EXPECT_EQ(type->voices[1].timer.getInterval(), 30000);
    EXPECT_EQ(type->voices[1].timer.getChance(), 30);
    EXPECT_EQ(type->voices[1].timer.getExtra(), 0);

    EXPECT_EQ(type->maxSummons, 3);
    // The summon without a name is left out although it has a chance. "Bat" has no chance and gets
    // 100000, the same value that caps a chance that is too high.
    ASSERT_EQ(type->summonEntries.size(), 2u);
    EXPECT_EQ(type->summonEntries[0].name, "Wolf");
    EXPECT_EQ(type->summonEntries[0].chance, 2500u);
    EXPECT_EQ(type->summonEntries[1].name, "Bat");
    EXPECT_EQ(type->summonEntries[1].chance, 100000u);
    EXPECT_TRUE(output.empty()) << output;
    EXPECT_TRUE(errors.empty()) << errors;
}

TEST_F(MonsterTypesTest, AFileOfOnlyNameAndHealthHasEveryDefault)
{
    // The file has no look, blood, combat or summons element, so these values are those the type
    // has before an element is applied. The blood values 180, 0 and 2 return in the test of
    // repeated elements.
    const std::unique_ptr<MonsterType> type = load(plainType("rat.xml", "Rat"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->experience, 0);
    EXPECT_EQ(type->armor, 0);
    EXPECT_EQ(type->defense, 0);
    EXPECT_FALSE(type->hasRangedAttack);
    EXPECT_FALSE(type->canpushitems);
    EXPECT_EQ(type->staticattack, 1);
    EXPECT_EQ(type->changetarget, 1);
    EXPECT_EQ(type->maxSummons, 0);
    EXPECT_EQ(type->targetdistance, 1);
    EXPECT_EQ(type->runonhealth, 0);
    EXPECT_TRUE(type->pushable);
    EXPECT_EQ(type->speed, 200);
    EXPECT_EQ(type->level, 1);
    EXPECT_EQ(type->magLevel, 1);
    EXPECT_EQ(type->lookType, 10);
    EXPECT_EQ(type->lookHead, 10);
    EXPECT_EQ(type->lookCorpse, 1000);
    EXPECT_EQ(type->lookMaster, 10);
    EXPECT_EQ(type->immunities, 0u);
    EXPECT_EQ(type->bloodColor, 180);
    EXPECT_EQ(type->bloodEffect, 0);
    EXPECT_EQ(type->bloodSplash, 2);
    EXPECT_TRUE(type->physicalAttacks.empty());
    EXPECT_TRUE(type->loot.empty());
}

TEST_F(MonsterTypesTest, NumbersAreKeptWithinTheirLimits)
{
    // The expected values stand in the order of the checks in the loop; a row that aims at one
    // limit still states the others at their defaults, 1, 0 and 1, to show that they stay
    // untouched.
    struct Case {
        const char* what;
        std::string rootAttributes;
        std::string elements;
        int32_t staticattack;
        int32_t maxSummons;
        int32_t targetdistance;
        std::vector<uint32_t> summonChances;
    };
    // For staticattack, 0 is raised to 1, 40000 is cut to 32767, and -5 ends at the upper limit,
    // not the lower. 32766 passes unchanged just below it. maxSummons has an upper limit of 100
    // but no lower one, so -2 stays. A summon chance of 50 is raised to 100 and 250000 is cut to
    // 100000.
    const Case cases[] = {
        {"staticattack 0", R"(staticattack="0")", "", 1, 0, 1, {}},
        {"staticattack 40000", R"(staticattack="40000")", "", 32767, 0, 1, {}},
        {"staticattack -5", R"(staticattack="-5")", "", 32767, 0, 1, {}},
        {"staticattack 32766", R"(staticattack="32766")", "", 32766, 0, 1, {}},
        {"maxSummons 500", "", R"(<summons maxSummons="500"/>)", 1, 100, 1, {}},
        {"maxSummons -2 is kept", "", R"(<summons maxSummons="-2"/>)", 1, -2, 1, {}},
        {"targetdistance 0", "", R"(<combat targetdistance="0"/>)", 1, 0, 1, {}},
        {"a number that is no number", R"(staticattack="many")", R"(<combat targetdistance="far"/>)", 1, 0, 1, {}},
        {"summon chances", "",
         R"(<summons><summon name="a" chance="50"/><summon name="b" chance="250000"/><summon name="c"/></summons>)",
         1, 0, 1, {100, 100000, 100000}},
    };
    for (const Case& c : cases) {
        // The rows share the name t.xml, which works because each file is written and loaded
        // within the same turn of the loop.
        const std::unique_ptr<MonsterType> type =
            load(typeFile("t.xml", "name=\"T\" " + c.rootAttributes, "<health now=\"1\" max=\"1\"/>" + c.elements));
        ASSERT_TRUE(type) << c.what;
        EXPECT_EQ(type->staticattack, c.staticattack) << c.what;
        EXPECT_EQ(type->maxSummons, c.maxSummons) << c.what;
        EXPECT_EQ(type->targetdistance, c.targetdistance) << c.what;
        // Gathering the chances first lets one comparison check both their number and their order.
        std::vector<uint32_t> chances;
        for (const MonsterSummon& summon : type->summonEntries) chances.push_back(summon.chance);
        EXPECT_EQ(chances, c.summonChances) << c.what;
    }
}

TEST_F(MonsterTypesTest, ARepeatedElementAppliesAgainOverTheValuesBeforeIt)
{
    // plainType() has already written a health of 10/10, so the health at the end is the second
    // one. Each element is applied in file order, and an attribute it lacks gets its default
    // instead of the value an earlier element gave.
    const std::unique_ptr<MonsterType> type = load(plainType("t.xml", "T", R"(
  <blood color="44" effect="6" splash="9"/>
  <blood effect="1"/>
  <look type="20"/>
  <look type="21" corpse="3000"/>
  <health now="30" max="40"/>)"));
    ASSERT_TRUE(type);
    EXPECT_EQ(type->bloodColor, 180);  // the second blood without colour sets the default again
    EXPECT_EQ(type->bloodEffect, 1);
    // The first blood set 9; the second has no splash, so the default 2 comes back, just as 180
    // replaces 44 for the colour.
    EXPECT_EQ(type->bloodSplash, 2);
    EXPECT_EQ(type->lookType, 21);
    // lookMaster follows the second look as well and does not stay at the 20 of the first.
    EXPECT_EQ(type->lookMaster, 21);
    EXPECT_EQ(type->lookCorpse, 3000);
    EXPECT_EQ(type->health, 30);
    EXPECT_EQ(type->healthMax, 40);
}

TEST_F(MonsterTypesTest, ATypeWithoutItsNameOrHealthIsRefusedAndAnotherRootIsReportedButRead)
{
    struct Case {
        const char* what;
        std::string path;
        bool loads;
        std::string errors;  // after the path, when any
    };
    // The path is kept in a variable because it serves three times: as the file to load, inside
    // the expected message and for the closer look after the loop.
    const std::string wrongRoot = dir.write("monster/beast.xml", R"(<?xml version="1.0"?>
<beast name="Beast"><health now="5" max="5"/></beast>)");
    // The files are written while this table is built, before the loop loads the first of them, so
    // each row needs a file name of its own. A health element must carry both now and max, and
    // each one is checked by itself: an incomplete second health refuses the type even after a
    // whole one. A type with no health element at all still loads.
    const Case cases[] = {
        {"no name", typeFile("a.xml", "experience=\"5\"", "<health now=\"5\" max=\"5\"/>"), false, ""},
        {"no health now", typeFile("b.xml", "name=\"B\"", "<health max=\"5\"/>"), false, ""},
        {"no health max", typeFile("c.xml", "name=\"C\"", "<health now=\"5\"/>"), false, ""},
        {"no health at all", typeFile("d.xml", "name=\"D\""), true, ""},
        {"a health without max after a whole one", typeFile("e.xml", "name=\"E\"",
                                                             "<health now=\"5\" max=\"5\"/><health now=\"6\"/>"),
         false, ""},
        {"a missing file", prefix() + "monster/none.xml", false, ""},
        {"another root", wrongRoot, true, "Malformed XML: " + wrongRoot + "\n"},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<MonsterType> type = load(c.path);
        EXPECT_EQ(type != nullptr, c.loads) << c.what;
        // The whole text is compared, so the refusals must be silent: a missing file or an
        // incomplete health gives a null type and not a word on the error stream.
        EXPECT_EQ(errors, c.errors) << c.what;
    }
    // Loaded once more to show that the message about the root does not stop the reading: name and
    // health arrive as from a usual file.
    const std::unique_ptr<MonsterType> beast = load(wrongRoot);
    ASSERT_TRUE(beast);
    EXPECT_EQ(beast->name, "Beast");
    EXPECT_EQ(beast->health, 5);

    // A file that is not well-formed does not load either.
    const std::string broken = dir.write("monster/broken.xml", "<monster name=\"X\"><health now=\"1\"");
    // The error text is not compared here, since what the XML parser says about a broken file is
    // its own wording.
    EXPECT_FALSE(load(broken));
}

TEST_F(MonsterTypesTest, SpellAttacksAreMatchedAgainstTheSpellRegistry)
{
    // The registry holds plain pointers to these local objects, so its entries must be gone before
    // this test returns.
    RuneSpell fireball("great fireball", RUNE, 4, 4, 120);
    RuneSpell bolt("sudden bolt", 2304, 3, 10, 200);
    spellRegistry.getRuneSpells()[RUNE] = &fireball;
    spellRegistry.getRuneSpells()[2304] = &bolt;
    RuneSpell words("exevo flam", 0, 0, 1, 20);  // stands for an instant spell of those words
    spellRegistry.getWordSpells()["exevo flam"] = &words;

    // Rune names are matched without regard to letter case, so "Great Fireball" and "great
    // fireball" both land under RUNE as two timers in file order. "no such rune" adds no entry. Of
    // the instant attacks, the one written exactly like the registered words is kept.
    const std::unique_ptr<MonsterType> type = load(plainType("mage.xml", "Mage", R"(
  <attacks>
    <attack type="rune" name="Great Fireball" cycleticks="3000" probability="50" exhaustion="2000"/>
    <attack type="rune" name="great fireball"/>
    <attack type="rune" name="Sudden Bolt"/>
    <attack type="rune" name="no such rune"/>
    <attack type="instant" name="exevo flam" exhaustion="1000"/>
    <attack type="instant" name="Exevo Flam"/>
    <attack type="instant" name="exori nothing"/>
  </attacks>)"));
    // Cleared before the first ASSERT, because a failed ASSERT leaves the test at once and would
    // leave pointers to dead objects in the registry that other tests use.
    spellRegistry.getRuneSpells().clear();
    spellRegistry.getWordSpells().clear();
    ASSERT_TRUE(type);
    EXPECT_TRUE(type->hasRangedAttack);
    // Rune and instant attacks go into their own maps by rune id and by words, not into the list
    // of melee and distance attacks.
    EXPECT_TRUE(type->physicalAttacks.empty());
    ASSERT_EQ(type->runeSpells.size(), 2u);
    ASSERT_EQ(type->runeSpells[RUNE].size(), 2u);
    EXPECT_EQ(type->runeSpells[RUNE][0].getInterval(), 3000);
    EXPECT_EQ(type->runeSpells[RUNE][0].getChance(), 50);
    EXPECT_EQ(type->runeSpells[RUNE][0].getExtra(), 2000);
    EXPECT_EQ(type->runeSpells[2304].size(), 1u);
    // Words are compared exactly, not lower-cased.
    ASSERT_EQ(type->instantSpells.size(), 1u);
    ASSERT_EQ(type->instantSpells["exevo flam"].size(), 1u);
    EXPECT_EQ(type->instantSpells["exevo flam"][0].getExtra(), 1000);

    // Words that no spell has still make the type a ranged attacker.
    const std::unique_ptr<MonsterType> dreamer =
        load(plainType("dreamer.xml", "Dreamer", R"(<attacks><attack type="instant" name="exori nothing"/></attacks>)"));
    ASSERT_TRUE(dreamer);
    EXPECT_TRUE(dreamer->hasRangedAttack);
    EXPECT_TRUE(dreamer->instantSpells.empty());
}

TEST_F(MonsterTypesTest, LootEntriesAreReadWithTheirMessagesAndFaultyOnesLeftOut)
{
    // The last three fields are compared for kept entries alone; rows that are refused carry zeros
    // there.
    struct Case {
        const char* what;
        std::string entry;
        bool kept;
        std::string output;
        uint16_t countmax;
        uint32_t chance;
        uint32_t chancemax;
    };
    // A stackable item reads countmax, chancemax and chance1, the last of which ends up in the
    // chance field; a plain one reads chance, and its countmax of 9 is ignored. chance1 must be
    // greater than chancemax: 1000 against 1000 is refused, 10 against 0 is kept. The limits are
    // applied before that check, so a chancemax of 100001 first becomes 0 and then passes with a
    // chance1 of 10.
    const Case cases[] = {
        {"a stackable entry", R"(<item id="2148" countmax="30" chancemax="2000" chance1="40000"/>)", true, "", 30, 40000,
         2000},
        {"countmax above 100", R"(<item id="2148" countmax="250" chancemax="0" chance1="10"/>)", true, "", 100, 10, 0},
        {"no countmax", R"(<item id="2148" chancemax="0" chance1="10"/>)", true,
         "missing countmax for loot id = 2148\n", 1, 10, 0},
        {"no chancemax", R"(<item id="2148" countmax="5" chance1="10"/>)", true,
         "missing chancemax for loot id = 2148\n", 5, 10, 0},
        {"no chance1", R"(<item id="2148" countmax="5" chancemax="500"/>)", true,
         "missing chance1 for loot id = 2148\n", 5, 100000, 500},
        {"nothing but the id", R"(<item id="2148"/>)", true,
         "missing countmax for loot id = 2148\nmissing chancemax for loot id = 2148\nmissing chance1 for loot id = 2148\n",
         1, 100000, 0},
        {"chance1 equal to chancemax", R"(<item id="2148" countmax="5" chancemax="1000" chance1="1000"/>)", false,
         "Wrong chance for loot id = 2148\n", 0, 0, 0},
        {"chance1 below chancemax", R"(<item id="2148" countmax="5" chancemax="1000" chance1="999"/>)", false,
         "Wrong chance for loot id = 2148\n", 0, 0, 0},
        {"chancemax above the range becomes 0", R"(<item id="2148" countmax="5" chancemax="100001" chance1="10"/>)", true,
         "", 5, 10, 0},
        {"chance1 above the range", R"(<item id="2148" countmax="5" chancemax="0" chance1="700000"/>)", true, "", 5,
         100000, 0},
        {"a plain entry", R"(<item id="2376" chance="12345" countmax="9"/>)", true, "", 0, 12345, 0},
        {"a plain entry's chance above the range", R"(<item id="2376" chance="200000"/>)", true, "", 0, 100000, 0},
        {"a plain entry without chance", R"(<item id="2376"/>)", true, "missing chance for loot id = 2376\n", 0, 100000,
         0},
        {"id 0", R"(<item id="0" chance="5"/>)", false, "", 0, 0, 0},
        {"no id", R"(<item chance="5"/>)", false, "", 0, 0, 0},
        {"another element name", R"(<coins id="2148" countmax="5" chancemax="0" chance1="10"/>)", true, "", 5, 10, 0},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<MonsterType> type = load(plainType("t.xml", "T", "<loot>" + c.entry + "</loot>"));
        ASSERT_TRUE(type) << c.what;
        // An exact comparison, so a message too many fails like one that is absent. With several
        // values absent the order is countmax, chancemax, chance1, one line each.
        EXPECT_EQ(output, c.output) << c.what;
        ASSERT_EQ(type->loot.size(), c.kept ? 1u : 0u) << c.what;
        // A refused entry leaves the loot list empty, and loot[0] below would read past its end.
        if (!c.kept) continue;
        EXPECT_EQ(type->loot[0].countmax, c.countmax) << c.what;
        EXPECT_EQ(type->loot[0].chance, c.chance) << c.what;
        EXPECT_EQ(type->loot[0].chancemax, c.chancemax) << c.what;
    }
}

TEST_F(MonsterTypesTest, AContainerEntryHoldsTheEntriesOfItsFirstInsideElement)
{
    // The first inside holds three items, one of them with id 0, which is left out as it would be
    // at the top level. The second inside of the bag must add nothing.
    const std::unique_ptr<MonsterType> type = load(plainType("t.xml", "T", R"(
  <loot>
    <item id="1987" chance="50000">
      <inside>
        <item id="2376" chance="100"/>
        <item id="0" chance="100"/>
        <item id="1988" chance="300">
          <inside><item id="2148" countmax="4" chancemax="0" chance1="100"/></inside>
        </item>
      </inside>
      <inside><item id="2467" chance="100"/></inside>
    </item>
    <item id="2376" chance="7"/>
  </loot>)"));
    ASSERT_TRUE(type);
    ASSERT_EQ(type->loot.size(), 2u);
    const LootEntry& bag = type->loot[0];
    EXPECT_EQ(bag.itemId, BAG);
    // Two, not three: neither the item with id 0 nor item 2467 from the second inside is here.
    ASSERT_EQ(bag.children.size(), 2u);
    EXPECT_EQ(bag.children[0].itemId, SWORD);
    EXPECT_EQ(bag.children[1].itemId, BACKPACK);
    // The nesting goes on below the first level: the backpack in the bag holds its own gold, read
    // with the attributes of a stackable item.
    ASSERT_EQ(bag.children[1].children.size(), 1u);
    EXPECT_EQ(bag.children[1].children[0].itemId, GOLD);
    EXPECT_EQ(bag.children[1].children[0].countmax, 4);
    // The entry after the bag is still read at the top level, so the nested lists do not end or
    // swallow the outer one.
    EXPECT_EQ(type->loot[1].chance, 7u);
}

TEST_F(MonsterTypesTest, TheListRegistersEachTypeThatLoadsUnderItsNameInAnyLetterCase)
{
    plainType("rat.xml", "Rat");
    typeFile("broken.xml", "name=\"Broken\"", "<health max=\"3\"/>");  // refused
    dir.write("monster/troll.xml", "<monster name=\"Troll\"><health now=\"50\" max=\"50\"/></monster>");
    plainType("cave rat.xml", "Cave Rat");
    // Six entries, of which two register. The files are written in lower case and "TROLL.xml"
    // still finds troll.xml, so the list's file name is put in lower case. An entry without a name
    // or without a file is passed over, and so is an element that is not called monster.
    writeList(R"(
  <monster file="rat.xml" name="Rat"/>
  <monster file="Broken.XML" name="Broken"/>
  <monster file="TROLL.xml" name="Big Troll"/>
  <monster file="cave rat.xml"/>
  <monster name="Nameless"/>
  <other file="rat.xml" name="Other"/>)");
    MonsterTypes registry;
    // A type that is refused does not make the whole load fail: the result is true although
    // "Broken" is left out.
    EXPECT_TRUE(registry.loadFromXml(prefix(), false));
    EXPECT_TRUE(registry.isLoaded());
    EXPECT_EQ(registry.size(), 2u);
    ASSERT_TRUE(registry.getMonsterType("rat"));
    // The same pointer for both spellings, so there is one type behind them and not a copy for
    // each.
    EXPECT_EQ(registry.getMonsterType("rat"), registry.getMonsterType("RAT"));
    EXPECT_EQ(registry.getMonsterType("rat")->name, "Rat");
    // Registered under the list's name; the file's own name is the type's.
    ASSERT_TRUE(registry.getMonsterType("Big Troll"));
    EXPECT_EQ(registry.getMonsterType("big troll")->name, "Troll");
    // The name inside the type file is no key: "Troll" can be found as "Big Troll", the name in
    // the list, and not by its own.
    EXPECT_FALSE(registry.getMonsterType("troll"));
    EXPECT_FALSE(registry.getMonsterType("broken"));
    EXPECT_FALSE(registry.getMonsterType("cave rat"));
    EXPECT_FALSE(registry.getMonsterType("other"));
}

TEST_F(MonsterTypesTest, AListThatIsMissingMalformedOrOtherwiseRootedLoadsNothing)
{
    plainType("rat.xml", "Rat");
    struct Case {
        const char* what;
        std::string list;  // empty: no list file
    };
    // The second and third lists contain a good entry for rat.xml, so an empty registry shows that
    // the whole list was turned down and not merely its entry.
    const Case cases[] = {
        {"no list", ""},
        {"a root of monster", R"(<?xml version="1.0"?><monster><monster file="rat.xml" name="Rat"/></monster>)"},
        {"not well-formed", R"(<?xml version="1.0"?><monsters><monster file="rat.xml" name="Rat"/>)"},
    };
    for (const Case& c : cases) {
        // A directory for each row, so that the list of one row cannot serve the next. The type
        // file is copied in, which leaves the list as the one thing that can stop the load.
        const ScratchDir other;
        other.write("monster/rat.xml", readWholeFile(prefix() + "monster/rat.xml"));
        if (!c.list.empty()) other.write("monster/monsters.xml", c.list);
        MonsterTypes registry;
        // The text is caught and dropped, to keep the parser's complaints out of the test output;
        // its wording is not checked.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(registry.loadFromXml(other.path() + "/", false)) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(registry.isLoaded()) << c.what;
        EXPECT_EQ(registry.size(), 0u) << c.what;
    }
}

TEST_F(MonsterTypesTest, TwoEntriesOfOneNameLeaveTheLaterType)
{
    plainType("a.xml", "First");
    plainType("b.xml", "Second");
    // "Twin" and "twin" are one key, since names are registered without regard to letter case, so
    // the second entry meets the first.
    writeList(R"(<monster file="a.xml" name="Twin"/><monster file="b.xml" name="twin"/>)");
    MonsterTypes registry;
    ASSERT_TRUE(registry.loadFromXml(prefix(), false));
    ASSERT_TRUE(registry.getMonsterType("twin"));
    EXPECT_EQ(registry.getMonsterType("twin")->name, "Second");
}

TEST_F(MonsterTypesTest, AReloadFillsTheRegisteredTypesInPlaceAndKeepsOneWhoseFileNoLongerLoads)
{
    plainType("rat.xml", "Rat", R"(<attacks><attack type="melee" maxdamage="5"/></attacks>)");
    plainType("wolf.xml", "Wolf");
    writeList(R"(<monster file="rat.xml" name="Rat"/><monster file="wolf.xml" name="Wolf"/>)");
    MonsterTypes registry;
    ASSERT_TRUE(registry.loadFromXml(prefix(), false));
    // Plain pointers taken before the reload, as a monster in the world would hold them. They must
    // stay valid and show the new values afterwards.
    const MonsterType* rat = registry.getMonsterType("rat");
    const MonsterType* wolf = registry.getMonsterType("wolf");
    ASSERT_TRUE(rat && wolf);
    // What a monster keeps of its last attack is its own copy.
    const MonsterAttack remembered = rat->physicalAttacks.at(0).attack;

    typeFile("rat.xml", "name=\"Rat\" speed=\"300\"", "<health now=\"20\" max=\"20\"/>");
    // The speed of 999 stands in the root, ahead of the health that causes the refusal. If the
    // file were read straight into the registered type, that speed would stay behind in it.
    typeFile("wolf.xml", "name=\"Wolf\" speed=\"999\"", "<health now=\"5\"/>");  // no longer loads
    plainType("bat.xml", "Bat");
    writeList(R"(<monster file="rat.xml" name="Rat"/><monster file="wolf.xml" name="Wolf"/>
                 <monster file="bat.xml" name="Bat"/>)");
    // No path is passed: the registry goes back to the directory that loadFromXml() was given.
    ASSERT_TRUE(registry.reload());
    EXPECT_EQ(registry.getMonsterType("rat"), rat);
    EXPECT_EQ(rat->speed, 300);
    EXPECT_EQ(rat->health, 20);
    // The new file has no attacks, and the old melee attack is gone. A reload replaces the lists
    // and does not add to them.
    EXPECT_TRUE(rat->physicalAttacks.empty());
    EXPECT_EQ(remembered.maxDamage, 5);
    EXPECT_EQ(registry.getMonsterType("wolf"), wolf);
    // 200 and 10 are the values of the first load, so nothing of the refused file reached the
    // type.
    EXPECT_EQ(wolf->speed, 200);
    EXPECT_EQ(wolf->health, 10);
    ASSERT_TRUE(registry.getMonsterType("bat"));
    // Two types filled or kept plus the bat, which is new in the list; a reload can add types to
    // the registry.
    EXPECT_EQ(registry.size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Rolling loot into a corpse.

namespace {

// Takes the chance before countmax, so that a plain item needs just an id and a chance.
LootEntry entry(uint16_t id, uint32_t chance, uint16_t countmax = 0, uint32_t chancemax = 0,
                std::vector<LootEntry> children = {})
{
    // The fields of LootEntry stand in another order than the parameters: countmax comes before
    // chance here. Both are numbers, so a mix-up would compile.
    return LootEntry{id, countmax, chance, chancemax, std::move(children)};
}

// Describes each item as its id, with " x" and the count for a stackable one and braces around
// what a container holds, as in "1988 { 2087 2512 }". Calling itself for inner containers lets one
// comparison cover the whole tree.
std::vector<std::string> contents(const Container& container)
{
    std::vector<std::string> items;
    for (auto it = container.itemsBegin(); it != container.itemsEnd(); ++it) {
        std::string text = std::to_string((*it)->getId());
        if ((*it)->isStackable()) text += " x" + std::to_string((*it)->getCountOrSubtype());
        if (const auto* inner = dynamic_cast<const Container*>(*it)) {
            text += " {";
            for (const std::string& held : contents(*inner)) text += " " + held;
            text += " }";
        }
        items.push_back(text);
    }
    return items;
}

}  // namespace

TEST_F(MonsterTypesTest, LootIsRolledIntoTheCorpseTheLastItemRolledFirst)
{
    seedRandom(7);
    MonsterType type("T");
    // The chances are the two ends of the range, so the outcome does not hang on the seed: a roll
    // lies below LOOT_CHANCE_RANGE and therefore passes the full chance, and no roll passes 0.
    type.loot = {
        entry(SWORD, LOOT_CHANCE_RANGE),
        entry(ARMOR, 0),                                   // never
        entry(GOLD, LOOT_CHANCE_RANGE, 1, 0),              // one piece whenever it drops
        entry(BAG, LOOT_CHANCE_RANGE, 0, 0, {entry(SHIELD, 0)}),  // a bag whose contents all miss
        entry(BACKPACK, LOOT_CHANCE_RANGE, 0, 0, {entry(SHIELD, LOOT_CHANCE_RANGE), entry(KEY, LOOT_CHANCE_RANGE)}),
    };
    // A crate is made as a Container, and the unchecked casts below depend on that.
    const ItemPtr corpse = makeItem(CRATE);
    type.createLoot(static_cast<Container*>(corpse.get()));
    // The drops appear in reverse list order: backpack, gold, sword. The bag is missing although
    // its own chance is full, because a container whose contents all miss is not dropped.
    EXPECT_EQ(contents(*static_cast<Container*>(corpse.get())),
              (std::vector<std::string>{"1988 { 2087 2512 }", "2148 x1", "2376"}));
}

TEST_F(MonsterTypesTest, AStackableDropsItsWholeCountBelowChancemaxElseOneToCountmax)
{
    seedRandom(11);
    struct Case {
        const char* what;
        LootEntry loot;
        std::set<int32_t> counts;  // every count seen over the rolls
    };
    // A chancemax equal to the range puts every roll below it, so the whole countmax falls; a
    // chancemax of 0 puts none below it, so the count is drawn from 1 to countmax. With a countmax
    // of 3 the set must come out as 1, 2 and 3. A countmax of 0 gives one piece on either path.
    const Case cases[] = {
        {"below chancemax: the whole countmax", entry(GOLD, LOOT_CHANCE_RANGE, 7, LOOT_CHANCE_RANGE), {7}},
        {"otherwise 1 to countmax", entry(GOLD, LOOT_CHANCE_RANGE, 3, 0), {1, 2, 3}},
        {"countmax 1", entry(GOLD, LOOT_CHANCE_RANGE, 1, 0), {1}},
        {"countmax 0 counts as 1", entry(GOLD, LOOT_CHANCE_RANGE, 0, 0), {1}},
        {"countmax 0 below chancemax", entry(GOLD, LOOT_CHANCE_RANGE, 0, LOOT_CHANCE_RANGE), {1}},
    };
    // Its own loot list stays empty: createLootItem() works on the entry it is given.
    const MonsterType type("T");
    for (const Case& c : cases) {
        std::set<int32_t> seen;
        // 300 rolls with a fixed seed leave ample room for each of at most three counts to turn
        // up.
        for (int i = 0; i < 300; ++i) {
            const ItemPtr item(type.createLootItem(c.loot));
            ASSERT_TRUE(item) << c.what;
            seen.insert(item->getCountOrSubtype());
        }
        EXPECT_EQ(seen, c.counts) << c.what;
    }
}

TEST_F(MonsterTypesTest, WhatAFullCorpseCannotHoldIsLetGo)
{
    MonsterType type("T");
    // Seven certain drops for five places, so two swords find no room. The load must end with a
    // full corpse and not with an error.
    for (int i = 0; i < 7; ++i) type.loot.push_back(entry(SWORD, LOOT_CHANCE_RANGE));
    const ItemPtr corpse = makeItem(BODY);  // room for five
    type.createLoot(static_cast<Container*>(corpse.get()));
    EXPECT_EQ(static_cast<Container*>(corpse.get())->size(), 5u);
}

TEST_F(MonsterTypesTest, TheLootRollLiesWithinTheChanceRange)
{
    seedRandom(3);
    // The two start at the wrong ends, so that the first roll replaces both.
    uint32_t lowest = LOOT_CHANCE_RANGE;
    uint32_t highest = 0;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t roll = lootRoll();
        lowest = std::min(lowest, roll);
        highest = std::max(highest, roll);
    }
    // Strictly below the range: this is what makes a chance equal to LOOT_CHANCE_RANGE a certain
    // drop in the tests above.
    EXPECT_LT(highest, LOOT_CHANCE_RANGE);
    // Together with the next check this asks for rolls within 100 of both ends, so a roll that
    // covers just a part of the range fails.
    EXPECT_LT(lowest, 100u);
    EXPECT_GT(highest, LOOT_CHANCE_RANGE - 100);
}

// Player files and VIP files: a hand-written file read value by value, the layout a save writes,
// a save followed by a load, missing and unusable values, names that must not become paths,
// failed saves that keep the last good file, and many players saved and loaded at once.
#include "server/IOPlayerXML.h"

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <sstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "creatures/Player.h"
#include "foundation/ServerConfig.h"
#include "support/PlayerFixtures.h"
#include "support/TestSupport.h"
#include "world/Container.h"

using namespace testitems;
using namespace playeritems;

namespace {

// Indented as a person writes it; the store itself writes no whitespace.
const char* const HERO_FILE = R"(<?xml version="1.0"?>
<player name="Hero" account="1234" sex="1" lookdir="2" exp="4500000000" voc="4" level="648" access="1"
        cap="412.5" maglevel="2" lastlogin="1700000000" premticks="3600000" promoted="1" banned="0"
        maxdepotitems="2000">
  <spawn x="100" y="200" z="7"/>
  <temple x="90" y="95" z="6"/>
  <skull type="3" kills="2" ticks="60000" absolve="30000"/>
  <health now="250" max="300" food="120000"/>
  <mana now="40" max="60" spent="1800"/>
  <look type="131" head="10" body="20" legs="30" feet="40"/>
  <!-- a comment is passed over -->
  <skills>
    <skill skillid="0" level="12" tries="30"/>
    <skill skillid="1" level="10" tries="0"/>
    <skill skillid="2" level="40" tries="500"/>
    <skill skillid="3" level="10" tries="0"/>
    <skill skillid="4" level="20" tries="0"/>
    <skill skillid="5" level="35" tries="1000"/>
    <skill skillid="6" level="15" tries="10"/>
  </skills>
  <spells>
    <spell words="exura"/>
    <spell words="utevo lux"/>
  </spells>
  <deaths>
    <death name="a rat" level="5" time="1600000000"/>
    <death name="Villain" level="20" time="1650000000"/>
  </deaths>
  <inventory>
    <slot slotid="3">
      <item id="1988">
        <inside>
          <item id="2148" count="57"/>
          <item id="1987">
            <inside>
              <item id="1987">
                <inside>
                  <item id="2376"/>
                </inside>
              </item>
              <item id="2597" text="Dear friend"/>
            </inside>
          </item>
          <item id="2544" count="12"/>
        </inside>
      </item>
    </slot>
    <slot slotid="5">
      <item id="2376"/>
    </slot>
    <slot slotid="10">
      <item id="2544" count="40"/>
    </slot>
  </inventory>
  <depots>
    <depot depotid="7">
      <item id="2594">
        <inside>
          <item id="2152" count="3"/>
        </inside>
      </item>
    </depot>
    <depot depotid="2">
      <item id="2594"/>
    </depot>
  </depots>
  <storage>
    <data key="100" value="-5"/>
    <data key="4294967295" value="7"/>
  </storage>
  <unknown what="is skipped"/>
</player>
)";

// The nameless entry stands between two named ones, so a load that gave it a slot would push
// "Friend Two" from slot 1 to slot 2.
const char* const HERO_VIP = R"(<?xml version="1.0"?>
<vips>
  <vip name="Friend One"/>
  <vip/>
  <vip name="Friend Two"/>
</vips>
)";

// A data directory of its own with the account 1234 of Hero.
class PlayerStore : public ::testing::Test {
protected:
    // The item types are loaded once for the suite, before a test creates items or loads a file
    // that holds some.
    static void SetUpTestSuite() { loadPlayerItemTypes(); }
    void SetUp() override { useDataDir(dir.path() + "/"); }

    // The account file always goes below the scratch root. A test that names another data
    // directory must write the account there itself, since a player whose account has no file is
    // not loaded.
    void useDataDir(const std::string& dataDir)
    {
        loadTestConfig("datadir = \"" + dataDir + "\"\n");
        dir.write("accounts/1234.xml", "<account pass=\"secret\" type=\"1\" premDays=\"0\">"
                                       "<characters><character name=\"Hero\"/></characters></account>");
    }
    // The file name is in lower case because the store lower-cases the character's name when it
    // builds the path. Tests pass their own text to replace the file.
    std::string writeHero(const std::string& text = HERO_FILE) const { return dir.write("players/hero.xml", text); }
    std::string writeVip(const std::string& text = HERO_VIP) const { return dir.write("vip/1234.xml", text); }
    // Loads with the console line swallowed.
    bool load(Player& player, const std::string& name = "Hero")
    {
        // What the store prints is kept in console, so that a test can compare it word for word
        // after the call. The capture is ended before returning, whatever the result was.
        testing::internal::CaptureStdout();
        const bool loaded = store.loadPlayer(&player, name);
        console = testing::internal::GetCapturedStdout();
        return loaded;
    }
    bool save(Player& player)
    {
        testing::internal::CaptureStdout();
        const bool saved = store.savePlayer(&player);
        console = testing::internal::GetCapturedStdout();
        return saved;
    }
    // Writes a container as text, front item first: the id, then "x" and the count if it is not
    // zero, then the contents in brackets, then a space. 57 gold coins give "2148x57 " and a bag
    // holding a sword gives "1987[2376 ] ". The outer container's own id is not included.
    static std::string itemsOf(const Container* container)
    {
        std::string text;
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) {
            text += std::to_string((*it)->getId());
            if ((*it)->getCountOrSubtype()) text += "x" + std::to_string((*it)->getCountOrSubtype());
            if (const Container* inner = dynamic_cast<const Container*>(*it)) text += "[" + itemsOf(inner) + "]";
            text += " ";
        }
        return text;
    }

    ScratchDir dir;
    IOPlayerXML store;
    std::string console;
};

class PlayerStoreConcurrency : public PlayerStore {};

// Everything the player file holds, as one text to compare.
std::string describe(const Player& p)
{
    // Inventory, depots, password and depot limit are not part of this text, so a test that cares
    // for them compares them apart. A field added to the player file should be added here too, or
    // the save and load test will not notice its loss.
    std::ostringstream s;
    s << p.getName() << " acc " << p.getAccount() << " sex " << p.sex << " dir " << p.getDirection() << " exp "
      << p.getExperience() << " voc " << p.vocation << " level " << p.level << " access " << p.access << " cap "
      << p.capacity << " mag " << p.magLevel << " last " << p.lastLoginTime << " prem " << p.premiumTicks
      << " promoted " << p.promoted << " banned " << p.banned << " pos " << p.pos << " temple " << p.masterPos
      << " skull " << p.skull << "/" << p.skullKills << "/" << p.skullTicks << "/" << p.skullAbsolve << " health "
      << p.health << "/" << p.healthMax << "/" << p.food << " mana " << p.mana << "/" << p.manaMax << "/"
      << p.manaSpent << " look " << p.lookType << "/" << p.lookMaster << "/" << p.lookHead << "/" << p.lookBody
      << "/" << p.lookLegs << "/" << p.lookFeet << " skills";
    for (const PlayerSkill& skill : p.skills) s << " " << skill.level << ":" << skill.tries << ":" << skill.percent;
    s << " spells";
    for (const std::string& words : p.learnedSpells) s << " " << words;
    s << " deaths";
    for (const DeathRecord& death : p.deaths) s << " " << death.killerName << ":" << death.level << ":" << death.time;
    s << " storage";
    for (auto it = p.getStorageBegin(); it != p.getStorageEnd(); ++it) s << " " << it->first << "=" << it->second;
    s << " vip";
    // Empty slots are printed as well, each as a bare space, so two lists with the same names in
    // different slots do not compare equal.
    for (const std::string& name : p.vipNames) s << " " << name;
    return s.str();
}

}  // namespace

TEST_F(PlayerStore, HandWrittenFileGivesEveryValueToThePlayer)
{
    // Both files are needed for a load that returns true: a missing VIP file alone makes it false.
    writeHero();
    writeVip();
    const PlayerPtr hero = makePlayer("Hero");
    EXPECT_TRUE(load(*hero));
    EXPECT_EQ(console, "loaded " + dir.path() + "/players/hero.xml\n");

    // The player file has no password; this one comes from the file of account 1234.
    EXPECT_EQ(hero->password, "secret");
    EXPECT_EQ(hero->getAccount(), 1234u);
    EXPECT_EQ(hero->getSex(), 1);
    EXPECT_EQ(hero->getDirection(), SOUTH);
    // The value is above 4294967295, so it would be cut if it passed through 32 bits anywhere on
    // the way.
    EXPECT_EQ(hero->getExperience(), 4500000000u);
    EXPECT_EQ(hero->getVocation(), 4);
    EXPECT_EQ(hero->getLevel(), 648);
    EXPECT_EQ(hero->access, 1);
    EXPECT_EQ(hero->capacity, 412.0);  // read as a whole number
    EXPECT_EQ(hero->getMagicLevel(), 2);
    EXPECT_EQ(hero->getLastLogin(), 1700000000);
    EXPECT_EQ(hero->premiumTicks, 3600000);
    EXPECT_TRUE(hero->promoted);
    EXPECT_FALSE(hero->banned);
    EXPECT_EQ(hero->maxDepotItems, 2000);
    EXPECT_EQ(hero->speed, 900);  // recomputed for level 648
    // The division drops the fraction: 684401600 / 20617399 is a little over 33.
    EXPECT_EQ(hero->levelPercent, 33);  // (4500000000 - 4493155984) * 100 / 20617399
    EXPECT_EQ(hero->pos, Position(100, 200, 7));
    EXPECT_EQ(hero->masterPos, Position(90, 95, 6));
    EXPECT_EQ(hero->skull, 3);
    EXPECT_EQ(hero->skullKills, 2);
    EXPECT_EQ(hero->skullTicks, 60000);
    EXPECT_EQ(hero->skullAbsolve, 30000);
    EXPECT_EQ(hero->getHealth(), 250);
    EXPECT_EQ(hero->healthMax, 300);
    EXPECT_EQ(hero->food, 120000);
    EXPECT_EQ(hero->getMana(), 40);
    EXPECT_EQ(hero->manaMax, 60);
    EXPECT_EQ(hero->manaSpent, 1800);
    EXPECT_EQ(hero->magLevelPercent, 50);  // of the 3600 magic level 3 needs
    EXPECT_EQ(hero->lookType, 131);
    // The file has one look type, and the load sets both the look shown and the player's own look
    // from it.
    EXPECT_EQ(hero->lookMaster, 131);
    EXPECT_EQ(hero->lookHead, 10);
    EXPECT_EQ(hero->lookBody, 20);
    EXPECT_EQ(hero->lookLegs, 30);
    EXPECT_EQ(hero->lookFeet, 40);

    // Percent: tries * 100 over the tries of the next level (knight factors 1.1, distance 1.4).
    struct Skill {
        uint32_t level, tries, percent;
    };
    // Indexed by skill id, in the order of the file. Skill 0 has 30 tries at 50 percent, so its
    // next level takes about 60; a skill without tries stands at 0 percent. Fractions are dropped
    // here too.
    const Skill skills[] = {{12, 30, 50}, {10, 0, 0}, {40, 500, 57}, {10, 0, 0}, {20, 0, 0}, {35, 1000, 92}, {15, 10, 31}};
    for (int32_t id = 0; id < SKILL_COUNT; ++id) {
        EXPECT_EQ(hero->skills[size_t(id)].level, skills[id].level) << id;
        EXPECT_EQ(hero->skills[size_t(id)].tries, skills[id].tries) << id;
        EXPECT_EQ(hero->skills[size_t(id)].percent, skills[id].percent) << id;
    }
    EXPECT_EQ(hero->learnedSpells, (std::list<std::string>{"exura", "utevo lux"}));
    ASSERT_EQ(hero->deaths.size(), 2u);
    EXPECT_EQ(hero->deaths.front().killerName, "a rat");
    EXPECT_EQ(hero->deaths.back().level, 20);
    EXPECT_EQ(hero->deaths.back().time, 1650000000);

    // Contents come back in the order the save writes them last first.
    const Container* backpack = dynamic_cast<Container*>(hero->getInventoryItem(SLOT_BACKPACK));
    ASSERT_NE(backpack, nullptr);
    // The file lists gold, bag, arrows and the container holds arrows, bag, gold, because each
    // item read goes in at the front. The same turn happens inside the bag, where the letter now
    // stands before the inner bag.
    EXPECT_EQ(itemsOf(backpack), "2544x12 1987[2597 1987[2376 ] ] 2148x57 ");
    // Index 1 is the bag between the arrows and the gold, and its index 0 is the letter, which the
    // file lists last.
    const Container* bag = dynamic_cast<Container*>(backpack->getItem(1));
    EXPECT_EQ(bag->getItem(0)->getText(), "Dear friend");
    EXPECT_EQ(hero->getInventoryItem(SLOT_RIGHT)->getId(), SWORD);
    EXPECT_EQ(hero->getInventoryItem(SLOT_AMMO)->getCountOrSubtype(), 40);
    EXPECT_EQ(hero->getInventoryItem(SLOT_LEFT), nullptr);
    // Backpack, bag, bag, sword, 12 arrows and 57 gold; the sword in hand and 40 arrows.
    EXPECT_NEAR(hero->getInventoryWeight(), 18.0 + 8 + 8 + 35 + 12 * 0.7 + 5.7 + 35 + 40 * 0.7, 1e-9);
    ASSERT_EQ(hero->getDepots().size(), 2u);
    // Only the contents appear here, since the chest is the container itself. Its id is taken from
    // the depot element, as the next check shows.
    EXPECT_EQ(itemsOf(hero->getDepot(7)), "2152x3 ");
    EXPECT_EQ(hero->getDepot(7)->getDepotId(), 7u);
    EXPECT_EQ(itemsOf(hero->getDepot(2)), "");

    int32_t value = 0;
    EXPECT_TRUE(hero->getStorageValue(100, value));
    EXPECT_EQ(value, -5);
    // The largest 32-bit key must come through unsigned, while values are signed, as the -5 above
    // shows.
    EXPECT_TRUE(hero->getStorageValue(4294967295u, value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(hero->vipNames[0], "Friend One");
    EXPECT_EQ(hero->vipNames[1], "Friend Two");  // a vip without a name takes no slot
    EXPECT_EQ(hero->vipNames[2], "");
}

TEST_F(PlayerStore, SaveWritesTheFileWithoutWhitespaceInTheStoresOrder)
{
    dir.write("accounts/55.xml", "<account pass=\"pw\"/>");
    // The folders are made by hand because a save does not create them: without its folder the
    // file cannot be written and the save fails.
    std::filesystem::create_directories(dir.path() + "/players");
    std::filesystem::create_directories(dir.path() + "/vip");
    const PlayerPtr scribe = makePlayer("Scribe");
    scribe->accountNumber = 55;
    scribe->sex = 1;
    // Written to the file as lookdir 3.
    scribe->setDirection(WEST);
    scribe->experience = 4200;
    scribe->vocation = 2;
    scribe->level = 8;
    scribe->magLevel = 3;
    // The time of the current login is what gets saved as "lastlogin", so the next load shows it
    // as the last visit.
    scribe->loginTime = 1700000123;
    scribe->pos = Position(10, 20, 7);
    scribe->masterPos = Position(11, 21, 7);
    scribe->health = 150;
    scribe->healthMax = 185;
    scribe->mana = 35;
    scribe->manaMax = 90;
    scribe->manaSpent = 12;
    scribe->lookType = 200;  // a temporary outfit; the own look is saved
    scribe->lookMaster = 136;
    scribe->lookHead = 1;
    scribe->lookBody = 2;
    scribe->lookLegs = 3;
    scribe->lookFeet = 4;
    scribe->learnSpell("exura");
    scribe->deaths.push_back(DeathRecord{"a rat", 3, 1234});
    // Gold is added first and the sword goes in front of it. The save writes from the last item to
    // the first, so the file again reads gold, sword, and a load that adds them in that order
    // rebuilds the same container.
    Container* bag = dynamic_cast<Container*>(Item::create(BAG));
    bag->addItem(Item::create(GOLD, 5));
    bag->addItem(Item::create(SWORD));
    scribe->setInventoryItem(bag, SLOT_BACKPACK, true);
    // The depots are added as 1 and 3 but expected in the file as 3 and 1, so the order of adding
    // does not carry over.
    scribe->addDepot(dynamic_cast<Container*>(Item::create(DEPOT_CHEST)), 1);
    scribe->addDepot(dynamic_cast<Container*>(Item::create(DEPOT_CHEST)), 3);
    scribe->addStorageValue(1, 2);
    // Slot 1 stays empty on purpose: the VIP file must list Ann and Bob with nothing between them.
    scribe->vipNames[0] = "Ann";
    scribe->vipNames[2] = "Bob";

    ASSERT_TRUE(save(*scribe));
    // A save that succeeds prints nothing, unlike a load.
    EXPECT_EQ(console, "");
    std::string skills;
    // No skill was set above, so all of them are written with the values a new player has: level 1
    // and no tries.
    for (int id = 0; id < SKILL_COUNT; ++id) skills += "<skill skillid=\"" + std::to_string(id) + "\" level=\"1\" tries=\"0\"/>";
    // Compared byte for byte, so a change in attribute order, element order or line ends fails
    // here. The sword has no count attribute because its count is zero, access and capacity show
    // the defaults, and there is no "maxdepotitems".
    EXPECT_EQ(readWholeFile(dir.file("players/scribe.xml")),
              "<?xml version=\"1.0\"?>\n"
              "<player name=\"Scribe\" account=\"55\" sex=\"1\" lookdir=\"3\" exp=\"4200\" voc=\"2\" level=\"8\" "
              "access=\"0\" cap=\"300\" maglevel=\"3\" lastlogin=\"1700000123\" premticks=\"0\" promoted=\"0\" "
              "banned=\"0\"><spawn x=\"10\" y=\"20\" z=\"7\"/><temple x=\"11\" y=\"21\" z=\"7\"/>"
              "<skull type=\"0\" kills=\"0\" ticks=\"0\" absolve=\"0\"/><health now=\"150\" max=\"185\" food=\"0\"/>"
              "<mana now=\"35\" max=\"90\" spent=\"12\"/><look type=\"136\" head=\"1\" body=\"2\" legs=\"3\" feet=\"4\"/>"
              "<skills>" + skills + "</skills><spells><spell words=\"exura\"/></spells>"
              "<deaths><death name=\"a rat\" level=\"3\" time=\"1234\"/></deaths>"
              "<inventory><slot slotid=\"3\"><item id=\"1987\"><inside><item id=\"2148\" count=\"5\"/>"
              "<item id=\"2376\"/></inside></item></slot></inventory>"
              "<depots><depot depotid=\"3\"><item id=\"2594\"/></depot><depot depotid=\"1\"><item id=\"2594\"/>"
              "</depot></depots><storage><data key=\"1\" value=\"2\"/></storage></player>\n");
    EXPECT_EQ(readWholeFile(dir.file("vip/55.xml")),
              "<?xml version=\"1.0\"?>\n<vips><vip name=\"Ann\"/><vip name=\"Bob\"/></vips>\n");
}

TEST_F(PlayerStore, SaveThenLoadGivesBackTheSamePlayer)
{
    writeHero();
    writeVip();
    const PlayerPtr hero = makePlayer("Hero");
    ASSERT_TRUE(load(*hero));
    // The values changed here differ from the hand-written files, so the second load can only get
    // them from what the save wrote.
    hero->loginTime = 1712345678;
    hero->vipNames[5] = "Late Friend";
    hero->getDepot(2)->addItem(Item::create(GOLD, 9));
    ASSERT_TRUE(save(*hero));

    const PlayerPtr again = makePlayer("Hero");
    // False does not mean that nothing was read. A load goes on past a missing value, keeps the
    // default for it and reports the gap only through its result, so the checks below still find
    // the whole player.
    EXPECT_FALSE(load(*again));  // "maxdepotitems" is never written
    EXPECT_EQ(again->maxDepotItems, 1000);
    EXPECT_EQ(again->getLastLogin(), 1712345678);
    // The original is brought to the state a reload must produce before the two are compared: the
    // login just ended becomes the last one, and the VIP names move together.
    hero->lastLoginTime = hero->loginTime;
    hero->vipNames[2] = "Late Friend";  // the gap closes
    hero->vipNames[5] = "";
    EXPECT_EQ(describe(*again), describe(*hero));
    // Items are not part of describe(), so the worn ones are compared slot by slot, and the
    // backpack with all it holds as text.
    for (const int32_t slot : {SLOT_BACKPACK, SLOT_RIGHT, SLOT_AMMO}) {
        const Item* before = hero->getInventoryItem(slot);
        const Item* after = again->getInventoryItem(slot);
        ASSERT_NE(after, nullptr) << slot;
        EXPECT_EQ(after->getId(), before->getId());
        EXPECT_EQ(after->getCountOrSubtype(), before->getCountOrSubtype());
    }
    EXPECT_EQ(itemsOf(dynamic_cast<Container*>(again->getInventoryItem(SLOT_BACKPACK))),
              itemsOf(dynamic_cast<Container*>(hero->getInventoryItem(SLOT_BACKPACK))));
    EXPECT_EQ(itemsOf(again->getDepot(2)), "2148x9 ");
    EXPECT_EQ(itemsOf(again->getDepot(7)), "2152x3 ");
    // The weight is not stored in the file. It has to come out the same when the load puts the
    // items back.
    EXPECT_DOUBLE_EQ(again->getInventoryWeight(), hero->getInventoryWeight());
}

TEST_F(PlayerStore, ACharacterWithoutAFileComesBackWithTheLookItLeftWith)
{
    writeVip();
    dir.write("players/someone else.xml", "");  // the folder, without Hero's file
    const PlayerPtr newcomer = makePlayer("Hero");
    EXPECT_FALSE(load(*newcomer));  // no file yet
    // Without a file nothing has set the account, and the save needs it: the number is written to
    // the player file and names the VIP file.
    newcomer->accountNumber = 1234;
    ASSERT_TRUE(save(*newcomer));
    EXPECT_NE(readWholeFile(dir.file("players/hero.xml")).find("<look type=\"128\""), std::string::npos);
    const PlayerPtr again = makePlayer("Hero");
    // The result is not checked, because a file written by the store has no "maxdepotitems" and
    // its load returns false.
    load(*again);
    EXPECT_EQ(again->lookType, 128);
}

TEST_F(PlayerStore, DeadOrPrivilegedPlayersAreSavedAsTheStoreSettlesThem)
{
    writeHero();
    writeVip();
    const PlayerPtr hero = makePlayer("Hero");
    ASSERT_TRUE(load(*hero));
    // Health 0 is what makes the save treat the player as dead. The death is settled in what is
    // written, so the player that is loaded next is already back at the temple with its losses
    // taken.
    hero->health = 0;
    hero->access = 3;  // privileged: no capacity
    ASSERT_TRUE(save(*hero));
    const PlayerPtr again = makePlayer("Hero");
    load(*again);
    EXPECT_EQ(again->pos, Position(90, 95, 6));  // at the temple
    // 4500000000 * 7 / 100 = 315000000, which leaves 4185000000.
    EXPECT_EQ(again->getExperience(), 4500000000u - 315000000u);  // 7 percent lost
    // 4185000000 is below what level 633 needs, so 16 levels are gone, from 648 to 632.
    EXPECT_EQ(again->getLevel(), 632);  // level 633 needs 4204879600
    // Each lost level takes 15 health: 300 - 240 = 60. The player also comes back with its health
    // full at this new maximum.
    EXPECT_EQ(again->healthMax, 300 - 16 * 15);
    EXPECT_EQ(again->getHealth(), again->healthMax);
    // The maximum was 60 before the 16 levels were lost.
    EXPECT_EQ(again->manaMax, 0);
    EXPECT_EQ(again->capacity, 0.0);
}

TEST_F(PlayerStore, MissingOrUnusableValuesKeepTheDefaultsAndMakeTheLoadFalse)
{
    writeVip();
    // One row is one change to the hand-written file. The result of the load and the state of the
    // player are checked separately, since a load that returns false has still read everything
    // else.
    struct Case {
        const char* what;
        std::string from, to;  // replaced in the hand-written file
        bool loaded;
        std::function<bool(const Player&)> check;
    };
    // A value that is absent or out of range usually keeps the default and makes the load false,
    // but some cases differ. Text where a number belongs reads as 0 and is accepted, a skill
    // without a level gets 0 and not the default 1, and a missing last login is no error. Of two
    // depots with one id the first stays: depot 7 keeps its single stack. One bad entry does not
    // stop the ones after it, as the storage row shows.
    const Case cases[] = {
        {"all there", "", "", true, [](const Player& p) { return p.getLevel() == 648; }},
        {"no sex", "sex=\"1\"", "", false, [](const Player& p) { return p.getSex() == 0 && p.getLevel() == 648; }},
        {"no level", "level=\"648\"", "", false, [](const Player& p) { return p.getLevel() == 1; }},
        {"level 0", "level=\"648\"", "level=\"0\"", false, [](const Player& p) { return p.getLevel() == 1; }},
        {"no experience", "exp=\"4500000000\"", "", false, [](const Player& p) { return p.getExperience() == 180; }},
        {"vocation 5", "voc=\"4\"", "voc=\"5\"", false, [](const Player& p) { return p.getVocation() == 0; }},
        {"vocation 9", "voc=\"4\"", "voc=\"9\"", false, [](const Player& p) { return p.getVocation() == 0; }},
        {"vocation -1", "voc=\"4\"", "voc=\"-1\"", false, [](const Player& p) { return p.getVocation() == 0; }},
        {"no depot limit", "maxdepotitems=\"2000\"", "", false, [](const Player& p) { return p.maxDepotItems == 1000; }},
        {"no last login", "lastlogin=\"1700000000\"", "", true, [](const Player& p) { return p.getLastLogin() == 0; }},
        {"text for a number", "sex=\"1\"", "sex=\"male\"", true, [](const Player& p) { return p.getSex() == 0; }},
        {"no temple z", "<temple x=\"90\" y=\"95\" z=\"6\"/>", "<temple x=\"90\" y=\"95\"/>", false,
         [](const Player& p) { return p.masterPos == Position(90, 95, 7); }},
        {"skill id 9", "skillid=\"6\"", "skillid=\"9\"", false,
         [](const Player& p) { return p.skills[SKILL_FISH].level == 1; }},
        {"skill without level", "<skill skillid=\"1\" level=\"10\" tries=\"0\"/>", "<skill skillid=\"1\" tries=\"3\"/>",
         true, [](const Player& p) { return p.skills[SKILL_CLUB].level == 0 && p.skills[SKILL_CLUB].tries == 3; }},
        {"slot 11", "slotid=\"10\"", "slotid=\"11\"", false,
         [](const Player& p) { return p.getInventoryItem(SLOT_AMMO) == nullptr; }},
        {"slot without item", "<slot slotid=\"5\">\n      <item id=\"2376\"/>", "<slot slotid=\"5\">", false,
         [](const Player& p) { return p.getInventoryItem(SLOT_RIGHT) == nullptr; }},
        {"depot that is no container", "<item id=\"2594\"/>", "<item id=\"2376\"/>", true,
         [](const Player& p) { return p.getDepot(2) == nullptr && p.getDepot(7) != nullptr; }},
        {"a second depot of one id", "depotid=\"2\"", "depotid=\"7\"", true,
         [](const Player& p) { return p.getDepots().size() == 1 && p.getDepot(7)->size() == 1; }},
        {"storage without key", "key=\"100\" ", "", false,
         [](const Player& p) { return p.getStorageEnd() != p.getStorageBegin(); }},
        {"spell without words", "<spell words=\"exura\"/>", "<spell/>", false,
         [](const Player& p) { return p.learnedSpells.size() == 1; }},
        {"death without values", "<death name=\"a rat\" level=\"5\" time=\"1600000000\"/>", "<death/>", true,
         [](const Player& p) { return p.deaths.front().killerName.empty() && p.deaths.front().level == 0; }},
    };
    for (const Case& c : cases) {
        std::string text = HERO_FILE;
        // An empty "from" leaves the file as it is. This is the control case, which shows that the
        // unchanged file loads with true.
        if (!c.from.empty()) {
            // Only the first match is replaced, so the text must pick out the right place: the
            // closed chest tag occurs only in depot 2, because the chest of depot 7 has contents.
            const size_t at = text.find(c.from);
            // Stops the test if the hand-written file no longer contains the text. Otherwise the
            // case would run on the unchanged file and its result would say nothing about the
            // change.
            ASSERT_NE(at, std::string::npos) << c.what;
            text.replace(at, c.from.size(), c.to);
        }
        writeHero(text);
        // A new player for each case, so that the defaults checked are not values left from the
        // load before.
        const PlayerPtr hero = makePlayer("Hero");
        EXPECT_EQ(load(*hero), c.loaded) << c.what;
        EXPECT_TRUE(c.check(*hero)) << c.what;
    }
}

// Here the load stops before it sets anything. Two of the files carry sex 1 and level 9, and
// neither may reach the player: the account has to be named and to have a file of its own before
// other values are taken over.
TEST_F(PlayerStore, FilesThatCannotBeReadOrBelongElsewhereLeaveThePlayerAsItWas)
{
    writeVip();
    struct Case {
        const char* what;
        const char* file;  // nullptr: none
    };
    const Case cases[] = {
        {"no file", nullptr},
        {"not well-formed", "<player account=\"1234\""},
        {"no account", "<player sex=\"1\" level=\"9\"/>"},
        {"an account without a file", "<player account=\"1235\" sex=\"1\" level=\"9\"/>"},
    };
    for (const Case& c : cases) {
        // The file of the case before is removed first, so that "no file" stays true wherever it
        // stands in the table.
        std::filesystem::remove(dir.file("players/hero.xml"));
        if (c.file) writeHero(c.file);
        const PlayerPtr hero = makePlayer("Hero");
        EXPECT_FALSE(load(*hero)) << c.what;
        EXPECT_EQ(hero->getLevel(), 1) << c.what;
        EXPECT_EQ(hero->getSex(), 0) << c.what;
        // The password stays empty too, so a caller cannot match a login against a player that was
        // not loaded.
        EXPECT_EQ(hero->password, "") << c.what;
    }
}

TEST_F(PlayerStore, StrangeRootsAreReadAllTheSameAndAMissingVipFileMakesTheLoadFalse)
{
    std::string text = HERO_FILE;
    // The counts are the lengths of the replaced texts, 8 for the opening with its space and 9 for
    // the closing tag. Both ends are renamed, so the file stays well-formed and only the root's
    // name is odd.
    text.replace(text.find("<player "), 8, "<hero ");
    text.replace(text.find("</player>"), 9, "</hero>");
    writeHero(text);
    writeVip("<friends><vip name=\"Pal\"/></friends>");
    const PlayerPtr hero = makePlayer("Hero");
    EXPECT_TRUE(load(*hero));
    // The order of the lines shows the order of the work: the player file is read to its end and
    // reported before the VIP file is opened. An odd root is mentioned but does not change the
    // result.
    EXPECT_EQ(console, "Strange. Player-Savefile was no savefile for Hero\nloaded " + dir.path() +
                           "/players/hero.xml\nStrange. Player-VIP was no savefile for Hero\n");
    EXPECT_EQ(hero->getLevel(), 648);
    EXPECT_EQ(hero->vipNames[0], "Pal");

    std::filesystem::remove(dir.file("vip/1234.xml"));
    const PlayerPtr noVip = makePlayer("Hero");
    EXPECT_FALSE(load(*noVip));
    EXPECT_EQ(noVip->getLevel(), 648);  // the player file was read whole
}

TEST_F(PlayerStore, VipFileFillsThirtySlotsAndSavesOnlyTheFilledOnes)
{
    writeHero();
    std::string many = "<vips>";
    // One name more than there are slots. The 31st is dropped without making the load false.
    for (int i = 1; i <= 31; ++i) many += "<vip name=\"Friend " + std::to_string(i) + "\"/>";
    writeVip(many + "</vips>");
    const PlayerPtr hero = makePlayer("Hero");
    ASSERT_TRUE(load(*hero));
    EXPECT_EQ(hero->vipNames[0], "Friend 1");
    EXPECT_EQ(hero->vipNames[29], "Friend 30");
    for (std::string& name : hero->vipNames) name.clear();
    hero->vipNames[0] = "Ann";
    // The escape ends after e9 because "l" is not a hex digit. A name that went on with a letter
    // from a to f would need its string split here.
    hero->vipNames[2] = "B\xe9la";  // a Latin-1 name comes back as it was
    ASSERT_TRUE(save(*hero));
    const PlayerPtr again = makePlayer("Hero");
    load(*again);
    // The names were saved from slots 0 and 2 and come back in 0 and 1, since the file does not
    // record slot numbers.
    EXPECT_EQ(again->vipNames[0], "Ann");
    EXPECT_EQ(again->vipNames[1], "B\xe9la");
    EXPECT_EQ(again->vipNames[2], "");
}

TEST_F(PlayerStore, PathsLowerCaseTheNameButNotTheDataDirectory)
{
    useDataDir(dir.path() + "/Data/");
    // Only the name is lowered: "HeRo Two" becomes "hero two" while "Data" keeps its capital. The
    // path is optional, and value_or turns a refused name into a failed comparison.
    EXPECT_EQ(IOPlayerXML::playerFilePath("HeRo Two").value_or(""), dir.path() + "/Data/players/hero two.xml");
    EXPECT_EQ(IOPlayerXML::vipFilePath(1234), dir.path() + "/Data/vip/1234.xml");
    // The files are written by their full paths below Data, because the fixture's helpers write to
    // the scratch root, where the store no longer looks.
    dir.write("Data/players/hero.xml", HERO_FILE);
    dir.write("Data/vip/1234.xml", HERO_VIP);
    // This account lists no characters, and the player still loads: the load needs the account's
    // file and password, not the name in its list.
    dir.write("Data/accounts/1234.xml", "<account pass=\"secret\"/>");
    const PlayerPtr hero = makePlayer("HERO");
    EXPECT_TRUE(load(*hero, "HERO"));
    EXPECT_EQ(hero->getLevel(), 648);
}

TEST_F(PlayerStore, NamesThatWouldReachOutsideThePlayersFolderAreTreatedAsUnknown)
{
    // These files are complete players of level 648. If a name did reach one of them, the load
    // would succeed and the level check below would catch it.
    dir.write("secret.xml", HERO_FILE);
    dir.write("players/sub/x.xml", HERO_FILE);
    writeVip();
    // Parent folder, subfolder, leading dot, empty name, 31 characters, a control character and a
    // semicolon. The longest accepted name below has 30 characters, which puts the limit exactly
    // between the two.
    const char* const names[] = {"../secret", "sub/x", ".hidden", "", "A name of thirty-one characters", "tab\there",
                                 "semi;colon"};
    for (const char* name : names) {
        EXPECT_FALSE(IOPlayerXML::playerFilePath(name)) << name;
        const PlayerPtr player = makePlayer(name);
        EXPECT_FALSE(load(*player, name)) << name;
        EXPECT_EQ(player->getLevel(), 1) << name;
        // The account is one that exists, so the save has only the name to fail on.
        player->accountNumber = 1234;
        EXPECT_FALSE(save(*player)) << name;
        // rfind with position 0 tests whether the text begins with the message. What follows it is
        // left open here.
        EXPECT_EQ(console.rfind("\tCouldn't save character =(\n", 0), 0u) << name;
    }
    // The saves above must not have reached the file either, so it still holds the text it was
    // given.
    EXPECT_EQ(readWholeFile(dir.file("secret.xml")), HERO_FILE);
    // Apostrophe, hyphen, dot and space are the signs a name may hold besides letters, as far as
    // these cases go.
    const char* const accepted[] = {"Sir O'Neil", "Anne-Marie", "J. R. Smith", "A name of thirty characters xx"};
    for (const char* name : accepted) EXPECT_TRUE(IOPlayerXML::playerFilePath(name)) << name;
}

// The file only has to parse: Bob's is an empty player element without an account, which is too
// little for a load but enough here. The file behind "../secret" is there and well-formed, so its
// false comes from the name alone.
TEST_F(PlayerStore, ACharacterExistsWhenItsFileParsesAndItsNameMayBecomeAPath)
{
    useDataDir(dir.path() + "/Data/");
    dir.write("Data/players/bob.xml", "<player/>");
    dir.write("Data/players/broken.xml", "<player>");
    dir.write("Data/secret.xml", "<player/>");
    struct Case {
        const char* name;
        bool exists;
    };
    const Case cases[] = {
        {"Bob", true}, {"BOB", true}, {"Alice", false}, {"broken", false}, {"../secret", false}, {"", false},
    };
    testing::internal::CaptureStderr();  // the broken file is reported there
    for (const Case& c : cases) EXPECT_EQ(store.playerExists(c.name), c.exists) << c.name;
    testing::internal::GetCapturedStderr();
}

TEST_F(PlayerStore, FailedSaveKeepsTheLastGoodFileAndIsReported)
{
    writeHero();
    writeVip();
    const PlayerPtr hero = makePlayer("Hero");
    ASSERT_TRUE(load(*hero));
    // Saved once so that the text kept below is the store's own output. Its length is used as the
    // size limit further down.
    ASSERT_TRUE(save(*hero));
    const std::string good = readWholeFile(dir.file("players/hero.xml"));
    const std::string goodVip = readWholeFile(dir.file("vip/1234.xml"));

    // Files may grow no larger than the good one: the next, longer save cannot be written.
    for (int i = 0; i < 40; ++i) hero->learnSpell("a spell with quite a long name");
    // Changes the VIP list as well, so that a VIP file written in spite of the failure would
    // differ from the one kept.
    hero->vipNames[3] = "Someone New";
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with an error instead, and that is the case the store has to
    // handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    small.rlim_cur = good.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = save(*hero);
    // The limit and the signal apply to the whole process, so both are put back before the first
    // check of the result. Anything else that writes a file would run into them too.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved1);
    // There is no line about the VIP list: once the player file fails, the save ends without
    // trying the second file.
    EXPECT_EQ(console, "\tCouldn't save character =(\n\t" + dir.path() + "/players/hero.xml\n");
    EXPECT_EQ(readWholeFile(dir.file("players/hero.xml")), good);
    EXPECT_EQ(readWholeFile(dir.file("vip/1234.xml")), goodVip);  // not touched after the failure

    // A missing VIP folder fails the VIP save alone.
    std::filesystem::remove_all(dir.path() + "/vip");
    // The limit is lifted by now, so the player file can be written and only the VIP message
    // appears. The result is false all the same, because it covers both files.
    EXPECT_FALSE(save(*hero));
    EXPECT_EQ(console, "Couldn't save the vip of Hero\n\t" + dir.path() + "/vip/1234.xml\n");
    // Counts what both failed saves left in the players folder. Hero's file must be the only one.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/players")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary file is left behind
}

TEST_F(PlayerStore, StoreNamesItsSource)
{
    EXPECT_EQ(store.getSourceName(), "Player source: XML");
    EXPECT_EQ(IOPlayer::instance(), IOPlayer::instance());
    EXPECT_EQ(IOPlayer::instance()->getSourceName(), "Player source: XML");
    // The base class is a store without a source: loading and saving through it fail, whoever the
    // player is.
    IOPlayer none;
    EXPECT_EQ(none.getSourceName(), "Player source: NULL");
    const PlayerPtr player = makePlayer();
    EXPECT_FALSE(none.loadPlayer(player.get(), "Tester"));
    EXPECT_FALSE(none.savePlayer(player.get()));
    uint32_t id = 7;
    int32_t access = 8;
    // The XML store does not look players up by name this way. It returns false and leaves both
    // output values as the caller set them, although Hero's name is a valid one.
    EXPECT_FALSE(store.findPlayerByName(id, access, "Hero"));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(access, 8);
}

TEST_F(PlayerStoreConcurrency, PlayersSavedAndLoadedOnManyThreadsComeBackWhole)
{
    constexpr int THREADS = 6;
    constexpr int ROUNDS = 15;
    std::filesystem::create_directories(dir.path() + "/players");
    std::filesystem::create_directories(dir.path() + "/vip");
    for (int t = 0; t < THREADS; ++t) {
        // Each thread has a character and an account of its own, so no two threads write the same
        // file. What they share is the store, its lock and the item types.
        dir.write("accounts/" + std::to_string(500 + t) + ".xml", "<account pass=\"pw\"/>");
    }
    // One counter for each thread, set up before the threads start. Each writes only its own
    // element, so no lock is needed, and they are read after the join.
    std::vector<int> failures(THREADS, 0);
    // Without a buffer the stream drops what is written to it. The fixture's load and save are not
    // used in the threads, because they capture the output of the whole process and share the
    // console member.
    std::streambuf* console = std::cout.rdbuf(nullptr);  // the load lines, written under the file lock
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int round = 0; round < ROUNDS; ++round) {
                PlayerPtr player = makePlayer("Runner " + std::to_string(t));
                player->accountNumber = uint32_t(500 + t);
                // Unique to the thread and round: thread 2 in round 3 saves 2003. Data from
                // another thread or from an earlier round would not match.
                player->experience = uint64_t(1000 * t + round);
                Container* bag = dynamic_cast<Container*>(Item::create(BAG));
                // The counts move with the round, from round + 1 to round + 5, so the file differs
                // each time although it always holds five stacks.
                for (int i = 0; i < 5; ++i) bag->addItem(Item::create(GOLD, uint16_t(round + i + 1)));
                player->setInventoryItem(bag, SLOT_BACKPACK, true);
                player->vipNames[0] = "Mate " + std::to_string(round);
                if (!store.savePlayer(player.get())) ++failures[size_t(t)];
                const PlayerPtr again = makePlayer(player->getName());
                // The result is not counted, as it is false for each file the store wrote itself.
                // Whether the load worked is judged by the values compared below.
                store.loadPlayer(again.get(), player->getName());
                const Container* loaded = dynamic_cast<Container*>(again->getInventoryItem(SLOT_BACKPACK));
                // The null check stands before size(), because a backpack that is missing or is no
                // container gives a null pointer.
                if (again->getExperience() != player->getExperience() || !loaded || loaded->size() != 5 ||
                    again->vipNames[0] != player->vipNames[0]) {
                    ++failures[size_t(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Put back only after the last thread has ended, since the threads write to the same stream.
    std::cout.rdbuf(console);
    std::cout.clear();
    for (int t = 0; t < THREADS; ++t) EXPECT_EQ(failures[size_t(t)], 0) << t;
}

TEST_F(PlayerStore, DemoCharactersLoadFromTheDemoWorldWithItsItems)
{
    // Here the store reads the project's own data directory, not the scratch one. The test only
    // loads from it, so the demo files stay as they are.
    loadTestConfig(std::string("datadir = \"") + SOURCE_ROOT + "/data/\"\n");
    // A table of its own, filled from the demo world's item file. The items themselves are created
    // with the types of the test fixture, so their ids have to be looked up here to learn whether
    // the demo world has them.
    Items demoTypes;
    ASSERT_EQ(demoTypes.loadFromBinary(std::string(SOURCE_ROOT) + "/data/items/items.vkb"), 0);
    // Held in a std::function captured by reference so that it can call itself for the contents of
    // a container, however deeply they are nested.
    std::function<void(const Item*)> known = [&](const Item* item) {
        const ItemType& type = demoTypes.getType(item->getId());
        EXPECT_FALSE(type.name.empty()) << item->getId();
        const Container* container = dynamic_cast<const Container*>(item);
        if (!container) return;
        // The item was built as a container from the test's types, so the demo world's type must
        // be one as well, or the contents would have no place there.
        EXPECT_TRUE(type.isContainer()) << item->getId();
        for (auto it = container->itemsBegin(); it != container->itemsEnd(); ++it) known(*it);
    };
    for (const char* name : {"Demo Knight", "Demo Sorcerer"}) {
        const PlayerPtr player = makePlayer(name);
        // True means that no required value is missing from the demo files and that each character
        // has its account and its VIP file.
        EXPECT_TRUE(load(*player, name)) << name;
        EXPECT_EQ(player->getAccount(), 123456u);
        EXPECT_EQ(player->password, "demo");
        EXPECT_EQ(player->masterPos, Position(106, 104, 7));
        EXPECT_NE(player->getInventoryItem(SLOT_BACKPACK), nullptr) << name;
        for (int32_t slot = SLOT_FIRST; slot <= SLOT_LAST; ++slot) {
            // Empty slots are passed over; only the backpack is required above.
            if (const Item* item = player->getInventoryItem(slot)) known(item);
        }
        // The depot entries are pairs of id and chest, and the chest is checked together with its
        // contents.
        for (const auto& depot : player->getDepots()) known(depot.second);
    }
}

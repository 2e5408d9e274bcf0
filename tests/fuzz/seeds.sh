#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target, one folder per target under OUT, from the demo
# world's files and small inputs like those of the unit tests; binary ones are written byte by byte
# here or compiled with the project's tools, so nothing binary is kept in the repository.
#   bash tests/fuzz/seeds.sh OUT TOOLS      TOOLS: the build's tools folder (mapgen)
set -euo pipefail
out=$1
tools=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
data=$root/data
rm -rf "$out"
mkdir -p "$out"

seed() {  # seed TARGET NAME: standard input becomes the seed
    mkdir -p "$out/$1"
    cat >"$out/$1/$2"
}
# The bytes of hexadecimal pairs (blanks and line ends between them are ignored).
bytes() {
    local hex
    hex=$(echo "$*" | tr -d ' \n')
    printf "$(echo "$hex" | sed 's/../\\x&/g')"
}

# First messages: an account login for the demo account (number 123456, password "demo") and a
# wrong password, the XML status query, the binary status query for every section, game logins
# (one of client version 759 for Demo Knight).
login_body="0102 000000000000000000000000000000 40e20100 0400 64656d6f"
bytes "1b00 $login_body" | seed FirstMessageFuzz login
bytes "1b00 0102 000000000000000000000000000000 40e20100 0400 64656d30" | seed FirstMessageFuzz wrong-password
bytes "0600 ffff 696e666f" | seed FirstMessageFuzz xml-status
bytes "0700 01ff 0101010101" | seed FirstMessageFuzz binary-status
bytes "0700 0a02 0000000000" | seed FirstMessageFuzz game-login
bytes "1d00 0a02 02 f702 00 40e20100 0b00 44656d6f204b6e69676874 0400 64656d6f" | seed FirstMessageFuzz game-login-old-client
bytes "1b00 $login_body 0600 ffff" | seed FirstMessageFuzz login-and-more
# The same bodies for the message readers, whose last byte picks building (0), reading (1) or a
# stream of frames (2).
bytes "$login_body 0401040101" | seed NetworkMessageFuzz login-read
bytes "ffff 696e666f 0505 01" | seed NetworkMessageFuzz remainder-read
bytes "0001 0203 0405 0607 61626364 00 03030405040502 00" | seed NetworkMessageFuzz build
bytes "1b00 $login_body 0100 14 0000 0300 616263 ff00 02" | seed NetworkMessageFuzz frames

# Requests of a player in the world, each a size byte and the body: steps, a diagonal step and
# turns; a look, the outfit window and change, fight modes; moves from a slot to the ground,
# between the open windows, from the ground into a window and from one square to another; the
# automatic walk, its stop and a cancelled move; the windows' up arrow, closing and text answer;
# the party requests, whole and cut short.
bytes "01 66 01 6a 01 70 01 6f 01 68" | seed PlayerRequestFuzz walk
bytes "09 8c 6400 6400 07 0000 01 01 d2 06 d3 80 01 02 03 04 02 a0 02" | seed PlayerRequestFuzz look-outfit
bytes "0f 78 ffff 0500 00 4809 00 6500 6500 07 01 0f 78 ffff 4100 00 6408 00 ffff 4000 00 05" | seed PlayerRequestFuzz moves
bytes "0f 78 6500 6400 07 4809 01 ffff 4000 00 01 0f 78 6300 6400 07 6408 01 6300 6300 07 0a" | seed PlayerRequestFuzz pick-up
bytes "05 64 03 01 03 07 01 69 05 64 02 05 05 01 be" | seed PlayerRequestFuzz auto-walk
bytes "02 88 01 02 87 00 09 89 01000000 0200 6869 02 88 00" | seed PlayerRequestFuzz windows
bytes "05 a3 e9030000 05 a4 e9030000 05 a5 e9030000 05 a6 e9030000 01 a7 03 a3 0100" | seed PlayerRequestFuzz party
# Then the player's leaving (f0 a kick, f1 its client dropping, 14 its logout) with requests
# after it: into the house's chest (window 3) and the house, into the depot (window 2) and the
# protection zone, up the stairs for the arrows and down again, and a tour of all of it.
house="0f 78 ffff 0500 00 4809 00 ffff 4300 00 01 0f 78 ffff 4100 00 6408 00 ffff 4300 00 05
       0f 78 ffff 4300 02 2708 00 6600 6200 07 01"
floors="01 65 01 65 01 65 01 65 0f 78 6500 5f00 06 f009 01 ffff 4000 00 0a 01 67 01 67
        0f 78 ffff 4000 00 f009 00 6400 6300 07 05"
bytes "$house 01 65 01 6a 01 f0 0f 78 6600 6200 07 2708 01 ffff 4000 00 01 01 68" | seed PlayerRequestFuzz house-kick
bytes "0f 78 ffff 0500 00 4809 00 ffff 4200 00 01 0f 78 ffff 4100 00 6408 00 ffff 4200 00 0a
       01 68 01 68 01 68 01 f1 0f 78 ffff 4000 00 4809 00 6100 6400 07 01" | seed PlayerRequestFuzz depot-drop
bytes "$floors 01 14 0f 78 ffff 0500 00 4809 00 6400 6300 07 01 01 66" | seed PlayerRequestFuzz floors-logout
bytes "$house 0f 78 ffff 4100 00 6408 00 ffff 4200 00 05 $floors 01 6a 01 66 01 67
       0f 78 6600 6200 07 2708 01 ffff 4000 00 01 01 68 01 68 01 68 01 68 01 68
       09 96 01 0500 68656c6c6f 01 f0 0f 78 ffff 0300 00 c407 00 6000 6200 07 01 01 66 01 14
       0f 78 6600 6200 07 2708 01 ffff 0500 00 01 01 71 03 64 01 03 06 d3 80 01 02 03 04
       09 96 03 0500 68656c6c6f 02 a0 01 02 87 00 0f 78 ffff 4000 00 c307 00 ffff 0600 00 01" | seed PlayerRequestFuzz tour
# Using the bag on the ground twice, the backpack and the depot locker; using the sword on a square,
# the battle list and turning the chair; an offer to the watcher, a look into it, accepting,
# closing, and an offer of the backpack that is then dropped.
bytes "0a 82 6400 6500 07 c307 01 04 0a 82 6400 6500 07 c307 01 04 0a 82 ffff 0300 00 c407 00 05
       0a 82 6300 6300 07 1d0a 01 06" | seed PlayerRequestFuzz use
bytes "11 83 ffff 0500 00 4809 00 6500 6400 07 0000 01 0d 84 ffff 0500 00 4809 00 01000010
       09 85 6300 6500 07 7206 01" | seed PlayerRequestFuzz use-with-rotate
bytes "0d 7d ffff 0500 00 4809 00 ea030010 03 7e 00 00 01 7f 01 80 0d 7d ffff 0300 00 c407 00 ea030010
       0f 78 ffff 0300 00 c407 00 6500 6400 07 01" | seed PlayerRequestFuzz trade

# Node trees: the demo item types and map, and the shapes that once made the walk revisit nodes
# or run deep (a nested node typed 0xFF, containers nested in containers).
mkdir -p "$out/NodeTreeFuzz"
cp "$data/items/items.vkb" "$data/world/town.vkbm" "$out/NodeTreeFuzz/"
{ bytes "00000000 fe00"; for _ in $(seq 24); do bytes "fe01 feff ff"; done; bytes "ff"; } | seed NodeTreeFuzz typed-ff
{ bytes "00000000 fe00 01fd fefd"; for _ in $(seq 40); do bytes "fe06 0102"; done; for _ in $(seq 41); do bytes "ff"; done; } | seed NodeTreeFuzz nested

mkdir -p "$out/ItemDatabaseFuzz" "$out/ItemXmlFuzz"
cp "$data/items/items.vkb" "$out/ItemDatabaseFuzz/"
cp "$data/items/items.xml" "$out/ItemXmlFuzz/"
seed ItemXmlFuzz numbers <<'EOF'
<items><item id="1988" charges="-3" time="2147483647"/><item id="67276"/><item id="1987" door="0" questbox=""/></items>
EOF

# Maps: the demo town, and a small map with nested containers, texts, a teleport and a depot,
# written by the map tool in both formats.
mkdir -p "$out/MapVkbmFuzz" "$out/MapXmlFuzz"
cp "$data/world/town.vkbm" "$out/MapVkbmFuzz/"
cp "$data/world/town.xml" "$out/MapXmlFuzz/"
cat >"$out/small.map" <<EOF
items "$data/items/items.vkb"
map 16 16
description "seed"
spawnfile "spawn.xml"
tile 1 1 7 ground 4526 pz item 1988 { item 1987 { item 1987 { item 2148 count 7 } } item 2398 }
tile 2 1 7 ground 405 item 1209 actionid 100 uniqueid 2000
tile 3 1 7 ground 351 item 2589 depot 3 { item 2594 }
tile 15 15 7 ground 231 item 1387 teleport 1 1 7
tile 4 1 7 ground 4526 item 1025 description "a wall"
EOF
"$tools/mapgen" "$out/small.map" "$out/MapVkbmFuzz/small.vkbm" "$out/MapXmlFuzz/small.xml" >/dev/null
cp "$out/MapVkbmFuzz/small.vkbm" "$out/NodeTreeFuzz/"
rm "$out/small.map"
mkdir -p "$out/MapVkmFuzz"
cat >"$out/small-vkm.map" <<EOF
items "$data/items/items.vkb"
map 16 16
description "seed"
tile 1 1 7 ground 4526 pz item 1025 item 2148 count 7 item 1988
tile 15 15 7 ground 231 item 1387 teleport 1 1 7
temple 1 1 7 2
spawn "Rat" 5 5 7 radius 2 count 3 interval 60
EOF
"$tools/vkmgen" "$out/small-vkm.map" "$out/MapVkmFuzz/small.vkm" >/dev/null
rm "$out/small-vkm.map"
# Operators the loader does not know, on a tile and on an item, and a floor it cannot store.
bytes "564b4d 01 01 01 0200 40 0100 0100 07 6211 00 55 02 a001 a0 01 8008 99 01 00 ff ff 0200 0100 10 6211 00 ff ffff ffff ff f0" | seed MapVkmFuzz operators
seed MapXmlFuzz off-the-map <<'EOF'
<map width="10" height="10"><tile x="65636" y="1" z="7" ground="4526"/><tile x="1" y="1" z="263"/><tile x="2" y="2" z="7" ground="70000"/><t x="3" y="3" z="7"><item id="1988" depot="4294967296"><inside><item id="1987"/></inside></item></t></map>
EOF

mkdir -p "$out/AccountFileFuzz" "$out/LoginQueueFuzz"
cp "$data/accounts/123456.xml" "$out/AccountFileFuzz/"
seed AccountFileFuzz lists <<'EOF'
<account pass="pw" type="1" premDays="30"><characters><character name="b"/><character name="A"/></characters><other/><characters><character name="a"/><character/></characters></account>
EOF
cp "$data/queue.xml" "$out/LoginQueueFuzz/"
seed LoginQueueFuzz entries <<'EOF'
<queue><entry account="12" state="1"/><entry account="7" state="0"/><entry account="9" state="2"/><entry state="1"/><entry account="99999999999" state="-4"/></queue>
EOF

mkdir -p "$out/GuildsFileFuzz"
cp "$data/guilds.xml" "$out/GuildsFileFuzz/"
seed GuildsFileFuzz members <<'EOF'
<guilds><guild name="Red"><member status="2" name="Ann" rank="Member" title="Old"/><member status="x" name="Ann" rank="" nick="N" title="T"/><member name="Bob" rank="R"/></guild><guild/><guild name="Bl&#xE5;"><member status="-3" name="&#9;Cid" rank="&#x20AC;"/></guild><other/></guilds>
EOF

mkdir -p "$out/NpcListFuzz"
cp "$data/world/npc.xml" "$out/NpcListFuzz/"
seed NpcListFuzz keepers <<'EOF'
<npclist><npc name="keeper" x="100" y="100" z="7" dir="2"/><npc name="KEEPER" x="100" y="100" z="7"/><npc name="../npc/keeper" x="99" y="99" z="7"/><npc name="Keeper" x="500" y="5" z="7"/><npc name="Keeper" x="101"/><other/></npclist>
EOF

# Player and VIP files: the first byte says which file the rest is.
{ printf P; cat "$data/players/demo knight.xml"; } | seed PlayerFileFuzz knight
{ printf P; cat "$data/players/demo sorcerer.xml"; } | seed PlayerFileFuzz sorcerer
{ printf V; cat "$data/vip/123456.xml"; } | seed PlayerFileFuzz vip
seed PlayerFileFuzz nested <<'EOF'
P<player account="123456" sex="1" lookdir="2" exp="4500000000" voc="4" level="648" access="1" cap="412.5" maglevel="2" lastlogin="1700000000" premticks="3600000" promoted="1" banned="0" maxdepotitems="2000"><spawn x="100" y="200" z="7"/><temple x="90" y="95" z="6"/><skull type="3" kills="2" ticks="60000" absolve="30000"/><health now="250" max="300" food="120000"/><mana now="40" max="60" spent="1800"/><look type="131" head="10" body="20" legs="30" feet="40"/><skills><skill skillid="6" level="15" tries="10"/></skills><spells><spell words="exura"/></spells><deaths><death name="a rat" level="5" time="1600000000"/></deaths><inventory><slot slotid="3"><item id="1988"><inside><item id="2148" count="57"/><item id="1987"><inside><item id="1987"><inside><item id="2376"/></inside></item><item id="2597" text="Dear friend"/></inside></item></inside></item></slot></inventory><depots><depot depotid="7"><item id="2594"><inside><item id="2152" count="3"/></inside></item></depot></depots><storage><data key="100" value="-5"/><data key="4294967295" value="7"/></storage></player>
EOF
seed PlayerFileFuzz vip-names <<'EOF'
V<vips><vip name="Friend One"/><vip/><vip name="Friend Two"/></vips>
EOF

# House files: the first byte says which file the rest is.
{ printf L; cat "$data/houses.xml"; } | seed HouseFilesFuzz houses
{ printf H; cat "$data/houses/Oakhouse.xml"; } | seed HouseFilesFuzz oakhouse
{ printf I; cat "$data/houseitems.xml"; } | seed HouseFilesFuzz houseitems
seed HouseFilesFuzz saved-items <<'EOF'
I<houseitems saved="1"><tile x="116" y="104" z="7"><item id="1988"><inside><item id="1987"><inside><item id="2148" count="5"/></inside></item></inside></item><item id="2597" text="note"/></tile><tile x="117" y="103" z="7"><fixed id="1740"><inside><item id="2148" count="9"/><item id="1987"/></inside></fixed><fixed id="1740"><inside><item id="2398"/></inside></fixed></tile></houseitems>
EOF
seed HouseFilesFuzz boxes <<'EOF'
L<houses><house name="Oakhouse"><tile x="115" y="103" z="7"/><tiles fromx="116" fromy="103" fromz="7" tox="122" toy="105" toz="7"/></house><house name="Pondside"><tiles fromx="103" fromy="110" fromz="7" tox="108" toy="111" toz="7"/></house></houses>
EOF

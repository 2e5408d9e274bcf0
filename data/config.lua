-- Demo world configuration. The server reads this file from its working directory; every data
-- file below is named relative to datadir.

datadir = "./"
map = "world/town.vkbm"
mapkind = "VKBM"

servername = "Demo"
worldname = "Demo"
worldtype = "pvp"
ip = "127.0.0.1"
port = "7171"
maxplayers = "50"
motd = "Welcome to the demo world."
motdnum = "1"
loginmsg = "Welcome to the demo world."
location = "Localhost"
url = ""
ownername = "Demo"
owneremail = ""

md5passwords = "no"
-- Milliseconds a new connection has to send its first message before it is closed.
logintimeout = 10000
allowclones = 0
-- Minutes between saves of the whole world; below 1 turns them off.
autosave = 30

-- Experience and regeneration
expmul = 1
expmulpvp = 1
healthtickmul = 1
manatickmul = 1

-- By vocation: none, sorcerer, druid, paladin, knight
speed = {2.0, 2.0, 2.0, 2.0, 2.0}
capgain = {10, 10, 10, 20, 25}
managain = {5, 30, 30, 15, 5}
hpgain = {5, 5, 5, 10, 15}
vocations = {"a sorcerer", "a druid", "a paladin", "a knight"}
promoted_vocations = {"a master sorcerer", "an elder druid", "a royal paladin", "an elite knight"}

kicktime = 15
learnspells = "no"
summonsallvoc = "no"
maxsummons = 2
capsystem = "yes"
freepremmy = "yes"
queuepremmy = "no"

-- Player killing, in minutes
hittime = 1
whitetime = 15
redtime = 300
fragtime = 600
redunjust = 3
banunjust = 6

-- Exhaustion and protection zone, in milliseconds
exhausted = 1500
exhaustedadd = 500
exhaustedheal = 1000
pzlocked = 60000

-- Access levels
accessprotect = 3
accessremote = 3
accesstalk = 3
accessenter = 3
accesslook = 3
accesshouse = 3

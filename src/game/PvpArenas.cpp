// The arena loader: pvparenas.xml onto the map's tiles.
#include "game/PvpArenas.h"

#include "foundation/Console.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "game/ListedTiles.h"
#include "world/Tile.h"

bool assignArenaTile(Game& game, const Position& pos, const Position& exit)
{
    Tile* tile = game.tileAt(pos);
    if (!tile || tile->isPvpArena()) {
        consoleOut.text("\nTile ", pos, tile ? " is already assigned to arena!" : " is not valid!");
        return false;
    }
    tile->setPvpArena(exit);
    return true;
}

bool loadPvpArenas(Game& game, const std::string& dataDir)
{
    const XmlDocument doc(readXmlFile(dataDir + "pvparenas.xml"));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isXmlElement(root, "pvparenas")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "pvparena")) continue;
        // The exit is kept as the file states it, whether or not the map has a tile there.
        const std::optional<Position> exit = readXmlPosition(node, "exitx", "exity", "exitz");
        if (!exit) return false;
        if (!forEachListedTile(node, [&](const Position& pos) { return assignArenaTile(game, pos, *exit); }))
            return false;
    }
    return true;
}

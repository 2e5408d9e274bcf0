// The readables loader: readables.xml onto the items of the map.
#include "game/Readables.h"

#include <mutex>

#include "foundation/Console.h"
#include "foundation/XmlFile.h"
#include "game/Game.h"
#include "world/Item.h"
#include "world/Tile.h"

namespace {

// The file writes a line break as a backslash and an n; each such pair becomes a blank and the
// line break, so the text keeps its length.
std::string withLineBreaks(std::string text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] == 'n') {
            text[i] = ' ';
            text[i + 1] = '\n';
        }
    }
    return text;
}

}  // namespace

bool loadReadables(Game& game, const std::string& dataDir)
{
    std::lock_guard<Lock> guard(xmlFileLock());
    const XmlDocument doc(readXmlFile(dataDir + "readables.xml"));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!isXmlElement(root, "readables")) return false;
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (!isXmlElement(node, "readable")) continue;
        const std::optional<Position> pos = readXmlPosition(node);
        const std::optional<std::string> text = readXmlText(node, "text");
        if (!pos || !text) return false;
        Tile* tile = game.tileAt(uint16_t(pos->x), uint16_t(pos->y), uint8_t(pos->z));
        if (!tile) {
            consoleOut.text("\nTile ", *pos, " is not valid!");
            return false;
        }
        Item* item = dynamic_cast<Item*>(tile->getTopVisibleThing());
        if (!item) {
            consoleOut.text("\nTop thing at ", *pos, " is not an item!");
            return false;
        }
        item->setReadableText(withLineBreaks(*text));
    }
    return true;
}

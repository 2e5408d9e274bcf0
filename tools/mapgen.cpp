// mapgen SOURCE MAP.vkbm [MAP.xml]: writes a map source (see MapSource.h) as a node-tree map
// and, when asked, as an XML map of the same tiles.
#include <iostream>

#include "MapSource.h"

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: mapgen SOURCE MAP.vkbm [MAP.xml]\n";
        return 2;
    }
    const std::string error = compileMapSource(argv[1], argv[2], argc == 4 ? argv[3] : "");
    if (!error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}

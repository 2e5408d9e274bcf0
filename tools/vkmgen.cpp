// vkmgen SOURCE MAP.vkm: writes a map source (see MapSource.h) in the older binary map format,
// with the spawns the source gives, for the tests of that format's loader.
#include <iostream>

#include "MapSource.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: vkmgen SOURCE MAP.vkm\n";
        return 2;
    }
    const std::string error = compileBinaryMap(argv[1], argv[2]);
    if (!error.empty()) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}

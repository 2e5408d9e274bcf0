// nodegen SOURCE OUTPUT: compiles a node-tree description (see NodeTreeText.h) into a file.
#include <iostream>

#include "NodeTreeText.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: nodegen SOURCE OUTPUT\n";
        return 2;
    }
    const std::string error = compileNodeTreeFile(argv[1], argv[2]);
    if (!error.empty()) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    return 0;
}

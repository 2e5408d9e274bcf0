// Entry point of the server process.
#include "server/Startup.h"

int main(int argc, char** argv)
{
    return runServer(argc, argv);
}

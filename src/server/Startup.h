// Process start-up: the banner, the loading steps in their fixed order and, once the world
// stands, the sockets and the accept loop.
#pragma once

#include <string>

// Runs the server; the process status: -1 after a start-up failure, 1 once the shutdown countdown
// has saved the world and every thread but the event thread has ended.
int runServer(int argc, char** argv);

// Two line ends, "Error: " and the text, then waits for one line of standard input.
void reportStartupError(const std::string& text);

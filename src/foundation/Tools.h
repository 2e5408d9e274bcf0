// Small number and text tools: the game's random generator, articles, Latin-1 upper-casing,
// hours-and-minutes text, the check of outside names that become paths and a hex dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The runtime generator every game formula assumes: 0..32767, a sequence per thread. Never call
// rand() directly.
constexpr int32_t RAND15_MAX = 32767;
int32_t rand15();
// Seeds the calling thread's sequence.
void seedRandom(uint32_t seed);
// Seeds the calling thread from the wall clock (seconds), as start-up and each connection thread
// do; threads that never seed start from this seed too, each at a place of its own.
void seedRandomFromClock();

// Random integer in the closed range [min(a, b), max(a, b)].
int32_t randomRange(int32_t a, int32_t b);

// atoi that takes a null text as 0.
int32_t atoiOrZero(const char* text);

// Latin-1 upper case of the low byte of c, returned as a signed char widened to int.
int32_t upperChar(int32_t c);
void upperString(char* dest, const char* source);
void upperStringN(char* dest, const char* source, size_t n);
// Every byte through upperChar.
void upperCaseInPlace(std::string& text);
std::string upperCased(const std::string& text);
// ASCII lower case of every byte.
std::string lowerCased(std::string text);

// "an " before a name beginning with a vowel, "a " before any other; empty stays empty.
std::string withArticle(const std::string& name);

// "1 hour 30 minutes", "0 hours 2 minutes": minutes rounded up.
std::string formatHoursMinutes(int64_t ms);

// Whether a name from outside (a character name, a talk-command parameter) may become part of a
// file path: 1 to 30 ASCII letters, digits, blanks, apostrophes, hyphens and dots, not beginning
// with a dot. A refused name is treated like a name that does not exist.
constexpr size_t MAX_PATH_NAME_LENGTH = 30;
bool isSafePathName(const std::string& name);

void hexDump(const unsigned char* bytes, size_t length);
bool fileExists(const char* path);

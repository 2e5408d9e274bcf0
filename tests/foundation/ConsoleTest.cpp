// The console writer: a write goes out whole however many threads write at once, and a format
// one write sets does not stick to the next.
#include "foundation/Console.h"

#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// Each line names its writer and number, so all 8 * 400 = 3200 are distinct. The set's size shows
// a lost line, and the exact look-ups further down show a line torn or mixed with another, which
// the count alone could miss.
TEST(ConsoleConcurrency, LinesOfThreadsWritingAtOnceComeOutWholeAndNoneIsLost)
{
    constexpr int THREADS = 8;
    constexpr int LINES = 400;
    std::ostringstream out;
    const Console console(out);
    std::vector<std::thread> writers;
    for (int t = 0; t < THREADS; ++t)
        writers.emplace_back([&console, t] {
            for (int i = 0; i < LINES; ++i) console.line("writer ", t, " says ", i, " and ends");
        });
    for (std::thread& writer : writers) writer.join();

    std::set<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.insert(line);
    ASSERT_EQ(lines.size(), size_t(THREADS * LINES));
    for (int t = 0; t < THREADS; ++t)
        for (int i = 0; i < LINES; ++i)
            EXPECT_TRUE(lines.count("writer " + std::to_string(t) + " says " + std::to_string(i) + " and ends"))
                << t << " " << i;
}

TEST(Console, AFormatSetInOneWriteDoesNotStickToTheNext)
{
    std::ostringstream out;
    const Console console(out);
    console.line(std::setfill('0'), std::setw(3), 7);
    // The width pads 5 with blanks, not zeros, so the fill of the line before is gone. text() adds
    // no line end, which is why "ff" follows right after the bracket.
    console.text("[", std::setw(3), 5, "]");
    console.line(std::hex, 255);
    console.line(255);
    EXPECT_EQ(out.str(), "007\n[  5]ff\n255\n");
}

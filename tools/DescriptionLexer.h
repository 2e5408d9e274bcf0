// The tokenizer shared by the data tools' description languages: words, numbers, quoted texts
// with escapes, hex byte strings x"..", braces and brackets, # comments, and include files
// pushed onto a stack of sources.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

struct Token {
    enum Kind { WORD, NUMBER, REAL, TEXT, BYTES, PUNCT, END } kind = END;
    std::string text;  // word, punctuation, a number as written, or the decoded bytes of a text
    long long number = 0;
    std::string where;
};

struct CompileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Lexer {
public:
    void push(const std::string& source, const std::string& name, const std::string& directory)
    {
        if (sources.size() > 16) throw CompileError("includes nested too deeply at " + name);
        sources.push_back({source, name, directory, 0, 1});
    }

    std::string currentDirectory() const { return sources.empty() ? "." : sources.back().directory; }
    // A file named in the source: relative to the source's folder unless it is absolute.
    std::string resolve(const std::string& name) const
    {
        return !name.empty() && name[0] == '/' ? name : currentDirectory() + "/" + name;
    }

    Token next()
    {
        while (!sources.empty()) {
            Source& s = sources.back();
            skipBlanks(s);
            if (s.pos < s.text.size()) return read(s);
            sources.pop_back();
        }
        return Token{};
    }

private:
    struct Source {
        std::string text, name, directory;
        size_t pos;
        int line;
    };
    std::vector<Source> sources;

    static void skipBlanks(Source& s);
    static int hexValue(char c);
    Token read(Source& s);
};

// The whole file; throws CompileError when it cannot be read.
std::string readFile(const std::string& path);
// The folder part of a path, "." when it has none.
std::string directoryOf(const std::string& path);

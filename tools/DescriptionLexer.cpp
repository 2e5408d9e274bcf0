// The description tokenizer and its file helpers.
#include "DescriptionLexer.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

// Cuts description source text into tokens, with helpers to read a file and split its path. The
// header's next() runs skipBlanks, then read, on the topmost source; a source with nothing left is
// popped and the one beneath goes on from its own saved position. So read relies on a character
// being at s.pos, and leaves s.pos just past the token it returns. A malformed token throws a
// CompileError that begins with the source name and line.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw CompileError("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "/a.txt" gives an empty folder, which resolve() still joins correctly, as "/" plus the name.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

void Lexer::skipBlanks(Source& s)
{
    while (s.pos < s.text.size()) {
        const char c = s.text[s.pos];
        // Tested before isspace, which accepts a line end too and would leave it uncounted. A #
        // comment stops short of its line end for the same reason.
        if (c == '\n') {
            ++s.line;
            ++s.pos;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++s.pos;
        } else if (c == '#') {
            while (s.pos < s.text.size() && s.text[s.pos] != '\n') ++s.pos;
        } else {
            return;
        }
    }
}

int Lexer::hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Token Lexer::read(Source& s)
{
    Token t;
    t.where = s.name + ":" + std::to_string(s.line);
    const char c = s.text[s.pos];
    // Comes before the word branch because x is a letter too; without a quote right after it, x
    // starts an ordinary word.
    if (c == 'x' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] == '"') {
        s.pos += 2;
        t.kind = Token::BYTES;
        // The first digit of a pair waits here, -1 meaning none does. Blanks may split a pair: x"4
        // 1" is the single byte 0x41.
        int high = -1;
        while (s.pos < s.text.size() && s.text[s.pos] != '"') {
            const char h = s.text[s.pos++];
            if (std::isspace(static_cast<unsigned char>(h))) continue;
            const int v = hexValue(h);
            if (v < 0) throw CompileError(t.where + ": bad hex digit");
            if (high < 0) {
                high = v;
            } else {
                t.text.push_back(char(high * 16 + v));
                high = -1;
            }
        }
        if (s.pos >= s.text.size() || high >= 0) throw CompileError(t.where + ": unterminated or odd hex bytes");
        ++s.pos;
        return t;
    }
    if (c == '"') {
        ++s.pos;
        t.kind = Token::TEXT;
        while (s.pos < s.text.size() && s.text[s.pos] != '"') {
            char ch = s.text[s.pos++];
            if (ch == '\n') throw CompileError(t.where + ": line end inside a text");
            if (ch == '\\' && s.pos < s.text.size()) {
                const char e = s.text[s.pos++];
                if (e == 'n') {
                    ch = '\n';
                } else if (e == 't') {
                    ch = '\t';
                } else if (e == 'x' && s.pos + 1 < s.text.size() && hexValue(s.text[s.pos]) >= 0 &&
                           hexValue(s.text[s.pos + 1]) >= 0) {
                    // \x41 gives 4 * 16 + 1 = 65. With fewer than two hex digits the escape is
                    // refused below.
                    ch = char(hexValue(s.text[s.pos]) * 16 + hexValue(s.text[s.pos + 1]));
                    s.pos += 2;
                } else if (e == '\\' || e == '"') {
                    ch = e;
                } else {
                    throw CompileError(t.where + ": unknown escape");
                }
            }
            t.text.push_back(ch);
        }
        if (s.pos >= s.text.size()) throw CompileError(t.where + ": unterminated text");
        ++s.pos;
        return t;
    }
    if (c == '{' || c == '}' || c == '[' || c == ']') {
        t.kind = Token::PUNCT;
        t.text = std::string(1, c);
        ++s.pos;
        return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
        // Letters are gathered too, so 0x1F stays whole and 12ab fails as one word instead of
        // splitting into two tokens.
        size_t end = s.pos + 1;
        while (end < s.text.size() &&
               (std::isalnum(static_cast<unsigned char>(s.text[end])) || s.text[end] == '.'))
            ++end;
        const std::string word = s.text.substr(s.pos, end - s.pos);
        s.pos = end;
        size_t used = 0;
        try {
            // Base 0 takes 0x1F as 31 and 010 as 8. On 1.5 it stops at the dot with used at 1 of 3
            // characters; a value too large throws and, having no dot, ends as a bad number.
            t.number = std::stoll(word, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        t.kind = Token::NUMBER;
        t.text = word;
        if (used == word.size()) return t;
        // Not a whole number: only f64 takes it.
        if (word.find_first_not_of("-0123456789.") != std::string::npos || std::count(word.begin(), word.end(), '.') != 1)
            throw CompileError(t.where + ": bad number " + word);
        // number holds only what stoll reached, 1 for 1.5, so the value must be taken from text.
        t.kind = Token::REAL;
        return t;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t end = s.pos;
        while (end < s.text.size() &&
               (std::isalnum(static_cast<unsigned char>(s.text[end])) || s.text[end] == '_'))
            ++end;
        t.kind = Token::WORD;
        t.text = s.text.substr(s.pos, end - s.pos);
        s.pos = end;
        return t;
    }
    throw CompileError(t.where + ": unexpected character '" + std::string(1, c) + "'");
}

// Node-tree description compiler: a tokenizer with include files, a recursive parser that
// builds the tree in memory, and a writer on top of the loader's own write side.
#include "NodeTreeText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "DescriptionLexer.h"
#include "NodeTreeWriter.h"
#include "world/FileLoader.h"

namespace {

// Turns a textual description into a node-tree file in two phases: parsing builds the whole tree
// in memory, then the tree is written. The parser looks one token ahead: a parse method starts
// with its first token current and leaves the token after its construct current. Nodes nest
// through pieces that own their child, so written order survives to the output. Parse faults
// travel as CompileError and write faults as false; the entry points turn both into the returned
// error text.
struct Node {
    uint8_t type = 0;
    // Properties, raw runs and children in written order; a piece is either bytes or a child.
    struct Piece {
        bool raw = false;
        std::string bytes;
        std::unique_ptr<Node> child;
    };
    std::vector<Piece> pieces;
};

class Parser {
public:
    // Loads the first token at once, so the lexer must already have its source pushed, and it must
    // outlive the parser, which keeps only a reference.
    explicit Parser(Lexer& l) : lexer(l) { advance(); }

    // Top level: nodes and raw runs.
    std::vector<Node::Piece> parseFile()
    {
        std::vector<Node::Piece> top;
        // Bare properties are refused here, since they need an enclosing node; any number of
        // top-level nodes and raw runs may follow one another.
        while (token.kind != Token::END) {
            if (isWord("node")) {
                Node::Piece piece;
                piece.child = parseNode();
                top.push_back(std::move(piece));
            } else if (isWord("raw")) {
                top.push_back(parseRaw());
            } else if (!parseDirective()) {
                fail("expected node, raw, define or include");
            }
        }
        return top;
    }

private:
    Lexer& lexer;
    Token token;
    // One table serves the main text and its includes. It is filled during parsing, so a name must
    // be defined before its use, and a second define of it changes only later uses.
    std::map<std::string, long long> defines;

    void advance() { token = lexer.next(); }
    bool isWord(const char* w) const { return token.kind == Token::WORD && token.text == w; }
    bool isPunct(const char* p) const { return token.kind == Token::PUNCT && token.text == p; }
    [[noreturn]] void fail(const std::string& what) const
    {
        throw CompileError((token.where.empty() ? std::string("end of input") : token.where) + ": " + what);
    }

    // Returns false without consuming anything when the current token starts no directive, so
    // callers can try it among other alternatives at top level, in nodes and in groups.
    bool parseDirective()
    {
        if (isWord("define")) {
            advance();
            if (token.kind != Token::WORD) fail("define needs a name");
            const std::string name = token.text;
            advance();
            defines[name] = number();
            return true;
        }
        if (isWord("include")) {
            advance();
            if (token.kind != Token::TEXT) fail("include needs a file name in quotes");
            const std::string path = lexer.resolve(token.text);
            // The included text is read before the token after the file name, so it comes first.
            lexer.push(readFile(path), path, directoryOf(path));
            advance();
            return true;
        }
        return false;
    }

    long long number()
    {
        long long value = 0;
        if (token.kind == Token::NUMBER) {
            value = token.number;
        } else if (token.kind == Token::WORD && defines.count(token.text)) {
            value = defines[token.text];
        } else {
            fail(token.kind == Token::REAL ? "expected a whole number" : "expected a number");
        }
        advance();
        return value;
    }

    // Accepts the signed and the unsigned range of the width together: for 8 bits that is -128 to
    // 255, so -1 and 255 both pass and give the same byte, while 256 is refused.
    long long boundedNumber(int bits)
    {
        const long long value = number();
        const long long hi = (1LL << bits) - 1;
        const long long lo = -(1LL << (bits - 1));
        if (value > hi || value < lo) fail("number does not fit in " + std::to_string(bits) + " bits");
        return value;
    }

    // Takes the lowest byte first. A negative number arrives as its two's complement, so u16 -2
    // gives FE FF.
    static void appendLE(std::string& out, unsigned long long value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
    }

    // One property or group; false when the token starts none.
    bool parseProperty(std::string& out)
    {
        if (isWord("u8") || isWord("u16") || isWord("u32")) {
            const int bytes = token.text == "u8" ? 1 : token.text == "u16" ? 2 : 4;
            advance();
            appendLE(out, static_cast<unsigned long long>(boundedNumber(8 * bytes)), bytes);
            return true;
        }
        if (isWord("f64")) {
            advance();
            // A token with a fraction is converted from its text; anything else goes through
            // number(), so whole numbers and defined names work too.
            double value = 0;
            if (token.kind == Token::REAL) {
                value = std::stod(token.text);
                advance();
            } else {
                value = double(number());
            }
            uint64_t bits;
            // Copies the bit pattern into an integer, so that appendLE fixes the byte order
            // whatever the host's own is.
            std::memcpy(&bits, &value, sizeof bits);
            appendLE(out, bits, 8);
            return true;
        }
        // Unlike a bare text, which adds only its bytes, this puts the length in front: "ab" adds
        // 61 62, str "ab" adds 02 00 61 62.
        if (isWord("str")) {
            advance();
            if (token.kind != Token::TEXT) fail("str needs a text in quotes");
            if (token.text.size() > 0xFFFF) fail("text longer than 65535 bytes");
            appendLE(out, token.text.size(), 2);
            out += token.text;
            advance();
            return true;
        }
        if (token.kind == Token::TEXT || token.kind == Token::BYTES) {
            out += token.text;
            advance();
            return true;
        }
        if (isPunct("[")) {
            advance();
            // The group is collected in its own buffer because its length must precede it and is
            // known only at the closing bracket: [ u8 1 u16 2 ] gives 03 00 01 02 00. A nested
            // group counts in the outer length with its own two length bytes.
            std::string group;
            while (!isPunct("]")) {
                // At the end of input neither call matches, so an unclosed group ends in this
                // error instead of looping.
                if (!parseProperty(group) && !parseDirective()) fail("expected a property or ]");
            }
            advance();
            if (group.size() > 0xFFFF) fail("group longer than 65535 bytes");
            appendLE(out, group.size(), 2);
            out += group;
            return true;
        }
        return false;
    }

    Node::Piece parseRaw()
    {
        advance();
        if (token.kind != Token::BYTES) fail("raw needs hex bytes x\"...\"");
        Node::Piece piece;
        piece.raw = true;
        piece.bytes = token.text;
        advance();
        return piece;
    }

    // Entered with the word node as the current token. Calls itself for children, so a child is
    // complete before the parent's next piece is read.
    std::unique_ptr<Node> parseNode()
    {
        advance();
        auto node = std::make_unique<Node>();
        node->type = uint8_t(boundedNumber(8));
        if (!isPunct("{")) fail("expected {");
        advance();
        // Stays set once a child was read, so a raw run after the child does not make properties
        // allowed again. Raw runs themselves may stand anywhere in the node.
        bool hadChild = false;
        while (!isPunct("}")) {
            if (token.kind == Token::END) fail("node not closed");
            if (isWord("node")) {
                Node::Piece piece;
                piece.child = parseNode();
                node->pieces.push_back(std::move(piece));
                hadChild = true;
            } else if (isWord("raw")) {
                node->pieces.push_back(parseRaw());
            } else if (parseDirective()) {
            } else {
                std::string bytes;
                if (!parseProperty(bytes)) fail("expected a property, node or }");
                if (hadChild) fail("properties must come before the child nodes");
                // Adjacent properties share one piece, and a raw run starts a new one so that
                // escaped and unescaped bytes stay apart: u8 1 u16 2 raw x"ff" u8 3 makes three
                // pieces, 01 02 00, then ff, then 03.
                if (node->pieces.empty() || node->pieces.back().raw || node->pieces.back().child)
                    node->pieces.emplace_back();
                node->pieces.back().bytes += bytes;
            }
        }
        advance();
        return node;
    }
};

// The loader's own write side, with unescaped runs for deliberately broken files.
// Writes a parsed tree: nodes with their pieces in order.
bool writeTree(NodeTreeWriter& writer, const Node::Piece& piece)
{
    // A piece with a child is written as that node, whatever its other fields hold. The first
    // failed write ends the recursion, and false passes up through every level.
    if (piece.child) {
        if (!writer.writeNodeStart(piece.child->type)) return false;
        for (const Node::Piece& p : piece.child->pieces) {
            if (!writeTree(writer, p)) return false;
        }
        return writer.writeNodeEnd();
    }
    return piece.raw ? writer.raw(piece.bytes) : writer.properties(piece.bytes);
}

}  // namespace

namespace {

std::string compile(const std::string& description, const std::string& sourceName,
                    const std::string& sourceDirectory, const std::string& outputPath)
{
    try {
        Lexer lexer;
        lexer.push(description, sourceName, sourceDirectory);
        Parser parser(lexer);
        // Parsing finishes before the output is created, so a faulty description returns its error
        // without touching the output path.
        const std::vector<Node::Piece> top = parser.parseFile();

        NodeTreeWriter writer;
        if (!writer.create(outputPath)) return "cannot create " + outputPath;
        for (const Node::Piece& piece : top) {
            if (!writeTree(writer, piece)) return "write failed: " + outputPath;
        }
        // A failure reported only on closing must also count as a failed write.
        if (!writer.close()) return "write failed: " + outputPath;
        return "";
    } catch (const CompileError& e) {
        return e.what();
    }
}

}  // namespace

std::string compileNodeTree(const std::string& description, const std::string& outputPath,
                            const std::string& sourceDirectory)
{
    // The text comes from no named file, so a fixed word serves as its source name; includes are
    // resolved from the given directory.
    return compile(description, "description", sourceDirectory, outputPath);
}

std::string compileNodeTreeFile(const std::string& inputPath, const std::string& outputPath)
{
    // The arguments are evaluated before compile enters its own try block, so a CompileError
    // raised while reading the input has to be caught here.
    try {
        return compile(readFile(inputPath), inputPath, directoryOf(inputPath), outputPath);
    } catch (const CompileError& e) {
        return e.what();
    }
}

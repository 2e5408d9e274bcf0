// Compiles a readable description into a node-tree file.
//
//   # comment                     to the end of the line
//   define NAME 0x10               a named number, usable wherever a number stands
//   include "other.txt"            another description, relative to this one
//   node TYPE { ... }              a node: its properties, then its child nodes
//   u8 N   u16 N   u32 N           little-endian numbers (N decimal, 0x hex, may be negative)
//   f64 R                          a little-endian IEEE double (R may have a fraction: 18.5)
//   str "text"                     16-bit length, then the bytes
//   "text"   x"fe 00 ff"           bytes as they are (text escapes: \\ \" \n \t \xNN)
//   [ ... ]                        16-bit length of the enclosed properties, then them
//   raw x"..."                     bytes written unescaped, outside the framing (broken files)
//
// Property bytes are escaped on the way out, so a description never has to think about the
// framing's special bytes.
#pragma once

#include <string>

// Returns an empty text on success, else the error with its source line.
std::string compileNodeTree(const std::string& description, const std::string& outputPath,
                            const std::string& sourceDirectory = ".");
std::string compileNodeTreeFile(const std::string& inputPath, const std::string& outputPath);

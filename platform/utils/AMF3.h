#pragma once
// AMF3, the player's binary object format: the encoding behind
// ByteArray.readObject/writeObject and saved shared objects.
//
// Values read back as:
//   undefined, null, false, true      -> the same Value
//   integer, double                   -> number
//   string, XML, XMLDocument          -> string
//   date                              -> object holding a flash::Date
//   array, dense part only            -> Value array
//   array with associative keys       -> plain object: the keys in order, then
//                                        the dense values under "0", "1", ...
//   object (anonymous or typed)       -> plain object; sealed members first, in
//                                        trait order, then the dynamic ones. The
//                                        class name is not kept.
//   ByteArray                         -> object holding a flash::utils::ByteArray
//                                        (position 0)
//   Vector.<int/uint/Number/Object>   -> Value array
// Externalizable objects and Dictionary are not supported (an Error).
//
// Written as:
//   a number that is a whole value in [-2^28, 2^28 - 1] (and not -0) as an
//   integer, any other number as a double; strings; Value arrays as dense
//   arrays; Date and ByteArray objects as such; any other object as an
//   anonymous dynamic object with its dynamic properties (functions and
//   properties named "" are skipped); a function elsewhere as undefined.
//   Repeated strings and objects (by identity) go as references, so shared
//   and cyclic structures survive a round trip.
//
// Each top-level value has its own string, object and traits tables.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/Value.h"

namespace flash::amf3 {

// How deeply arrays and objects may nest, reading or writing.
inline constexpr int kMaxDepth = 512;

// Reads one value from data[pos, size) and moves pos past it. Malformed input
// throws a flash::Error (EOFError when it ends early) and leaves pos alone.
// The text and objects the reader produces are bounded by a fixed multiple of
// the input size, so a few bytes of references cannot expand into gigabytes.
Value decode(const uint8_t* data, size_t size, size_t& pos);

// Appends the encoding of v. Throws flash::Error when the value nests deeper
// than kMaxDepth or a string is longer than the format allows (2^28 - 1 bytes).
void encode(const Value& v, std::vector<uint8_t>& out);

// Empties every array and object reachable from v, so that a graph with
// cycles (which shared pointers never free) can be released.
void releaseGraph(const Value& v);

}  // namespace flash::amf3

/*
 * Pins down the behaviour of a growable byte buffer with a read/write position: resizing, typed
 * numbers in both byte orders, text, block copies and compression. The tests share no state; they
 * build their own arrays, many through withBytes, act on them, then compare the raw content and
 * often the position, since callers depend on both. Table-driven tests pair a label with lambdas
 * or data and name the running case through SCOPED_TRACE. Failing reads and failing decompression
 * must leave the position where it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/utils/ByteArray.h"

using namespace flash;
using flash::utils::ByteArray;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives an array holding b with its position at 0, ready to be read; an array filled by writes has
// to be rewound first.
ByteArray withBytes(Bytes b) { return ByteArray(std::move(b)); }

// ---- Position and length ----

TEST(ByteArrayTest, PositionAndLengthFollowWritesAndResizes) {
  ByteArray ba;
  ba.writeInt(0x01020304);
  EXPECT_EQ(ba.length(), 4u);
  EXPECT_EQ(ba.position(), 4u);
  EXPECT_EQ(ba.bytesAvailable(), 0u);

  // A position past the end reads nothing; writing there pads with zeros.
  ba.setPosition(6);
  // Length 4 minus position 6 must come out as 0; a plain unsigned subtraction would wrap round to
  // a huge count.
  EXPECT_EQ(ba.bytesAvailable(), 0u);
  EXPECT_THROW(ba.readByte(), EOFError);
  // The byte lands at index 6, so indexes 4 and 5 become padding and the length is 7.
  ba.writeByte(0x7F);
  EXPECT_EQ(ba.bytes(), (Bytes{1, 2, 3, 4, 0, 0, 0x7F}));

  // Overwriting in the middle does not grow the array.
  ba.setPosition(1);
  ba.writeShort(0xAABB);
  EXPECT_EQ(ba.bytes(), (Bytes{1, 0xAA, 0xBB, 4, 0, 0, 0x7F}));
  // The short covered indexes 1 and 2 and left the position at 3, hence 7 - 3 = 4.
  EXPECT_EQ(ba.bytesAvailable(), 4u);

  // Growing pads with zeros and keeps the position; shrinking truncates and
  // clamps it.
  ba.setLength(9);
  EXPECT_EQ(ba.bytes(), (Bytes{1, 0xAA, 0xBB, 4, 0, 0, 0x7F, 0, 0}));
  EXPECT_EQ(ba.position(), 3u);
  ba.setLength(2);
  EXPECT_EQ(ba.bytes(), (Bytes{1, 0xAA}));
  EXPECT_EQ(ba.position(), 2u);

  ba.clear();
  EXPECT_EQ(ba.length(), 0u);
  EXPECT_EQ(ba.position(), 0u);
}

TEST(ByteArrayTest, IndexAccessInCodeAndByName) {
  ByteArray ba = withBytes({10, 20, 30});
  EXPECT_EQ(ba[1], 20);
  ba[1] = 21;
  EXPECT_EQ(ba.at(1), 21);
  // Index 3 equals the length and is the first one at() refuses; reading the same index by name
  // gives undefined instead.
  EXPECT_THROW(ba.at(3), RangeError);

  EXPECT_EQ(ba.getProperty("2").toNumber(), 30);
  EXPECT_TRUE(ba.getProperty("3").isUndefined());
  ba.setProperty("4", Value(0x1FF));  // grows, keeps the low byte
  EXPECT_EQ(ba.bytes(), (Bytes{10, 21, 30, 0, 0xFF}));
  EXPECT_EQ(ba.getProperty("length").toNumber(), 5);
  // A name that is neither an index nor a property of the array is refused on writing rather than
  // added to it.
  EXPECT_THROW(ba.setProperty("nonsense", Value(1)), ReferenceError);
}

// ---- Numbers and byte order ----

struct NumberCase {
  const char* name;
  std::function<void(ByteArray&)> write;
  // The bytes the write leaves in big-endian order. A case must write a single value, because the
  // little-endian bytes are taken to be this list reversed.
  Bytes bigEndian;
  // Reads widen to double, which holds all these results exactly, 0xDEADBEEF included, so one
  // signature serves the whole table.
  std::function<double(ByteArray&)> read;
  double expected;
};

TEST(ByteArrayTest, NumbersInBothByteOrders) {
  const std::vector<NumberCase> cases = {
      {"byte", [](ByteArray& b) { b.writeByte(-2); }, {0xFE},
       [](ByteArray& b) { return b.readByte(); }, -2},
      {"unsigned byte", [](ByteArray& b) { b.writeByte(0x1FE); }, {0xFE},
       [](ByteArray& b) { return b.readUnsignedByte(); }, 254},
      {"short", [](ByteArray& b) { b.writeShort(-2); }, {0xFF, 0xFE},
       [](ByteArray& b) { return b.readShort(); }, -2},
      {"unsigned short", [](ByteArray& b) { b.writeShort(0x1234); }, {0x12, 0x34},
       [](ByteArray& b) { return b.readUnsignedShort(); }, 0x1234},
      {"int", [](ByteArray& b) { b.writeInt(-0x01020304); }, {0xFE, 0xFD, 0xFC, 0xFC},
       [](ByteArray& b) { return b.readInt(); }, -0x01020304},
      {"unsigned int", [](ByteArray& b) { b.writeUnsignedInt(0xDEADBEEF); }, {0xDE, 0xAD, 0xBE, 0xEF},
       [](ByteArray& b) { return b.readUnsignedInt(); }, 0xDEADBEEF},
      {"float", [](ByteArray& b) { b.writeFloat(1.5); }, {0x3F, 0xC0, 0, 0},
       [](ByteArray& b) { return b.readFloat(); }, 1.5},
      {"double", [](ByteArray& b) { b.writeDouble(-2.5); }, {0xC0, 0x04, 0, 0, 0, 0, 0, 0},
       [](ByteArray& b) { return b.readDouble(); }, -2.5},
      {"boolean", [](ByteArray& b) { b.writeBoolean(true); }, {1},
       [](ByteArray& b) { return b.readBoolean() ? 1 : 0; }, 1},
  };
  for (const auto& c : cases) {
    for (bool big : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (big ? " big" : " little"));
      ByteArray ba;
      ba.setEndian(big ? "bigEndian" : "littleEndian");
      c.write(ba);
      Bytes expected = c.bigEndian;
      // {0x12, 0x34} becomes {0x34, 0x12}; one-byte lists stay the same, so byte order must not
      // affect those cases.
      if (!big) expected.assign(c.bigEndian.rbegin(), c.bigEndian.rend());
      EXPECT_EQ(ba.bytes(), expected);
      ba.setPosition(0);
      // Exact comparison works for the floating-point cases because 1.5 and -2.5 have short binary
      // forms and lose nothing on the way.
      EXPECT_EQ(c.read(ba), c.expected);
      EXPECT_EQ(ba.bytesAvailable(), 0u);
    }
  }
  ByteArray ba;
  EXPECT_EQ(ba.endian(), "bigEndian");
  EXPECT_THROW(ba.setEndian("middleEndian"), ArgumentError);
}

TEST(ByteArrayTest, ShortReadsThrowEndOfFileAndKeepThePosition) {
  struct Case {
    const char* name;
    // Where the read starts, picked so that fewer bytes remain than it needs: readInt at 1 finds
    // three of its four.
    uint32_t position;
    std::function<void(ByteArray&)> read;
  };
  // Over the bytes AA 01 00 41.
  const std::vector<Case> cases = {
      {"readShort", 3, [](ByteArray& b) { b.readShort(); }},
      {"readInt", 1, [](ByteArray& b) { b.readInt(); }},
      {"readDouble", 0, [](ByteArray& b) { b.readDouble(); }},
      {"readUTFBytes", 3, [](ByteArray& b) { b.readUTFBytes(2); }},
      {"readUTF prefix", 3, [](ByteArray& b) { b.readUTF(); }},
      {"readUTF text", 1, [](ByteArray& b) { b.readUTF(); }},  // 0x0100 bytes announced, 1 there
      {"readBytes", 3, [](ByteArray& b) {
         ByteArray dest;
         b.readBytes(dest, 0, 2);
       }},
      {"past the end", 9, [](ByteArray& b) { b.readBoolean(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteArray ba = withBytes({0xAA, 0x01, 0x00, 0x41});
    ba.setPosition(c.position);
    try {
      c.read(ba);
      ADD_FAILURE() << "no error";
    } catch (const EOFError& e) {
      EXPECT_EQ(e.errorID(), 2030);
      EXPECT_STREQ(e.what(), "Error #2030: End of file was encountered.");
    }
    // The "readUTF text" case is the strict one: its prefix at indexes 1 and 2 is readable but the
    // text is not, and the position must still be 1, not 3.
    EXPECT_EQ(ba.position(), c.position);
  }
}

// ---- Text ----

TEST(ByteArrayTest, UtfWithLengthPrefixAndRawBytes) {
  const std::string text = "caf\xC3\xA9 \xE2\x9C\x93";  // "café ✓", 9 bytes
  ByteArray ba;
  ba.writeUTF(text);
  ba.writeUTFBytes("xy");
  // The prefix counts bytes, not characters: the text has 6 characters in 9 bytes, so the total is
  // 2 + 9 + 2 = 13. Raw text adds no prefix.
  EXPECT_EQ(ba.length(), 2u + text.size() + 2u);
  EXPECT_EQ(ba[0], 0);
  EXPECT_EQ(ba[1], text.size());
  ba.setPosition(0);
  EXPECT_EQ(ba.readUTF(), text);
  // Nothing marks the end of raw text, so the caller supplies the byte count; reading goes on at
  // index 11, where readUTF stopped.
  EXPECT_EQ(ba.readUTFBytes(2), "xy");

  ByteArray little;
  little.setEndian("littleEndian");
  little.writeUTF("ab");
  // Byte order applies to the 16-bit prefix and leaves the text bytes in sequence.
  EXPECT_EQ(little.bytes(), (Bytes{2, 0, 'a', 'b'}));

  // A 16-bit prefix can announce at most 65535 bytes, so one more is refused, while exactly 65535
  // fits below.
  EXPECT_THROW(ba.writeUTF(std::string(65536, 'a')), RangeError);
  ByteArray longest;
  longest.writeUTF(std::string(65535, 'a'));
  EXPECT_EQ(longest.length(), 65537u);
}

TEST(ByteArrayTest, TextSkipsByteOrderMarks) {
  ByteArray utf8 = withBytes({0xEF, 0xBB, 0xBF, 'h', 'i'});
  EXPECT_EQ(utf8.toString(), "hi");
  // toString left the position at 0, so all five bytes can be read; the mark counts towards the 5
  // although the result omits it.
  EXPECT_EQ(utf8.readUTFBytes(5), "hi");

  ByteArray plain = withBytes({'h', 0, 'i'});
  plain.setPosition(2);
  // The explicit length 3 is needed because a string built from the bare literal would end at the
  // zero byte, which toString keeps.
  EXPECT_EQ(plain.toString(), std::string("h\0i", 3));  // whatever the position

  // UTF-16 with a byte order mark: "é" and U+1F600 as a surrogate pair.
  ByteArray be = withBytes({0xFE, 0xFF, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00});
  // The pair D83D DE00 combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which must become one
  // four-byte UTF-8 sequence, not two three-byte ones.
  EXPECT_EQ(be.toString(), "\xC3\xA9\xF0\x9F\x98\x80");
  ByteArray le = withBytes({0xFF, 0xFE, 0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE});
  EXPECT_EQ(le.toString(), "\xC3\xA9\xF0\x9F\x98\x80");
}

// ---- readBytes / writeBytes ----

TEST(ByteArrayTest, ReadBytesAndWriteBytesWithOffsetsAndZeroLength) {
  ByteArray src = withBytes({1, 2, 3, 4, 5});
  src.setPosition(1);
  ByteArray dest = withBytes({9, 9});
  dest.setPosition(1);
  src.readBytes(dest, 3);  // length 0: all available, placed at offset 3
  // Index 2 lies between the old end of dest and offset 3, so it is filled with zero.
  EXPECT_EQ(dest.bytes(), (Bytes{9, 9, 0, 2, 3, 4, 5}));
  EXPECT_EQ(dest.position(), 1u);
  EXPECT_EQ(src.bytesAvailable(), 0u);

  src.setPosition(0);
  src.readBytes(dest, 0, 2);
  EXPECT_EQ(dest.bytes(), (Bytes{1, 2, 0, 2, 3, 4, 5}));
  EXPECT_EQ(src.position(), 2u);

  ByteArray out;
  // src stands at position 2, yet all five bytes are copied: writeBytes goes by its offset
  // argument and ignores the source position.
  out.writeBytes(src);        // everything
  out.writeBytes(src, 3);     // from offset 3 on
  out.writeBytes(src, 1, 2);  // two bytes from offset 1
  EXPECT_EQ(out.bytes(), (Bytes{1, 2, 3, 4, 5, 4, 5, 2, 3}));
  EXPECT_THROW(out.writeBytes(src, 6), RangeError);
  // Offset 4 is valid but 4 + 2 passes the length 5; the copy is refused whole rather than
  // shortened, so out keeps 5 + 2 + 2 = 9 bytes.
  EXPECT_THROW(out.writeBytes(src, 4, 2), RangeError);
  EXPECT_EQ(out.length(), 9u);

  // An array copying from itself.
  out.setPosition(1);
  // Source 0..2 and target 1..3 overlap. Copying byte by byte from the front would smear the first
  // byte into 1 1 1 1 instead of 1 1 2 3.
  out.writeBytes(out, 0, 3);
  EXPECT_EQ(out.bytes(), (Bytes{1, 1, 2, 3, 5, 4, 5, 2, 3}));
  out.setPosition(6);
  out.readBytes(out, 0);
  EXPECT_EQ(out.bytes(), (Bytes{5, 2, 3, 3, 5, 4, 5, 2, 3}));
}

// ---- Compression ----

TEST(ByteArrayTest, CompressRoundTripsInBothFormats) {
  Bytes original;
  // The values run from 0 to 10 in a repeating pattern that shifts after each 1000 bytes, which
  // compresses well enough for the size check below.
  for (int i = 0; i < 5000; ++i) original.push_back(static_cast<uint8_t>(i % 7 + i / 1000));
  for (const char* algorithm : {"zlib", "deflate"}) {
    SCOPED_TRACE(algorithm);
    ByteArray ba = withBytes(original);
    ba.compress(algorithm);
    EXPECT_LT(ba.length(), original.size() / 4);
    // Compressing leaves the position at the end, so uncompress has to work on the whole array,
    // not on what follows the position.
    EXPECT_EQ(ba.position(), ba.length());
    // Compares two truth values: zlib output must start with 0x78, and raw deflate output must
    // not.
    EXPECT_EQ(ba[0] == 0x78, std::string(algorithm) == "zlib");  // the zlib header

    ba.uncompress(algorithm);
    EXPECT_EQ(ba.bytes(), original);
    EXPECT_EQ(ba.position(), 0u);
  }
  ByteArray empty;
  empty.compress();
  // Even empty input gives a non-empty stream, since the format has its own framing bytes.
  EXPECT_GT(empty.length(), 0u);
  empty.uncompress();
  EXPECT_EQ(empty.length(), 0u);
  EXPECT_THROW(empty.compress("lzma"), ArgumentError);
}

TEST(ByteArrayTest, UncompressOfBadDataThrowsAndLeavesTheArrayAlone) {
  ByteArray good = withBytes(Bytes(1000, 'a'));
  good.compress();
  Bytes stream = good.bytes();
  Bytes corrupt = stream;
  corrupt[corrupt.size() / 2] ^= 0xFF;
  corrupt.back() ^= 0xFF;  // the checksum too

  // The label also selects the algorithm: one containing "raw" is read as deflate, the others as
  // zlib, so rewording a label can change its case. Cutting 5 bytes removes the four-byte checksum
  // and one byte of the data before it.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"not compressed", {'h', 'e', 'l', 'l', 'o'}},
      {"truncated", Bytes(stream.begin(), stream.end() - 5)},
      {"corrupt", corrupt},
      {"zlib data read as raw deflate", stream},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    ByteArray ba = withBytes(data);
    // A successful uncompress ends at position 0, so starting from 2 shows whether a failure moved
    // it.
    ba.setPosition(2);
    try {
      ba.uncompress(std::string(name).find("raw") != std::string::npos ? "deflate" : "zlib");
      ADD_FAILURE() << "no error";
    } catch (const IOError& e) {
      EXPECT_EQ(e.errorID(), 2058);
      EXPECT_STREQ(e.what(), "Error #2058: There was an error decompressing the data.");
    }
    EXPECT_EQ(ba.bytes(), data);
    EXPECT_EQ(ba.position(), 2u);
  }
}

TEST(ByteArrayTest, UncompressStopsAtTheOutputLimit) {
  ByteArray bomb = withBytes(Bytes(1 << 20, 0));
  bomb.compress();
  Bytes compressed = bomb.bytes();
  // The limit is inclusive: one byte below the real size fails and leaves the compressed data
  // intact, so the same array can then be expanded with the exact size.
  EXPECT_THROW(bomb.uncompress("zlib", (1 << 20) - 1), IOError);
  EXPECT_EQ(bomb.bytes(), compressed);
  bomb.uncompress("zlib", 1 << 20);
  EXPECT_EQ(bomb.length(), 1u << 20);
}

}  // namespace

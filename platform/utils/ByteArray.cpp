/*
 * Implements a growable byte buffer with a cursor, exposed to scripts as flash.utils::ByteArray.
 * Sequential reads go through take() and sequential writes through reserveWrite(); both check
 * their bounds before moving position_, and reserveWrite() also grows data_. The number methods
 * are thin conversions over these two, mostly by way of readUint() and writeUint(), which apply
 * the current byte order. Compression swaps in a new buffer only on success, and whole objects are
 * passed through amf3. Access by numeric property name touches data_ directly and leaves the
 * cursor alone.
 */
#include "platform/utils/ByteArray.h"
#include "platform/core/StringUtil.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/utils/AMF3.h"

namespace flash::utils {

namespace {

[[noreturn]] void endOfFile() { throw EOFError("Error #2030: End of file was encountered.", 2030); }

[[noreturn]] void outOfBounds() { throw RangeError("Error #2006: The supplied index is out of bounds.", 2006); }

[[noreturn]] void decompressFailed() {
  throw IOError("Error #2058: There was an error decompressing the data.", 2058);
}

// position_ is kept as a uint32_t, so no write may end past this value or the casts back to it
// would lose bits.
constexpr size_t kMaxLength = std::numeric_limits<uint32_t>::max();

// A canonical array index ("0", "17"; not "01" or "-1").
bool parseIndex(std::string_view s, size_t& out) {
  // Ten digits are enough for any 32-bit index and keep v far from overflowing 64 bits. The
  // leading-zero test lets "0" itself through.
  if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  // The largest index accepted is kMaxLength - 1, so a caller that grows the array to index + 1
  // stays within kMaxLength. out is written only on success.
  if (v >= kMaxLength) return false;
  out = static_cast<size_t>(v);
  return true;
}

// Which zlib window setting the algorithm name stands for: 15 for the zlib
// wrapper, -15 for raw deflate.
int windowBits(const std::string& algorithm) {
  if (algorithm == "zlib") return 15;
  if (algorithm == "deflate") return -15;
  throw ArgumentError("Error #2008: Parameter algorithm must be one of the accepted values.", 2008);
}

// UTF-16 in the given byte order to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(const uint8_t* p, size_t n, bool big) {
  std::string out;
  out.reserve(n);
  auto unit = [&](size_t i) -> uint32_t {
    return big ? (uint32_t{p[i]} << 8 | p[i + 1]) : (uint32_t{p[i + 1]} << 8 | p[i]);
  };
  // Steps over whole two-byte units; an odd byte at the end is dropped.
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = unit(i);
    // A high surrogate needs both bytes of the next unit, i + 2 and i + 3, to be present. For
    // example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
      uint32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        flash::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Only the lone surrogate's own unit is consumed, so the unit after it is still decoded by
    // itself.
    flash::appendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  return out;
}

std::string withoutBom(const uint8_t* p, size_t n) {
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    p += 3;
    n -= 3;
  }
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

// The table is built once, on the first call. Methods with optional arguments are bound through
// rawMethod, where the lambda fills in what the script left out; an omitted offset or length
// becomes 0, and a length of 0 means everything that remains.
ClassInfo& ByteArray::classInfo() {
  static ClassInfo ci =
      ClassBuilder<ByteArray>("flash.utils::ByteArray", &ScriptObject::classInfo())
          .prop("position", &ByteArray::position, &ByteArray::setPosition)
          .prop("length", &ByteArray::length, &ByteArray::setLength)
          .prop("bytesAvailable", &ByteArray::bytesAvailable)
          .prop("endian", &ByteArray::endian, &ByteArray::setEndian)
          .rawMethod("readBytes",
                     [](ByteArray& self, const ValueList& args) {
                       auto dest = args.empty() ? nullptr : args[0].as<ByteArray>();
                       if (!dest) throw nullReferenceError();
                       self.readBytes(*dest, args.size() > 1 ? args[1].toUint() : 0,
                                      args.size() > 2 ? args[2].toUint() : 0);
                       return Value();
                     })
          .rawMethod("writeBytes",
                     [](ByteArray& self, const ValueList& args) {
                       auto src = args.empty() ? nullptr : args[0].as<ByteArray>();
                       if (!src) throw nullReferenceError();
                       self.writeBytes(*src, args.size() > 1 ? args[1].toUint() : 0,
                                       args.size() > 2 ? args[2].toUint() : 0);
                       return Value();
                     })
          .method("readBoolean", &ByteArray::readBoolean)
          .method("readByte", &ByteArray::readByte)
          .method("readUnsignedByte", &ByteArray::readUnsignedByte)
          .method("readShort", &ByteArray::readShort)
          .method("readUnsignedShort", &ByteArray::readUnsignedShort)
          .method("readInt", &ByteArray::readInt)
          .method("readUnsignedInt", &ByteArray::readUnsignedInt)
          .method("readFloat", &ByteArray::readFloat)
          .method("readDouble", &ByteArray::readDouble)
          .method("writeBoolean", &ByteArray::writeBoolean)
          .method("writeByte", &ByteArray::writeByte)
          .method("writeShort", &ByteArray::writeShort)
          .method("writeInt", &ByteArray::writeInt)
          .method("writeUnsignedInt", &ByteArray::writeUnsignedInt)
          .method("writeFloat", &ByteArray::writeFloat)
          .method("writeDouble", &ByteArray::writeDouble)
          .method("readUTF", &ByteArray::readUTF)
          .method("writeUTF", &ByteArray::writeUTF)
          .method("readUTFBytes", &ByteArray::readUTFBytes)
          .method("writeUTFBytes", &ByteArray::writeUTFBytes)
          .method("clear", &ByteArray::clear)
          .rawMethod("compress",
                     [](ByteArray& self, const ValueList& args) {
                       // Both a missing argument and an explicit undefined select "zlib"; anything
                       // else is turned into a string and left to windowBits() to accept or
                       // reject.
                       self.compress(args.empty() || args[0].isUndefined() ? "zlib" : args[0].toString());
                       return Value();
                     })
          .rawMethod("uncompress",
                     [](ByteArray& self, const ValueList& args) {
                       self.uncompress(args.empty() || args[0].isUndefined() ? "zlib" : args[0].toString());
                       return Value();
                     })
          .method("readObject", &ByteArray::readObject)
          .method("writeObject", &ByteArray::writeObject)
          .build();
  return ci;
}

// ---- Size and position ----

void ByteArray::setLength(uint32_t n) {
  // Growing fills with zeros. Shrinking below the cursor pulls it back to the new end, so 10 bytes
  // with position 8 cut to 4 leave position 4.
  data_.resize(n, 0);
  if (position_ > n) position_ = n;
}

std::string ByteArray::endian() const { return bigEndian_ ? "bigEndian" : "littleEndian"; }

void ByteArray::setEndian(const std::string& e) {
  if (e == "bigEndian")
    bigEndian_ = true;
  else if (e == "littleEndian")
    bigEndian_ = false;
  else
    throw ArgumentError("Error #2008: Parameter type must be one of the accepted values.", 2008);
}

uint8_t ByteArray::at(size_t i) const {
  if (i >= data_.size()) outOfBounds();
  return data_[i];
}

// Returns a pointer into data_, valid only until the array is next resized or replaced, so callers
// use or copy the bytes at once. A failed check leaves the cursor where it was.
const uint8_t* ByteArray::take(size_t n) {
  if (n > bytesAvailable()) endOfFile();
  const uint8_t* p = data_.data() + position_;
  position_ += static_cast<uint32_t>(n);
  return p;
}

uint8_t* ByteArray::reserveWrite(size_t n) {
  size_t start = position_;
  // Written as a subtraction because start + n could wrap where size_t is 32 bits; start itself
  // never exceeds kMaxLength.
  if (n > kMaxLength - start) outOfBounds();
  size_t end = start + n;
  // A position past the end leaves a gap that is filled with zeros: writing 1 byte at position 5
  // of an empty array gives length 6. Writing inside the array overwrites and keeps the length.
  if (end > data_.size()) data_.resize(end, 0);
  position_ = static_cast<uint32_t>(end);
  return data_.data() + start;
}

void ByteArray::writeRaw(const uint8_t* p, size_t n) {
  if (n == 0) {
    // Still pads up to a position past the end, as any write does.
    reserveWrite(0);
    return;
  }
  // p may point into our own storage, which the resize could move.
  if (p >= data_.data() && p < data_.data() + data_.size()) {
    // This happens when an array is written into itself through writeBytes(). The copy also covers
    // source and target ranges that overlap, which memcpy does not allow.
    std::vector<uint8_t> copy(p, p + n);
    std::memcpy(reserveWrite(n), copy.data(), n);
  } else {
    std::memcpy(reserveWrite(n), p, n);
  }
}

std::vector<uint8_t> ByteArray::readRaw(size_t n) {
  const uint8_t* p = take(n);
  return std::vector<uint8_t>(p, p + n);
}

void ByteArray::readBytes(ByteArray& dest, uint32_t offset, uint32_t length) {
  size_t n = length == 0 ? bytesAvailable() : length;
  // Both limits are tested before readRaw() moves the cursor, so a rejected call changes neither
  // array.
  if (n > bytesAvailable()) endOfFile();
  if (n > kMaxLength - offset) outOfBounds();
  std::vector<uint8_t> chunk = readRaw(n);  // a copy, in case dest is this array
  // dest grows only as far as needed and its own cursor stays put. Three bytes at offset 5 of an
  // empty dest give length 8, with five leading zeros.
  if (offset + n > dest.data_.size()) dest.data_.resize(offset + n, 0);
  std::copy(chunk.begin(), chunk.end(), dest.data_.begin() + offset);
}

void ByteArray::writeBytes(const ByteArray& src, uint32_t offset, uint32_t length) {
  size_t size = src.data_.size();
  // Must come before size - offset, which would wrap for a larger offset. An offset equal to size
  // is allowed and, with length 0, writes nothing.
  if (offset > size) outOfBounds();
  size_t n = length == 0 ? size - offset : length;
  if (n > size - offset) outOfBounds();
  writeRaw(src.data_.data() + offset, n);
}

// ---- Numbers ----

uint64_t ByteArray::readUint(int size) {
  const uint8_t* p = take(static_cast<size_t>(size));
  uint64_t v = 0;
  for (int i = 0; i < size; ++i) {
    // Picks the most significant byte first in either order. Bytes 01 02 read as 0x0102 = 258 in
    // big endian and as 0x0201 = 513 in little endian.
    uint64_t b = p[bigEndian_ ? i : size - 1 - i];
    v = (v << 8) | b;
  }
  return v;
}

void ByteArray::writeUint(uint64_t v, int size) {
  uint8_t* p = reserveWrite(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) {
    // Takes bytes from the most significant of the low size bytes downwards; higher bits of v are
    // discarded.
    uint8_t b = static_cast<uint8_t>(v >> (8 * (size - 1 - i)));
    p[bigEndian_ ? i : size - 1 - i] = b;
  }
}

bool ByteArray::readBoolean() { return *take(1) != 0; }
// The narrow signed cast extends the sign: byte 0xFF comes back as -1, while readUnsignedByte()
// gives 255. readShort() and readInt() do the same at their widths.
int ByteArray::readByte() { return static_cast<int8_t>(*take(1)); }
unsigned ByteArray::readUnsignedByte() { return *take(1); }
int ByteArray::readShort() { return static_cast<int16_t>(readUint(2)); }
unsigned ByteArray::readUnsignedShort() { return static_cast<unsigned>(readUint(2)); }
int ByteArray::readInt() { return static_cast<int32_t>(readUint(4)); }
unsigned ByteArray::readUnsignedInt() { return static_cast<uint32_t>(readUint(4)); }
double ByteArray::readFloat() { return std::bit_cast<float>(static_cast<uint32_t>(readUint(4))); }
double ByteArray::readDouble() { return std::bit_cast<double>(readUint(8)); }

void ByteArray::writeBoolean(bool b) { writeUint(b ? 1 : 0, 1); }
// Values out of range keep their low 8 bits, so 300 is stored as 44 and -1 as 255.
void ByteArray::writeByte(int v) { writeUint(static_cast<uint8_t>(v), 1); }
void ByteArray::writeShort(int v) { writeUint(static_cast<uint16_t>(v), 2); }
void ByteArray::writeInt(int v) { writeUint(static_cast<uint32_t>(v), 4); }
void ByteArray::writeUnsignedInt(unsigned v) { writeUint(v, 4); }
// Narrowing to single precision loses digits, so 0.1 does not read back as exactly the same
// double.
void ByteArray::writeFloat(double v) { writeUint(std::bit_cast<uint32_t>(static_cast<float>(v)), 4); }
void ByteArray::writeDouble(double v) { writeUint(std::bit_cast<uint64_t>(v), 8); }

// ---- Text ----

std::string ByteArray::readUTF() {
  uint32_t saved = position_;
  size_t n = readUnsignedShort();
  if (n > bytesAvailable()) {
    // The length prefix has already been consumed here; stepping back makes a short read leave the
    // cursor before the prefix, so the call can be repeated once more data is there.
    position_ = saved;
    endOfFile();
  }
  return withoutBom(take(n), n);
}

void ByteArray::writeUTF(const std::string& s) {
  // The prefix is 16 bits and counts UTF-8 bytes, not characters. Checking first keeps an
  // oversized string from leaving a prefix behind.
  if (s.size() > 0xFFFF) outOfBounds();
  writeUint(s.size(), 2);
  writeRaw(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// A leading byte order mark is left out of the result but still counts towards n and is passed by
// the cursor.
std::string ByteArray::readUTFBytes(uint32_t n) { return withoutBom(take(n), n); }

void ByteArray::writeUTFBytes(const std::string& s) {
  writeRaw(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void ByteArray::clear() {
  data_.clear();
  data_.shrink_to_fit();
  position_ = 0;
}

std::string ByteArray::toString() {
  // Converts the whole array whatever the cursor says, and does not move it. The first two bytes
  // choose the decoding: FE FF is big-endian UTF-16, FF FE little-endian, and anything else is
  // taken as UTF-8.
  const uint8_t* p = data_.data();
  size_t n = data_.size();
  if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return utf16ToUtf8(p + 2, n - 2, true);
  if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return utf16ToUtf8(p + 2, n - 2, false);
  return withoutBom(p, n);
}

// ---- Compression ----

void ByteArray::compress(const std::string& algorithm) {
  int bits = windowBits(algorithm);
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw Error("Error: the compressor could not start.");
  // deflateBound() gives an upper limit for the output, which lets the single Z_FINISH call below
  // complete without a loop.
  std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(data_.size())));
  zs.next_in = data_.data();
  zs.avail_in = static_cast<uInt>(data_.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw Error("Error: the compressor failed.");
  out.resize(produced);
  data_ = std::move(out);
  // The cursor ends up after the compressed data, whereas uncompress() puts it at the start.
  position_ = static_cast<uint32_t>(data_.size());
}

void ByteArray::uncompress(const std::string& algorithm, size_t maxLength) {
  int bits = windowBits(algorithm);
  // Follows windowBits(), so an unknown algorithm name throws even for an empty array.
  if (data_.empty()) return;
  z_stream zs{};
  if (inflateInit2(&zs, bits) != Z_OK) decompressFailed();
  zs.next_in = data_.data();
  zs.avail_in = static_cast<uInt>(data_.size());
  std::vector<uint8_t> out;
  uint8_t chunk[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = sizeof chunk - zs.avail_out;
    // No progress is possible once the input has run out before the stream's end; without this
    // test truncated data would loop forever.
    bool stuck = rc == Z_BUF_ERROR || (rc == Z_OK && got == 0 && zs.avail_in == 0);
    // The limit is checked before the chunk is appended, so out never exceeds maxLength and the
    // subtraction cannot wrap. With a limit of 100000, a first full chunk of 65536 leaves 34464,
    // and a second full one fails.
    if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || stuck ||
        got > maxLength - out.size()) {
      inflateEnd(&zs);
      decompressFailed();
    }
    out.insert(out.end(), chunk, chunk + got);
  }
  inflateEnd(&zs);
  data_ = std::move(out);
  position_ = 0;
}

// ---- AMF ----

Value ByteArray::readObject() {
  // decode() advances this local copy, and position_ takes it only after success, so malformed
  // data leaves the cursor unmoved. The endian setting has no effect here.
  size_t pos = position_;
  if (pos > data_.size()) endOfFile();
  Value v = amf3::decode(data_.data(), data_.size(), pos);
  position_ = static_cast<uint32_t>(pos);
  return v;
}

void ByteArray::writeObject(const Value& v) {
  // Encoding into a separate buffer means a value that cannot be encoded leaves this array
  // untouched, and lets the array be written into itself. Each call has its own reference tables,
  // so an object written by two calls is stored in full twice.
  std::vector<uint8_t> buf;
  amf3::encode(v, buf);
  writeRaw(buf.data(), buf.size());
}

// ---- Access by name ----

bool ByteArray::lookupExtra(std::string_view name, Value& out) {
  size_t i = 0;
  // An index at or past the end reports false and leaves out unchanged.
  if (!parseIndex(name, i) || i >= data_.size()) return false;
  out = Value(static_cast<unsigned>(data_[i]));
  return true;
}

void ByteArray::setProperty(std::string_view name, const Value& v) {
  size_t i = 0;
  if (parseIndex(name, i)) {
    // Assigning past the end extends the array with zeros up to the index. Only the low 8 bits are
    // kept, so 258 is stored as 2.
    if (i >= data_.size()) data_.resize(i + 1, 0);
    data_[i] = static_cast<uint8_t>(v.toUint());
    return;
  }
  ScriptObject::setProperty(name, v);
}

bool ByteArray::hasOwnProperty(std::string_view name) {
  size_t i = 0;
  // For an index the length alone decides, without asking the base class. A name such as "01" is
  // not an index and is treated as an ordinary property.
  if (parseIndex(name, i)) return i < data_.size();
  return ScriptObject::hasOwnProperty(name);
}

}  // namespace flash::utils

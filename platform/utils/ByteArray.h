#pragma once
// A growable byte buffer with a read/write cursor: typed numbers in either
// byte order, UTF-8 text, zlib compression and AMF3 object serialisation.
//
// Reads start at `position` and throw EOFError (#2030) when fewer bytes are
// available than requested; a failed read leaves the position where it was.
// Writes overwrite at `position` and grow the array as needed; a position past
// the end is first padded with zeros up to it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ScriptObject.h"

namespace flash::utils {

class ByteArray : public ScriptObject {
  FLASH_CLASS()
 public:
  // The most uncompress() will produce before giving up on the data.
  static constexpr size_t kMaxUncompressedLength = size_t{256} << 20;

  ByteArray() = default;
  explicit ByteArray(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}

  bool isDynamic() const override { return false; }

  // The raw storage. Changing its size directly is allowed; a position past
  // the new end simply reads nothing.
  std::vector<uint8_t>& bytes() { return data_; }
  const std::vector<uint8_t>& bytes() const { return data_; }

  uint32_t position() const { return position_; }
  void setPosition(uint32_t p) { position_ = p; }
  uint32_t length() const { return static_cast<uint32_t>(data_.size()); }
  // Growing pads with zeros; shrinking truncates and pulls the position back
  // to the new end if it was beyond it.
  void setLength(uint32_t n);
  uint32_t bytesAvailable() const {
    return position_ < data_.size() ? static_cast<uint32_t>(data_.size() - position_) : 0;
  }
  // "bigEndian" (the default) or "littleEndian"; anything else is an ArgumentError.
  std::string endian() const;
  void setEndian(const std::string& e);

  // Index access; operator[] must stay within length, at() throws RangeError
  // past the end. (By name, "3" reads undefined past the end and a write
  // there grows the array.)
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  uint8_t at(size_t i) const;

  // Copies `length` bytes (0: all available) from here into dest at `offset`,
  // growing dest if needed; dest's position is left alone.
  void readBytes(ByteArray& dest, uint32_t offset = 0, uint32_t length = 0);
  // Writes `length` bytes of src starting at `offset` (0: everything from
  // offset on). RangeError when the range does not lie within src.
  void writeBytes(const ByteArray& src, uint32_t offset = 0, uint32_t length = 0);
  // Raw helpers for native code.
  void writeRaw(const uint8_t* p, size_t n);
  std::vector<uint8_t> readRaw(size_t n);

  bool readBoolean();
  int readByte();
  unsigned readUnsignedByte();
  int readShort();
  unsigned readUnsignedShort();
  int readInt();
  unsigned readUnsignedInt();
  double readFloat();
  double readDouble();

  void writeBoolean(bool b);
  void writeByte(int v);   // the low 8 bits
  void writeShort(int v);  // the low 16 bits
  void writeInt(int v);
  void writeUnsignedInt(unsigned v);
  void writeFloat(double v);
  void writeDouble(double v);

  // A 16-bit length (in the current byte order) and that many UTF-8 bytes.
  // writeUTF throws RangeError for text longer than 65535 bytes.
  std::string readUTF();
  void writeUTF(const std::string& s);
  // Exactly n bytes as text. A leading UTF-8 byte order mark is dropped
  // (from readUTF too); other bytes, NUL included, are kept as they are.
  std::string readUTFBytes(uint32_t n);
  void writeUTFBytes(const std::string& s);

  // Empties the array and resets the position.
  void clear();
  // The whole array as text, whatever the position. A UTF-8 byte order mark
  // is skipped; with a UTF-16 one (FE FF / FF FE) the rest is read as UTF-16.
  std::string toString() override;

  // Replaces the whole content with its compressed form: "zlib" (RFC 1950)
  // or "deflate" (raw RFC 1951); other names are an ArgumentError. Afterwards
  // the position is at the end.
  void compress(const std::string& algorithm = "zlib");
  // The reverse; afterwards the position is 0. Bad or truncated data, or
  // output beyond maxLength, throws IOError #2058 and leaves the array as it
  // was. Data after the end of the compressed stream is ignored; an empty
  // array stays empty.
  void uncompress(const std::string& algorithm = "zlib", size_t maxLength = kMaxUncompressedLength);

  // One AMF3 value at the position (always big-endian, whatever `endian`
  // says). A failed readObject leaves the position where it was.
  Value readObject();
  void writeObject(const Value& v);

 protected:
  // Index names ("0", "17") read and write bytes.
  bool lookupExtra(std::string_view name, Value& out) override;

 public:
  void setProperty(std::string_view name, const Value& v) override;
  bool hasOwnProperty(std::string_view name) override;

 private:
  const uint8_t* take(size_t n);  // checks and advances over n readable bytes
  uint8_t* reserveWrite(size_t n);  // grows as needed, advances, returns where to write
  uint64_t readUint(int size);
  void writeUint(uint64_t v, int size);

  std::vector<uint8_t> data_;
  uint32_t position_ = 0;
  bool bigEndian_ = true;
};

}  // namespace flash::utils

#include "platform/utils/AMF3.h"

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/core/ScriptObject.h"
#include "platform/utils/ByteArray.h"

namespace flash::amf3 {

namespace {

enum Marker : uint8_t {
  kUndefined = 0x00,
  kNull = 0x01,
  kFalse = 0x02,
  kTrue = 0x03,
  kInteger = 0x04,
  kDouble = 0x05,
  kString = 0x06,
  kXmlDocument = 0x07,
  kDate = 0x08,
  kArray = 0x09,
  kObject = 0x0A,
  kXml = 0x0B,
  kByteArray = 0x0C,
  kVectorInt = 0x0D,
  kVectorUint = 0x0E,
  kVectorDouble = 0x0F,
  kVectorObject = 0x10,
  kDictionary = 0x11,
};

constexpr double kIntMin = -(1 << 28);
constexpr double kIntMax = (1 << 28) - 1;
constexpr uint32_t kU29Max = (1u << 29) - 1;
constexpr size_t kMaxInlineLength = (size_t{1} << 28) - 1;  // what a U29 header can carry

// The reader may produce this much text beyond the input itself; references
// make copies, and this keeps them proportionate.
constexpr size_t kExpansionBase = size_t{1} << 20;
constexpr size_t kExpansionFactor = 16;

[[noreturn]] void truncated() { throw EOFError("Error #2030: End of file was encountered.", 2030); }

[[noreturn]] void malformed(const std::string& what) { throw Error("AMF3: " + what + "."); }

[[noreturn]] void badReference(const char* table, size_t index) {
  throw RangeError(std::string("AMF3: ") + table + " reference " + std::to_string(index) +
                   " is out of range.");
}

// Drops what a container holds, so a cycle through it no longer keeps it alive.
void detach(const Value& v) {
  if (v.isArray()) {
    v.asArray()->items.clear();
  } else if (v.isObject()) {
    // The object is not const; only the accessor is. Resetting the values in
    // place keeps this linear in the number of properties.
    auto& props = const_cast<std::vector<std::pair<std::string, Value>>&>(
        v.asObject()->dynamicProperties());
    for (auto& kv : props) kv.second = Value();
  }
}

const void* identity(const Value& v) {
  if (v.isArray()) return v.asArray().get();
  if (v.isObject()) return v.asObject().get();
  return nullptr;
}

// Every array and object reachable from root, each once. Holding them all
// means clearing one never frees another in the middle of a walk.
std::vector<Value> reachable(const Value& root, std::unordered_set<const void*>& seen) {
  std::vector<Value> found;
  std::vector<Value> pending{root};
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    const void* id = identity(v);
    if (!id || !seen.insert(id).second) continue;
    if (v.isArray()) {
      for (const Value& item : v.asArray()->items) pending.push_back(item);
    } else {
      for (const auto& kv : v.asObject()->dynamicProperties()) pending.push_back(kv.second);
    }
    found.push_back(std::move(v));
  }
  return found;
}

// Tracks nesting depth while reading or writing.
class Nest {
 public:
  explicit Nest(int& depth) : depth_(depth) {
    if (++depth_ > kMaxDepth) malformed("values nest too deeply");
  }
  ~Nest() { --depth_; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;

 private:
  int& depth_;
};

// ---- Reading ----

class Reader {
 public:
  Reader(const uint8_t* data, size_t size, size_t pos)
      : d_(data), n_(size), pos_(pos), budget_(kExpansionBase + kExpansionFactor * (size - pos)) {}

  Value read() {
    try {
      uint32_t height = 0;
      Value v = value(height);
      if (overwritten_) {
        // A repeated key dropped a value, which may hold a cycle of its own
        // that nothing can reach any more.
        std::unordered_set<const void*> seen;
        reachable(v, seen);
        for (const Value& o : objects_)
          if (!seen.count(identity(o))) detach(o);
      }
      return v;
    } catch (...) {
      // Nothing read so far reaches the caller; break any cycles among it.
      for (const Value& v : objects_) detach(v);
      throw;
    }
  }
  size_t pos() const { return pos_; }

 private:
  struct Traits {
    bool dynamic = false;
    std::vector<std::string> sealed;
    size_t sealedBytes = 0;  // the names' total length, charged per object
  };

  size_t remaining() const { return n_ - pos_; }
  void need(size_t k) const {
    if (k > remaining()) truncated();
  }
  uint8_t u8() {
    need(1);
    return d_[pos_++];
  }
  // 1 to 4 bytes; the first three carry 7 bits and a continuation flag, the
  // fourth all 8 bits, so the value always fits in 29 bits.
  uint32_t u29() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
      uint8_t b = u8();
      if (!(b & 0x80)) return (v << 7) | b;
      v = (v << 7) | (b & 0x7F);
    }
    return (v << 8) | u8();
  }
  double f64() {
    need(8);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | d_[pos_++];
    return std::bit_cast<double>(bits);
  }
  void put(ScriptObject& o, std::string_view key, const Value& v) {
    size_t before = o.dynamicProperties().size();
    o.setDynamic(key, v);
    if (o.dynamicProperties().size() == before) overwritten_ = true;
  }
  void charge(size_t bytes) {
    if (bytes > budget_) malformed("the data expands beyond a sane size");
    budget_ -= bytes;
  }

  // A UTF-8-vr: a reference into the string table or an inline string.
  std::string string() {
    uint32_t h = u29();
    if (!(h & 1)) {
      size_t i = h >> 1;
      if (i >= strings_.size()) badReference("string", i);
      charge(strings_[i].size());
      return strings_[i];
    }
    size_t len = h >> 1;
    need(len);
    charge(len);
    std::string s(reinterpret_cast<const char*>(d_ + pos_), len);
    pos_ += len;
    if (!s.empty()) strings_.push_back(s);
    return s;
  }

  // Reads the U29 header shared by the object-table types. A reference sets
  // `out` and its height and returns true; otherwise `payload` is the header
  // without its flag bit.
  bool reference(uint32_t h, Value& out, uint32_t& height) {
    if (h & 1) return false;
    size_t i = h >> 1;
    if (i >= objects_.size()) badReference("object", i);
    out = objects_[i];
    height = heights_[i];
    if (out.isString()) charge(out.asString().size());
    return true;
  }
  size_t remember(const Value& v) {
    objects_.push_back(v);
    heights_.push_back(0);  // still being read: a reference back to it is a cycle
    return objects_.size() - 1;
  }
  // Records the height of a finished container. The height bounds the chain
  // of owners that releasing the root walks, so it is held to kMaxDepth as
  // well, references included.
  void finish(size_t index, uint32_t height) {
    if (height > static_cast<uint32_t>(kMaxDepth)) malformed("values nest too deeply");
    heights_[index] = height;
  }

  Value value(uint32_t& height) {
    height = 0;
    uint8_t marker = u8();
    switch (marker) {
      case kUndefined:
        return Value();
      case kNull:
        return Value::null();
      case kFalse:
        return Value(false);
      case kTrue:
        return Value(true);
      case kInteger: {
        uint32_t u = u29();
        int32_t i = (u & 0x10000000) ? static_cast<int32_t>(u) - (1 << 29) : static_cast<int32_t>(u);
        return Value(i);
      }
      case kDouble:
        return Value(f64());
      case kString:
        return Value(string());
      case kXml:
      case kXmlDocument:
        return xml(height);
      case kDate:
        return date(height);
      case kArray:
        return array(height);
      case kObject:
        return object(height);
      case kByteArray:
        return byteArray(height);
      case kVectorInt:
      case kVectorUint:
      case kVectorDouble:
      case kVectorObject:
        return vector(marker, height);
      case kDictionary:
        malformed("Dictionary values are not supported");
      default:
        malformed("unknown type marker " + std::to_string(marker));
    }
  }

  Value xml(uint32_t& height) {
    Value out;
    uint32_t h = u29();
    if (reference(h, out, height)) return out;
    size_t len = h >> 1;
    need(len);
    charge(len);
    out = Value(std::string(reinterpret_cast<const char*>(d_ + pos_), len));
    pos_ += len;
    remember(out);
    return out;
  }

  Value date(uint32_t& height) {
    Value out;
    if (reference(u29(), out, height)) return out;
    out = Value(std::make_shared<Date>(f64()));
    remember(out);
    return out;
  }

  Value byteArray(uint32_t& height) {
    Value out;
    uint32_t h = u29();
    if (reference(h, out, height)) return out;
    size_t len = h >> 1;
    need(len);
    out = Value(std::make_shared<utils::ByteArray>(std::vector<uint8_t>(d_ + pos_, d_ + pos_ + len)));
    pos_ += len;
    remember(out);
    return out;
  }

  Value array(uint32_t& height) {
    Value out;
    uint32_t h = u29();
    if (reference(h, out, height)) return out;
    Nest nest(depth_);
    size_t dense = h >> 1;
    uint32_t child = 0;
    std::string key = string();
    if (key.empty()) {
      need(dense);  // every value takes at least one byte
      auto arr = std::make_shared<Array>();
      out = Value(arr);
      size_t index = remember(out);
      arr->items.reserve(dense);
      for (size_t i = 0; i < dense; ++i) {
        Value v = value(child);
        height = std::max(height, child + 1);
        arr->items.push_back(std::move(v));
      }
      finish(index, std::max<uint32_t>(height, 1));
      height = std::max<uint32_t>(height, 1);
      return out;
    }
    auto obj = std::make_shared<ScriptObject>();
    out = Value(obj);
    size_t index = remember(out);
    while (!key.empty()) {
      Value v = value(child);
      height = std::max(height, child + 1);
      put(*obj, key, v);
      key = string();
    }
    need(dense);
    for (size_t i = 0; i < dense; ++i) {
      Value v = value(child);
      height = std::max(height, child + 1);
      put(*obj, std::to_string(i), v);
    }
    height = std::max<uint32_t>(height, 1);
    finish(index, height);
    return out;
  }

  Value object(uint32_t& height) {
    Value out;
    uint32_t h = u29();
    if (reference(h, out, height)) return out;
    Nest nest(depth_);
    size_t traitsIndex;
    if (!(h & 2)) {
      traitsIndex = h >> 2;
      if (traitsIndex >= traits_.size()) badReference("traits", traitsIndex);
    } else {
      if (h & 4) malformed("externalizable objects are not supported");
      Traits t;
      t.dynamic = (h & 8) != 0;
      size_t sealed = h >> 4;
      string();  // the class name; the object reads back as a plain one
      need(sealed);  // every name takes at least one byte
      t.sealed.reserve(sealed);
      for (size_t i = 0; i < sealed; ++i) {
        t.sealed.push_back(string());
        t.sealedBytes += t.sealed.back().size();
      }
      traits_.push_back(std::move(t));
      traitsIndex = traits_.size() - 1;
    }
    auto obj = std::make_shared<ScriptObject>();
    out = Value(obj);
    size_t index = remember(out);
    // traits_ may grow while members are read; index it afresh each time.
    charge(traits_[traitsIndex].sealedBytes);
    uint32_t child = 0;
    for (size_t i = 0; i < traits_[traitsIndex].sealed.size(); ++i) {
      Value v = value(child);
      height = std::max(height, child + 1);
      put(*obj, traits_[traitsIndex].sealed[i], v);
    }
    if (traits_[traitsIndex].dynamic) {
      for (std::string key = string(); !key.empty(); key = string()) {
        Value v = value(child);
        height = std::max(height, child + 1);
        put(*obj, key, v);
      }
    }
    height = std::max<uint32_t>(height, 1);
    finish(index, height);
    return out;
  }

  Value vector(uint8_t marker, uint32_t& height) {
    Value out;
    uint32_t h = u29();
    if (reference(h, out, height)) return out;
    Nest nest(depth_);
    size_t count = h >> 1;
    u8();  // fixed-length flag
    if (marker == kVectorObject) string();  // the element type name
    size_t width = marker == kVectorDouble ? 8 : marker == kVectorObject ? 1 : 4;
    need(count * width);
    auto arr = std::make_shared<Array>();
    out = Value(arr);
    size_t index = remember(out);
    arr->items.reserve(count);
    uint32_t child = 0;
    for (size_t i = 0; i < count; ++i) {
      switch (marker) {
        case kVectorInt:
        case kVectorUint: {
          need(4);
          uint32_t u = uint32_t{d_[pos_]} << 24 | uint32_t{d_[pos_ + 1]} << 16 |
                       uint32_t{d_[pos_ + 2]} << 8 | d_[pos_ + 3];
          pos_ += 4;
          arr->items.push_back(marker == kVectorInt ? Value(static_cast<int32_t>(u)) : Value(u));
          break;
        }
        case kVectorDouble:
          arr->items.push_back(Value(f64()));
          break;
        default: {
          Value v = value(child);
          height = std::max(height, child + 1);
          arr->items.push_back(std::move(v));
        }
      }
    }
    height = std::max<uint32_t>(height, 1);
    finish(index, height);
    return out;
  }

  const uint8_t* d_;
  size_t n_;
  size_t pos_;
  size_t budget_;
  int depth_ = 0;
  bool overwritten_ = false;
  std::vector<std::string> strings_;
  std::vector<Value> objects_;
  std::vector<uint32_t> heights_;
  std::vector<Traits> traits_;
};

// ---- Writing ----

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  void value(const Value& v) {
    switch (v.type()) {
      case Value::Type::Undefined:
      case Value::Type::Function:
        u8(kUndefined);
        return;
      case Value::Type::Null:
        u8(kNull);
        return;
      case Value::Type::Boolean:
        u8(v.asBool() ? kTrue : kFalse);
        return;
      case Value::Type::Number:
        number(v.asNumber());
        return;
      case Value::Type::String:
        u8(kString);
        string(v.asString());
        return;
      case Value::Type::Array:
        array(*v.asArray());
        return;
      case Value::Type::Object:
        object(v.asObject());
        return;
    }
  }

 private:
  void u8(uint8_t b) { out_.push_back(b); }
  void u29(uint32_t v) {
    if (v > kU29Max) malformed("a value is too large to encode");
    if (v < 0x80) {
      u8(static_cast<uint8_t>(v));
    } else if (v < 0x4000) {
      u8(static_cast<uint8_t>(v >> 7 | 0x80));
      u8(static_cast<uint8_t>(v & 0x7F));
    } else if (v < 0x200000) {
      u8(static_cast<uint8_t>(v >> 14 | 0x80));
      u8(static_cast<uint8_t>((v >> 7 & 0x7F) | 0x80));
      u8(static_cast<uint8_t>(v & 0x7F));
    } else {
      u8(static_cast<uint8_t>(v >> 22 | 0x80));
      u8(static_cast<uint8_t>((v >> 15 & 0x7F) | 0x80));
      u8(static_cast<uint8_t>((v >> 8 & 0x7F) | 0x80));
      u8(static_cast<uint8_t>(v & 0xFF));
    }
  }
  // The length of an inline string, array or byte array, with the inline flag.
  void inlineLength(size_t n) {
    if (n > kMaxInlineLength) malformed("a value is too long to encode");
    u29(static_cast<uint32_t>(n << 1 | 1));
  }
  void f64(double d) {
    uint64_t bits = std::bit_cast<uint64_t>(d);
    for (int i = 7; i >= 0; --i) u8(static_cast<uint8_t>(bits >> (8 * i)));
  }
  void number(double d) {
    if (d >= kIntMin && d <= kIntMax && d == std::trunc(d) && !(d == 0 && std::signbit(d))) {
      u8(kInteger);
      u29(static_cast<uint32_t>(static_cast<int32_t>(d)) & kU29Max);
    } else {
      u8(kDouble);
      f64(d);
    }
  }
  void string(std::string_view s) {
    if (s.empty()) {
      u29(1);
      return;
    }
    auto it = strings_.find(std::string(s));
    if (it != strings_.end()) {
      u29(it->second << 1);
      return;
    }
    inlineLength(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
    strings_.emplace(std::string(s), static_cast<uint32_t>(strings_.size()));
  }
  // Writes a reference when p was written before; otherwise registers it.
  bool reference(const void* p) {
    auto it = objects_.find(p);
    if (it != objects_.end()) {
      u29(it->second << 1);
      return true;
    }
    objects_.emplace(p, static_cast<uint32_t>(objects_.size()));
    return false;
  }

  void array(const Array& a) {
    u8(kArray);
    if (reference(&a)) return;
    Nest nest(depth_);
    inlineLength(a.items.size());
    string("");  // no associative part
    for (const Value& item : a.items) value(item);
  }

  void object(const std::shared_ptr<ScriptObject>& o) {
    if (auto* date = dynamic_cast<const Date*>(o.get())) {
      u8(kDate);
      if (reference(o.get())) return;
      u29(1);
      f64(date->getTime());
      return;
    }
    if (auto* bytes = dynamic_cast<const utils::ByteArray*>(o.get())) {
      u8(kByteArray);
      if (reference(o.get())) return;
      inlineLength(bytes->bytes().size());
      out_.insert(out_.end(), bytes->bytes().begin(), bytes->bytes().end());
      return;
    }
    u8(kObject);
    if (reference(o.get())) return;
    Nest nest(depth_);
    if (anonymousTraits_ < 0) {
      u29(0x0B);  // inline object, inline traits, dynamic, no sealed members
      string("");  // anonymous class
      anonymousTraits_ = traitsCount_++;
    } else {
      u29(static_cast<uint32_t>(anonymousTraits_) << 2 | 1);
    }
    for (const auto& [key, v] : o->dynamicProperties()) {
      if (key.empty() || v.isFunction()) continue;
      string(key);
      value(v);
    }
    string("");
  }

  std::vector<uint8_t>& out_;
  std::unordered_map<std::string, uint32_t> strings_;
  std::unordered_map<const void*, uint32_t> objects_;
  int anonymousTraits_ = -1;
  int traitsCount_ = 0;
  int depth_ = 0;
};

}  // namespace

Value decode(const uint8_t* data, size_t size, size_t& pos) {
  if (pos > size) truncated();
  Reader reader(data, size, pos);
  Value v = reader.read();
  pos = reader.pos();
  return v;
}

void encode(const Value& v, std::vector<uint8_t>& out) {
  size_t start = out.size();
  try {
    Writer(out).value(v);
  } catch (...) {
    out.resize(start);
    throw;
  }
}

void releaseGraph(const Value& root) {
  std::unordered_set<const void*> seen;
  for (const Value& v : reachable(root, seen)) detach(v);
}

}  // namespace flash::amf3

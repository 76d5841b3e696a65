// Reads a libFuzzer input as a stream of small decisions. Past the end every
// read gives zero, so any input, even an empty one, is a valid program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }

  uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

  uint16_t u16() { return static_cast<uint16_t>(byte() | (byte() << 8)); }

  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }

  // Any bit pattern: NaNs, infinities and denormals included.
  float rawFloat() {
    const uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // A zero-terminated text of up to `limit` bytes, any byte but 0.
  std::size_t text(char* out, std::size_t limit) {
    const std::size_t length = byte() % (limit + 1);
    std::size_t n = 0;
    for (std::size_t i = 0; i < length && !empty(); ++i) {
      const uint8_t c = byte();
      if (c) out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return n;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace zentyl {

// The 4096-byte buffer the channel readers append to and the cutter takes frames from.
// Valid bytes live in [start, start + count); removing from the front only moves the start,
// so resynchronising over garbage costs nothing per byte. The bytes are moved to the front
// only when an append needs the room at the end.
class ReceiveBuffer {
  public:
    static constexpr int Capacity = 4096;

    // Appends as many bytes as there is room for and returns that number.
    int Append(const std::uint8_t* bytes, int count);
    // Room left for appends.
    int Room() const { return Capacity - count_; }
    // Removes up to count bytes from the front.
    void DropFront(int count);
    // Zeroes the storage and empties the buffer.
    void Clear();

    int Count() const { return count_; }
    const std::uint8_t* Data() const { return storage_.data() + start_; }
    std::uint8_t operator[](int i) const { return storage_[static_cast<std::size_t>(start_ + i)]; }

  private:
    std::array<std::uint8_t, Capacity> storage_{};
    int start_ = 0;
    int count_ = 0;
};

}  // namespace zentyl

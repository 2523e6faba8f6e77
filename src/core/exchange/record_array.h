#pragma once
#include <cstddef>
#include <utility>
#include <vector>

namespace zentyl {

// A growable array of records copied by value, used for the Conveyor's queues. It keeps at
// least 256 records of room so small exchanges never reallocate: the room doubles when full
// and halves when a delete leaves it at most half used (never below 256).
template <typename Record>
class TRecordArray {
  public:
    static constexpr int MinCapacity = 256;

    TRecordArray() { records_.reserve(MinCapacity); }

    int Count() const { return static_cast<int>(records_.size() - head_); }
    int Capacity() const { return capacity_; }
    bool Empty() const { return Count() == 0; }

    void Clear() {
        records_.clear();
        head_ = 0;
        if (capacity_ > MinCapacity) {
            records_.shrink_to_fit();
            records_.reserve(MinCapacity);
        }
        capacity_ = MinCapacity;
    }
    // Copies the record at index into destination; false (and nothing copied) when out of range.
    bool Get(int index, Record& destination) const {
        if (!InRange(index)) return false;
        destination = records_[Slot(index)];
        return true;
    }
    // Overwrites the record at index; nothing happens when out of range.
    void Put(int index, const Record& source) {
        if (InRange(index)) records_[Slot(index)] = source;
    }
    void Add(Record source) {
        if (Count() == capacity_) {
            capacity_ *= 2;
            records_.reserve(static_cast<std::size_t>(capacity_));
        }
        records_.push_back(std::move(source));
    }
    // Removes the record at index; later records move down. Nothing happens when out of range.
    void Delete(int index) {
        if (!InRange(index)) return;
        if (index == 0) {
            DropFirst();
        } else {
            records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(Slot(index)));
        }
        if (capacity_ > MinCapacity && 2 * Count() <= capacity_) capacity_ /= 2;
    }
    // Access to a record in range, for reading or an in-place edit; nobody keeps the reference
    // across a change of the array.
    const Record& operator[](int index) const { return records_[Slot(index)]; }
    Record& At(int index) { return records_[Slot(index)]; }

  private:
    bool InRange(int index) const { return index >= 0 && index < Count(); }
    std::size_t Slot(int index) const { return head_ + static_cast<std::size_t>(index); }

    // The Conveyor takes its requests from the front of thousands queued: stepping past the
    // first record instead of moving all the others keeps that cheap. The room left in front
    // is given back once it is as large as what follows.
    void DropFirst() {
        records_[head_] = Record{};
        ++head_;
        if (head_ == records_.size()) {
            records_.clear();
            head_ = 0;
        } else if (head_ >= static_cast<std::size_t>(MinCapacity) && 2 * head_ >= records_.size()) {
            records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    std::vector<Record> records_;
    std::size_t head_ = 0;  // records_[head_] is the record at index 0
    int capacity_ = MinCapacity;
};

}  // namespace zentyl

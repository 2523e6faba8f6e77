#pragma once
#include <cstdint>

namespace zentyl {

// Recognises "NO CARRIER\r\n" in the serial input, also when it arrives split over several
// reads. Feed throws ENoCarrier when the last byte of the text has been seen.
class CarrierWatch {
  public:
    void Feed(const std::uint8_t* bytes, int count);
    // 1-based position of the next expected character.
    int Position() const { return position_; }

  private:
    int position_ = 1;
};

}  // namespace zentyl

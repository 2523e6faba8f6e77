#pragma once
// A firmware upload as both concentrator generations take it: SET_HEXSTREAM (line count) or
// SET_BOOTERASE starts it, then one SET_HEXSTRING per Intel HEX line. Lines that are no valid
// record, or that come without a start, are refused.
#include <cstdint>

namespace zentyl::sim {

class FirmwareUpload {
  public:
    void StartStream(int lines);
    void StartErase();
    // One line's text; false when it is refused.
    bool TakeLine(const std::uint8_t* text, int length);
    // Whether lines are being taken now.
    bool Active() const { return expected_ >= 0 || erased_; }

    int Expected() const { return expected_; }  // -1: no SET_HEXSTREAM (or only SET_BOOTERASE)
    int Lines() const { return lines_; }
    int BadLines() const { return bad_; }
    bool Erased() const { return erased_; }
    bool Complete() const { return complete_; }  // an end-of-file record arrived

  private:
    int expected_ = -1;
    int lines_ = 0;
    int bad_ = 0;
    bool erased_ = false;
    bool complete_ = false;
};

// Whether a text line is a valid Intel HEX record; sets end_of_file for a type-01 record.
bool IsIntelHexLine(const std::uint8_t* text, int length, bool& end_of_file);

}  // namespace zentyl::sim

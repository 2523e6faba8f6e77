#pragma once
// A line-signal capture as a PLC-II concentrator returns it: 1024 samples of a 12-bit converter,
// sent in 16 pages of 64. Nothing here needs the spectrum code, so the protocol side can use it
// without linking the FFT library.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zentyl {

inline constexpr int kCaptureSamples = 1024;
inline constexpr int kSamplesPerSignalPage = 64;
inline constexpr int kSignalPages = kCaptureSamples / kSamplesPerSignalPage;
// What a buffer holds before any sample has arrived: the middle of the converter's range.
inline constexpr int kEmptySample = 2047;
inline constexpr int kFullScale = 4095;
inline constexpr double kSamplePeriodUs = 3.125;
inline constexpr double kMillivoltsPerCount = 2500.0 / 4095.0;

using CaptureSamples = std::array<int, kCaptureSamples>;

// One stored page of a capture.
struct SignalPage {
    int index = 0;       // which 64 samples it held (the low four bits of its page byte)
    bool first = false;  // the page byte was 0: the other pages are still to be asked for
    bool last = false;   // the page byte was 15: the capture is complete
};

// Stores the samples of a signal page answer into the capture. `payload` is the answer's
// payload from its code byte on: code, page byte, 64 samples of two bytes, low byte first.
// Any other length means the concentrator had no capture ready: nothing is stored and nullopt
// comes back.
std::optional<SignalPage> StoreSignalPage(std::span<const std::uint8_t> payload,
                                          CaptureSamples& samples);

// "Концентратор %4X - сигнал в линии": the address padded with blanks, not zeros.
std::string SignalCaption(int address);

}  // namespace zentyl

#pragma once
// A recorded traffic trace played back as the device: each request the program sends again is
// answered at once with what was received after it (an answer that came late in the field
// follows the request it followed then, so the program meets the same trouble again). The trace
// format is the program's own (core/exchange/traffic_trace.h); all its channels count as one line.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zentyl::sim {

struct RecordedExchange {
    std::vector<int> request;  // byte values; -1 for a masked byte, which matches any byte
    // -1 for a masked byte: it is played as the request's masked bytes in turn (a device
    // echoes the password it was sent), 00 when they run out.
    std::vector<int> answer;
};

// Throws ConfigError naming the line of a malformed record.
std::vector<RecordedExchange> ParseTrace(std::string_view text);

class TraceReplay {
  public:
    explicit TraceReplay(std::vector<RecordedExchange> exchanges);

    struct Reply {
        std::vector<std::uint8_t> bytes;
    };
    // Feeds received bytes; returns the replies now due, in order. A request is matched with
    // the next recorded one that fits, else with any recorded one (a repeated request); bytes
    // that start no recorded request are dropped.
    std::vector<Reply> Feed(const std::uint8_t* bytes, int count);
    int Unmatched() const { return dropped_; }

  private:
    bool Matches(const RecordedExchange& e) const;

    std::vector<RecordedExchange> exchanges_;
    std::size_t next_ = 0;
    std::vector<std::uint8_t> buffer_;
    int dropped_ = 0;
};

}  // namespace zentyl::sim

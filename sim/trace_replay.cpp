/*
 * Turns a tab-separated trace into request and answer pairs, then answers incoming bytes from
 * them. Parsing fixes the order of the exchanges, and the replay keeps a position in that order,
 * so equal requests get their recorded answers in turn. Incoming bytes gather in a buffer that
 * outlives a call, which lets a request arrive in pieces. Masked bytes are carried as -1 from the
 * parser through matching to the reply.
 */
#include "sim/trace_replay.h"

#include <algorithm>
#include <string>

#include "sim/sim_config.h"

namespace zentyl::sim {
namespace {

// Empty fields are kept, so n tabs give n + 1 fields: "a\t\tb" yields "a", "" and "b". The views
// point into the caller's text and copy nothing.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::vector<RecordedExchange> ParseTrace(std::string_view text) {
    std::vector<RecordedExchange> out;
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in an error is the
        // line's place in the file.
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        const auto bad = [&](const char* what) {
            return ConfigError("trace line " + std::to_string(number) + ": " + what);
        };
        const std::vector<std::string_view> f = SplitTabs(line);
        if (f.size() != 5 || (f[3] != ">" && f[3] != "<")) throw bad("five fields expected");
        if (f[1].empty() || f[1].find_first_not_of("0123456789") != std::string_view::npos)
            throw bad("milliseconds expected in the second field");
        std::vector<int> bytes;
        // Steps by three: two characters for the byte and one separator. "4F" becomes 4 * 16 + 15
        // = 79.
        for (std::size_t i = 0; i < f[4].size(); i += 3) {
            const std::string_view pair = f[4].substr(i, 2);
            if (pair == "**") {
                bytes.push_back(-1);
            } else if (pair.size() == 2 && HexDigit(pair[0]) >= 0 && HexDigit(pair[1]) >= 0) {
                bytes.push_back(HexDigit(pair[0]) * 16 + HexDigit(pair[1]));
            } else {
                throw bad("hexadecimal bytes expected");
            }
        }
        if (f[3] == ">") {
            // Each ">" record opens a new exchange; the "<" records after it are joined into one
            // answer, and those before the first request are ignored.
            out.push_back({bytes, {}});
        } else if (!out.empty()) {
            RecordedExchange& e = out.back();
            e.answer.insert(e.answer.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

TraceReplay::TraceReplay(std::vector<RecordedExchange> exchanges)
    : exchanges_(std::move(exchanges)) {}

bool TraceReplay::Matches(const RecordedExchange& e) const {
    // An empty request would fit everything and consume nothing, so it never matches; the size
    // check keeps the index below inside the buffer.
    if (e.request.empty() || buffer_.size() < e.request.size()) return false;
    for (std::size_t i = 0; i < e.request.size(); ++i) {
        if (e.request[i] >= 0 && e.request[i] != buffer_[i]) return false;
    }
    return true;
}

std::vector<TraceReplay::Reply> TraceReplay::Feed(const std::uint8_t* bytes, int count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    std::vector<Reply> replies;
    // Each turn removes at least one byte or leaves the loop, so it ends.
    while (!buffer_.empty()) {
        std::optional<std::size_t> hit;
        for (std::size_t k = 0; k < exchanges_.size() && !hit; ++k) {
            // Searches from the current position and wraps round: with three exchanges and next_
            // at 2 the order is 2, 0, 1.
            const std::size_t i = (next_ + k) % exchanges_.size();
            if (Matches(exchanges_[i])) hit = i;
        }
        if (hit) {
            const RecordedExchange& e = exchanges_[*hit];
            // Collected before the erase below, while the buffer still holds the request's real
            // bytes.
            std::vector<std::uint8_t> hidden;
            for (std::size_t i = 0; i < e.request.size(); ++i) {
                if (e.request[i] < 0) hidden.push_back(buffer_[i]);
            }
            Reply reply;
            std::size_t next_hidden = 0;
            for (int b : e.answer) {
                if (b >= 0) {
                    reply.bytes.push_back(static_cast<std::uint8_t>(b));
                } else {
                    reply.bytes.push_back(next_hidden < hidden.size() ? hidden[next_hidden++] : 0);
                }
            }
            buffer_.erase(buffer_.begin(),
                          buffer_.begin() + static_cast<std::ptrdiff_t>(e.request.size()));
            // A request recorded without an answer is consumed silently but still advances the
            // position.
            if (!reply.bytes.empty()) replies.push_back(std::move(reply));
            next_ = *hit + 1;
            continue;
        }
        // Wait for more bytes while a recorded request may still begin here.
        bool may_begin = false;
        // Only requests longer than the buffer count here: 01 02 waits if 01 02 03 is recorded.
        for (const RecordedExchange& e : exchanges_) {
            if (buffer_.size() >= e.request.size()) continue;
            bool prefix = true;
            for (std::size_t i = 0; i < buffer_.size() && prefix; ++i)
                prefix = e.request[i] < 0 || e.request[i] == buffer_[i];
            may_begin = may_begin || prefix;
        }
        if (may_begin) break;
        // Drops a single byte, so a request that begins at the next one is still found.
        buffer_.erase(buffer_.begin());
        ++dropped_;
    }
    return replies;
}

}  // namespace zentyl::sim

#include "core/exchange/traffic_trace.h"

#include <cerrno>

#include "core/exchange/frame.h"
#include "core/model/file_io.h"
#include "core/platform/date_time.h"

namespace zentyl {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// v in `width` decimal digits, zeros in front.
std::string Digits(int v, int width = 2) {
    std::string s(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0 && v > 0; --i, v /= 10)
        s[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
    return s;
}

std::string StampText(DateTime t) {
    const CalendarTime c = t.ToCalendar();
    return Digits(c.day) + "." + Digits(c.month) + "." + Digits(c.year, 4) + " " + Digits(c.hour) +
           ":" + Digits(c.minute) + ":" + Digits(c.second) + "." + Digits(c.millisecond, 3);
}

}  // namespace

TrafficTrace::TrafficTrace(Clock& clock, std::function<bool(std::uint8_t)> carries_password)
    : clock_(clock), carries_password_(std::move(carries_password)) {}

TrafficTrace::~TrafficTrace() {
    Close();
}

bool TrafficTrace::Open(const std::filesystem::path& path, const std::string& comment,
                        std::string& error) {
    Close();
    file_ = OpenFile(path, "ab");
    if (!file_) {
        error = SystemErrorText(errno);
        return false;
    }
    start_ms_ = clock_.MonotonicMs();
    streams_.clear();
    const std::string line = "# " + comment + "\r\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
    return true;
}

void TrafficTrace::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void TrafficTrace::Record(const std::string& channel, bool sent, const std::uint8_t* bytes,
                          int count) {
    if (!file_ || count <= 0) return;
    Stream& s = streams_[channel + (sent ? ">" : "<")];
    std::string line = StampText(clock_.Now()) + "\t" +
                       std::to_string(clock_.MonotonicMs() - start_ms_) + "\t" + channel + "\t" +
                       (sent ? ">" : "<") + "\t";
    line.reserve(line.size() + 3 * static_cast<std::size_t>(count) + 2);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (i > 0) line += ' ';
        if (s.masked_left > 0) {
            --s.masked_left;
            line += "**";
        } else {
            line += kHex[b >> 4];
            line += kHex[b & 15];
            // b is a command byte when the 8 bytes before it are a frame header; a payload
            // longer than the command byte is hidden together with its checksum.
            if (s.seen >= 8 && carries_password_ && carries_password_(b) && s.last[7] > 1 &&
                CheckHeaderCrc(s.last.data())) {
                s.masked_left = s.last[7];  // L - 1 payload bytes and the checksum
            }
        }
        for (std::size_t k = 0; k + 1 < s.last.size(); ++k)
            s.last[k] = s.last[k + 1];
        s.last.back() = b;
        ++s.seen;
    }
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed line by line: the trace is most wanted after a run that ended badly.
    std::fflush(file_);
}

std::filesystem::path TraceFilePath(const std::filesystem::path& task_path) {
    std::filesystem::path p = task_path;
    p.replace_extension(".trace");
    return p;
}

}  // namespace zentyl

#pragma once
// The protocol lines of a run log without their time and channel prefix, for tests to search.
#include <string>
#include <vector>

#include "core/log/run_log.h"

namespace zentyl::testing {

class ProtocolLines {
  public:
    // From now on every line the log writes is kept here.
    void CollectFrom(RunLog& run_log) {
        run_log.OnLine = [this](const std::string& line) {
            const std::size_t cut = line.find("): ");
            lines.push_back(cut == std::string::npos ? line : line.substr(cut + 3));
        };
    }
    bool Logged(const std::string& text) const { return Count(text) > 0; }
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& line : lines)
            n += line.find(text) != std::string::npos;
        return n;
    }
    // Every line, one a line, for a failure message.
    std::string Dump() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;
};

}  // namespace zentyl::testing

#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zentyl {

// A plain line view the core fills (the inventory, the task file text). Windows and the
// command-line program display what it holds and follow it through the callbacks.
class TextView {
  public:
    void Clear() {
        lines_.clear();
        if (OnCleared) OnCleared();
    }
    void AddLine(std::string_view line) {
        lines_.emplace_back(line);
        if (OnLine) OnLine(lines_.back());
    }
    void SetLines(std::vector<std::string> lines) {
        lines_ = std::move(lines);
        if (OnCleared) OnCleared();
    }
    const std::vector<std::string>& Lines() const { return lines_; }

    std::function<void(const std::string&)> OnLine;
    std::function<void()> OnCleared;  // emptied or replaced as a whole

  private:
    std::vector<std::string> lines_;
};

}  // namespace zentyl

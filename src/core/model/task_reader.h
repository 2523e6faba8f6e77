#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/node.h"
#include "core/model/task.h"
#include "core/platform/heap.h"

namespace zentyl {

// An input/output failure half-way through reading a task (the file or an included file).
class TaskReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Task files larger than this are refused with a clear message instead of exhausting memory.
inline constexpr std::uintmax_t kMaxTaskFileBytes = std::uintmax_t{1} << 30;
// The first line an INSERT_STRING file may give: an object line, never a file's worth of text.
inline constexpr std::size_t kMaxIncludedLineBytes = std::size_t{4} << 20;

// The raw Windows-1251 lines of a task file. A line ends at LF or CR LF; a CR not followed by LF
// is dropped.
class TaskFileLines {
  public:
    explicit TaskFileLines(std::string bytes);
    std::size_t Count() const { return lines_.size(); }
    std::string_view Line(std::size_t i) const {
        const Span s = lines_[i];
        if (s.from == kCleaned) return cleaned_[s.to];
        return std::string_view(*bytes_).substr(s.from, s.to - s.from);
    }
    // The file's bytes, which the objects read from them share (PropLines); a line cleaned of
    // lone CRs lies outside them.
    const std::shared_ptr<const std::string>& Bytes() const { return bytes_; }
    // Whether any line may name a file to include (INSERT_STRING); when not, no line needs the
    // look for it.
    bool MayInclude() const { return may_include_; }
    bool InBytes(std::string_view line) const {
        return line.data() >= bytes_->data() &&
               line.data() + line.size() <= bytes_->data() + bytes_->size();
    }

  private:
    // Where a line lies in the bytes (a file is at most 1 GiB), or kCleaned and its index in
    // cleaned_: half the size of a view, for hundreds of thousands of lines.
    struct Span {
        std::uint32_t from;
        std::uint32_t to;
    };
    static constexpr std::uint32_t kCleaned = 0xFFFFFFFF;

    // The line index and the objects read from these lines (about three times the file) are
    // allocated while the lines are alive.
    HeapPreparation heap_;
    std::shared_ptr<const std::string> bytes_;
    std::vector<Span> lines_;
    std::vector<std::string> cleaned_;  // lines that had a lone CR removed
    bool may_include_ = true;
};

// Something the reader noticed that the inventory reports (1-based line number).
struct ReadNote {
    int Line = 0;
    std::string Text;  // UTF-8
};

struct ReadContext {
    std::filesystem::path TaskDir;  // folder for INSERT_STRING names without a folder
    std::vector<ReadNote> Notes;
};

// Where a section stood: its header line and the line that ended it (Count() when the file
// ended first). Header is npos when the section is absent.
struct SectionSpan {
    std::size_t Header = std::string::npos;
    std::size_t End = std::string::npos;
    bool LeftEmptyNodes = false;  // an object line stayed without properties (prune needed)
    // Lines inside the section that made no object: an INSERT_STRING line whose file was not
    // included where it would have ended the section. They are kept as unread lines.
    std::vector<std::size_t> Skipped;
    bool Found() const { return Header != std::string::npos; }
};

// Reads one section ("OBJECTS", "INTERFACE" or "LOG") into an empty section root.
SectionSpan ReadTree(TNode& root, const TaskFileLines& file, std::string_view section,
                     ReadContext& context);

// All sections of a task file, read into fresh roots; the caller swaps them into its Task only
// when reading succeeded.
struct TaskTrees {
    std::unique_ptr<TNode> ObjectsRoot = TNode::CreateRoot();
    std::unique_ptr<TNode> InterfaceRoot = TNode::CreateRoot();
    std::unique_ptr<TNode> LogRoot = TNode::CreateRoot();
    TNode* OptionsNode = nullptr;
    std::vector<UnreadBlock> UnreadBlocks;
    std::vector<ReadNote> Notes;
};

// progress(k) is called with k = 1, 2, 3 after OBJECTS, INTERFACE and LOG.
TaskTrees ReadTaskSections(const TaskFileLines& file, const std::filesystem::path& task_dir,
                           const std::function<void(int)>& progress = {});

// Reads the task file's bytes; throws TaskReadError with a one-line reason.
std::string ReadTaskFileBytes(const std::filesystem::path& path);

// Moves every unread block into place with its section and applies them to the task.
void InstallTrees(Task& task, TaskTrees trees);

}  // namespace zentyl

#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/prop_lines.h"
#include "core/model/task.h"
#include "core/model/task_reader.h"

// Line-level rules of the task file shared by the reader and its unread-line bookkeeping.
namespace zentyl {

struct LineShape {
    bool comment = false;  // "//" at the very start of a line longer than two characters
    int indent = 0;        // leading tabs; a line shorter than two characters counts as 0
};

inline LineShape ShapeOf(std::string_view raw) {
    LineShape s;
    s.comment = raw.size() > 2 && raw[0] == '/' && raw[1] == '/';
    if (raw.size() >= 2) {
        std::size_t n = 0;
        while (n < raw.size() && raw[n] == '\t')
            ++n;
        s.indent = n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
    }
    return s;
}

// Whether the line holds "INSERT_STRING" anywhere (raw bytes or UTF-8: the word is ASCII).
bool MentionsInsert(std::string_view line);

// Whether the line names a file to include: it holds "INSERT_STRING" and an "=" (the name is
// what follows its first "="). Only such a line is ever replaced, or skipped when its file is
// missing.
bool NamesIncludeFile(std::string_view line);

// The raw line with every ";" made a line break and the ends trimmed (which also drops leading
// and trailing separators), converted to UTF-8.
std::string PreparedText(std::string_view raw);

// The property lines of an object line as SetPropsText(PreparedText(raw)) gives them, made
// straight from the bytes. When `bytes` holds raw and the line needs no conversion (ASCII), the
// lines share those bytes instead of copying them.
PropLines PropsFromBytes(std::string_view raw,
                         const std::shared_ptr<const std::string>* bytes = nullptr);

// A line that carries something a save must not lose: neither a comment nor empty once
// prepared.
bool IsContentLine(std::string_view raw);

// Blocks of lines no section read, with their section, and one inventory note for each.
std::vector<UnreadBlock> FindUnreadBlocks(const TaskFileLines& file, const SectionSpan& objects,
                                          const SectionSpan& interface, const SectionSpan& log,
                                          std::vector<ReadNote>& notes);

}  // namespace zentyl

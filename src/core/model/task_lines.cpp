#include "core/model/task_lines.h"

#include <algorithm>

#include "core/model/codepage.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

bool Trimmable(unsigned char c) {
    return c <= 32 || c == ';';
}

std::string_view PreparedBytes(std::string_view raw) {
    std::size_t b = 0, e = raw.size();
    while (b < e && Trimmable(static_cast<unsigned char>(raw[b])))
        ++b;
    while (e > b && Trimmable(static_cast<unsigned char>(raw[e - 1])))
        --e;
    return raw.substr(b, e - b);
}

std::string LineRange(std::size_t first, std::size_t last) {
    return first == last ? "строка " + IntToStr(static_cast<long long>(first + 1))
                         : "строки " + IntToStr(static_cast<long long>(first + 1)) + "-" +
                               IntToStr(static_cast<long long>(last + 1));
}

}  // namespace

std::string PreparedText(std::string_view raw) {
    std::string text = Cp1251ToUtf8(PreparedBytes(raw));
    std::replace(text.begin(), text.end(), ';', '\n');
    return text;
}

bool IsContentLine(std::string_view raw) {
    return !ShapeOf(raw).comment && !PreparedBytes(raw).empty();
}

std::vector<UnreadBlock> FindUnreadBlocks(const TaskFileLines& file, const SectionSpan& objects,
                                          const SectionSpan& interface, const SectionSpan& log,
                                          std::vector<ReadNote>& notes) {
    const std::size_t n = file.Count();
    // Lines a section consumed: its header and its object lines; the line that ended a section
    // was read but went nowhere, so it counts as unread.
    std::vector<bool> consumed(n, false);
    auto mark = [&](const SectionSpan& s) {
        if (!s.Found()) return;
        for (std::size_t i = s.Header; i < s.End && i < n; ++i)
            consumed[i] = true;
    };
    mark(objects);
    mark(interface);
    mark(log);

    std::vector<UnreadBlock> blocks;
    std::size_t i = 0;
    while (i < n) {
        if (consumed[i]) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        std::size_t last_content = std::string::npos;
        for (; i < n && !consumed[i]; ++i) {
            if (IsContentLine(file.Line(i))) last_content = i;
        }
        if (last_content == std::string::npos) continue;
        // The block keeps its leading non-content lines (the blank line that ended the section)
        // so that it ends the section again when read back.
        // A block belongs to the section whose end starts it, so that written back after that
        // section's tree it ends the section again at the same place.
        UnreadBlock block;
        if (objects.Found() && objects.End == first) {
            block.Section = "OBJECTS";
        } else if (interface.Found() && interface.End == first) {
            block.Section = "INTERFACE";
        }
        std::size_t first_content = first;
        while (!IsContentLine(file.Line(first_content)))
            ++first_content;
        // Lines outside every section start at their first content line: the comments above
        // them are the kind the writer puts there anyway.
        const std::size_t from = block.Section.empty() ? first_content : first;
        block.FirstLine = static_cast<int>(from + 1);
        for (std::size_t k = from; k <= last_content; ++k) {
            block.Lines.push_back(Cp1251ToUtf8(file.Line(k)));
        }
        const std::string where = LineRange(first_content, last_content);
        std::string text = "Внимание! Файл задания, " + where;
        text += block.Section.empty()
                    ? ": текст вне секций не прочитан"
                    : ": секция " + block.Section + " закончилась в строке " +
                          IntToStr(static_cast<long long>(first + 1)) + ", объекты не прочитаны";
        text += "; при сохранении эти строки будут записаны без изменений.";
        notes.push_back({static_cast<int>(first_content + 1), std::move(text)});
        blocks.push_back(std::move(block));
    }
    return blocks;
}

}  // namespace zentyl

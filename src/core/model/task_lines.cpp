#include "core/model/task_lines.h"

#include <algorithm>
#include <cstdint>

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

// The section a repeated header line names ("OBJECTS" or "INTERFACE"), or empty. (A line that
// could head LOG never stays unread: the first one starts the protocol, which runs to the end.)
std::string HeaderName(std::string_view raw) {
    const LineShape shape = ShapeOf(raw);
    if (shape.comment || shape.indent != 0) return {};
    const std::string_view t = PreparedBytes(raw);
    for (const char* name : {"OBJECTS", "INTERFACE"}) {
        if (StartsWith(t, name)) return name;
    }
    return {};
}

// Lines [first, end) of a run of unread lines, as a block of `owner` (empty: before every
// section) when they hold anything a save must keep.
void AddUnreadPart(const TaskFileLines& file, std::size_t first, std::size_t end,
                   const std::string& owner, bool repeated, std::vector<UnreadBlock>& blocks,
                   std::vector<ReadNote>& notes) {
    std::size_t first_content = std::string::npos, last_content = 0;
    for (std::size_t k = first; k < end; ++k) {
        if (!IsContentLine(file.Line(k))) continue;
        if (first_content == std::string::npos) first_content = k;
        last_content = k;
    }
    if (first_content == std::string::npos) return;
    UnreadBlock block;
    block.Section = owner;
    // A block keeps its leading lines (the blank line that ended the section) so that it ends
    // the section again when read back; lines outside every section start at their first
    // content line, since the comments above them are the kind the writer puts there anyway.
    const std::size_t from = owner.empty() ? first_content : first;
    block.FirstLine = static_cast<int>(from + 1);
    block.NamesInclude = NamesIncludeFile(file.Line(from));
    for (std::size_t k = from; k <= last_content; ++k) {
        block.Lines.push_back(Cp1251ToUtf8(file.Line(k)));
    }
    std::string text = "Внимание! Файл задания, " + LineRange(first_content, last_content);
    if (owner.empty()) {
        text += ": текст вне секций не прочитан";
    } else if (repeated) {
        text += ": повторная секция " + owner + " не прочитана";
    } else {
        text += ": секция " + owner + " закончилась в строке " +
                IntToStr(static_cast<long long>(first + 1)) + ", объекты не прочитаны";
    }
    text += "; при сохранении эти строки будут записаны без изменений.";
    notes.push_back({static_cast<int>(first_content + 1), std::move(text)});
    blocks.push_back(std::move(block));
}

}  // namespace

bool MentionsInsert(std::string_view line) {
    // Looked for from its "_", which is rare in stored data.
    constexpr std::string_view kInsert = "INSERT_STRING";
    constexpr std::size_t kUnderscore = 6;
    for (std::size_t p = line.find('_', kUnderscore); p != std::string_view::npos;
         p = line.find('_', p + 1)) {
        if (line.substr(p - kUnderscore, kInsert.size()) == kInsert) return true;
    }
    return false;
}

bool NamesIncludeFile(std::string_view line) {
    return line.find('=') != std::string_view::npos && MentionsInsert(line);
}

std::string PreparedText(std::string_view raw) {
    std::string text = Cp1251ToUtf8(PreparedBytes(raw));
    std::replace(text.begin(), text.end(), ';', '\n');
    return text;
}

namespace {

// Calls take(piece) for each ";"-separated piece of the text, trimmed.
template <class Take>
void ForEachPiece(std::string_view text, Take take) {
    std::size_t start = 0;
    while (true) {
        const std::size_t semi = text.find(';', start);
        take(TrimView(text.substr(start, semi == std::string_view::npos ? semi : semi - start)));
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
}

}  // namespace

PropLines PropsFromBytes(std::string_view raw, const std::shared_ptr<const std::string>* bytes) {
    PropLines props;
    const std::string_view text = PreparedBytes(raw);
    if (text.empty()) return props;
    if (bytes != nullptr && AsciiPrefix(text) == text.size()) {
        thread_local std::vector<std::uint32_t> spans;
        spans.clear();
        const char* base = (*bytes)->data();
        ForEachPiece(text, [&](std::string_view piece) {
            spans.push_back(static_cast<std::uint32_t>(piece.data() - base));
            spans.push_back(static_cast<std::uint32_t>(piece.data() + piece.size() - base));
        });
        props.AssignShared(*bytes, spans);
        return props;
    }
    // The converted lines are gathered in scratch space and copied once into the object's block.
    thread_local std::string joined;
    thread_local std::vector<std::uint32_t> ends;
    joined.clear();
    ends.clear();
    ForEachPiece(text, [&](std::string_view piece) {
        AppendCp1251AsUtf8(joined, piece);
        ends.push_back(static_cast<std::uint32_t>(joined.size()));
    });
    props.AssignJoined(joined, ends);
    return props;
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
    // A line the reader skipped inside its section is a block of its own after that section;
    // the reader has noted it already.
    for (const auto& [span, name] : {std::pair{&objects, "OBJECTS"}, {&interface, "INTERFACE"}}) {
        for (const std::size_t k : span->Skipped) {
            if (k >= n) continue;
            blocks.push_back(
                {name, static_cast<int>(k + 1), {Cp1251ToUtf8(file.Line(k))}, true, true});
        }
    }
    std::size_t i = 0;
    while (i < n) {
        if (consumed[i]) {
            ++i;
            continue;
        }
        // A run of unread lines, cut before every line that looks like a section header (a
        // repeated header): such a part goes after the section it names, where it is read as
        // unread again, whatever the order of the sections in the file was.
        std::size_t part = i;
        std::string owner;
        bool repeated = false;
        if (objects.Found() && objects.End == i) {
            owner = "OBJECTS";
        } else if (interface.Found() && interface.End == i) {
            owner = "INTERFACE";
        }
        // The line that ended a section may itself look like a header: it then belongs after
        // the section it names, or it would be taken for that header when the file is read back.
        if (std::string header = HeaderName(file.Line(i)); !header.empty()) {
            owner = std::move(header);
            repeated = true;
        }
        for (++i;; ++i) {
            const bool end = i >= n || consumed[i];
            std::string header;
            if (!end) header = HeaderName(file.Line(i));
            if (!end && header.empty()) continue;
            AddUnreadPart(file, part, i, owner, repeated, blocks, notes);
            if (end) break;
            part = i;
            owner = header;
            repeated = true;
        }
    }
    return blocks;
}

}  // namespace zentyl

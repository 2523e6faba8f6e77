#include "core/model/task_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "core/model/archive.h"
#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/task_lines.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// A node whose property lines are all empty would be written as tabs alone, which reads back as
// a section end (one tab) or merges with the next line. Such a node is written only when it has
// children to hold: "//" after the tabs reads back as a node of its own whose only line can
// never be found by name, so its children keep their parent.
constexpr std::string_view kEmptyNodeText = "//";

bool HasText(const TNode& node) {
    for (const std::string_view line : node.Props) {
        if (!TrimView(line).empty()) return true;
    }
    return false;
}

// Objects whose text was emptied and that hold nothing to write: written, each would read back
// as an object of its own that inherits its parent's CHILD. keys (an emptied meter would come
// back as a second meter row). Found in one walk without recursion.
std::unordered_set<const TNode*> EmptiedObjects(const TNode& root) {
    std::unordered_set<const TNode*> left_out;
    struct Frame {
        const TNode* node;
        int next;
        bool written;
    };
    std::vector<Frame> stack{{&root, 0, true}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.node->ChildCount()) {
            const TNode* child = top.node->Child(top.next++);
            stack.push_back({child, 0, HasText(*child)});
            continue;
        }
        const Frame done = top;
        stack.pop_back();
        if (!done.written) {
            left_out.insert(done.node);
        } else if (!stack.empty()) {
            stack.back().written = true;
        }
    }
    return left_out;
}

// "Объект без свойств №2 в объекте 'TYPE=...; ADDR=2FFF' ..." for an object left out.
std::string LeftOutLine(const TNode& node) {
    const TNode& parent = *node.Parent();
    std::string where;
    if (parent.Parent() == nullptr) {
        where = "в секции " + (parent.Props.empty() ? std::string() : std::string(parent.Props[0]));
    } else {
        std::string text;
        for (const std::string_view line : parent.Props) {
            const std::string_view t = TrimView(line);
            if (t.empty()) continue;
            if (!text.empty()) text += "; ";
            text.append(t);
        }
        if (text.size() > 80) {
            std::size_t cut = 80;
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;  // not inside a UTF-8 sequence
            text = text.substr(0, cut) + "...";
        }
        where = "в объекте '" + text + "'";
    }
    return "Объект без свойств №" + IntToStr(static_cast<long long>(parent.IndexOf(&node) + 1)) +
           " " + where + " не записан в файл задания.";
}

// Appends an already trimmed property line. A line break inside a value would split the object
// line, so it becomes a blank.
void AppendProperty(std::string& out, std::string_view line) {
    bool plain = true;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out.append(line);
        return;
    }
    if (std::none_of(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; })) {
        AppendUtf8AsCp1251(out, line);
        return;
    }
    std::string flat(line);
    std::replace(flat.begin(), flat.end(), '\r', ' ');
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    AppendUtf8AsCp1251(out, flat);
}

// Whether every byte is printable ASCII (0x20-0x7F): such a line is written as it is, with no
// conversion and no line break to flatten.
bool IsPlainLine(std::string_view s) {
    return AsciiPrefix(s, 0x20) == s.size();
}

void AppendNodeLine(std::string& out, const TNode& node, int level) {
    const PropLines& props = node.Props;
    const std::size_t n = props.size();
    // Most objects hold plain ASCII lines only (hexadecimal data, keys): their line is copied
    // into room made once, without a conversion or an append per property.
    std::size_t room = static_cast<std::size_t>(level) + kEmptyNodeText.size() + kCrLf.size();
    bool plain = true;
    for (std::size_t i = 0; i < n && plain; ++i) {
        const std::string_view line = props[i];
        room += line.size() + 2;
        plain = IsPlainLine(line);
    }
    if (plain) {
        const std::size_t start = out.size();
        out.resize(start + room);
        char* const first = out.data() + start;
        char* p = first;
        std::memset(p, '\t', static_cast<std::size_t>(level));
        p += level;
        char* const text = p;
        for (std::size_t i = 0; i < n; ++i) {
            // Trimmed so a stray blank cannot shift the indentation.
            const std::string_view line = TrimView(props[i]);
            if (line.empty()) continue;
            std::memcpy(p, line.data(), line.size());
            p += line.size();
            if (i + 1 != n) {
                std::memcpy(p, "; ", 2);
                p += 2;
            }
        }
        if (p == text) {
            std::memcpy(p, kEmptyNodeText.data(), kEmptyNodeText.size());
            p += kEmptyNodeText.size();
        }
        std::memcpy(p, kCrLf.data(), kCrLf.size());
        p += kCrLf.size();
        out.resize(static_cast<std::size_t>(p - out.data()));
        return;
    }
    out.append(static_cast<std::size_t>(level), '\t');
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        // Trimmed so a stray tab cannot shift the indentation.
        const std::string_view line = TrimView(props[i]);
        if (line.empty()) continue;
        AppendProperty(out, line);
        any = true;
        if (i + 1 != n) out += "; ";
    }
    if (!any) out += kEmptyNodeText;
    out += kCrLf;
}

void AppendRaw(std::string& out, std::string_view utf8) {
    AppendUtf8AsCp1251(out, utf8);
    out += kCrLf;
}

void AppendUnread(std::string& out, const Task& task, std::string_view section) {
    for (const UnreadBlock& b : task.UnreadBlocks) {
        if (b.Section != section) continue;
        for (const std::string& line : b.Lines)
            AppendRaw(out, line);
    }
}

}  // namespace

namespace {

// Writes the subtree and returns the written levels of the last line's object and its
// ancestors below the root, top first: what the reader holds when the next line comes.
// Text is handed on in pieces of about this size, so a large task is never held twice.
constexpr std::size_t kChunk = 1 << 20;
using Flush = std::function<void(std::string&)>;

std::vector<int> WriteTreeTracked(const TNode& node, std::string& out, const Flush* flush,
                                  std::vector<std::string>* left_out = nullptr) {
    const std::unordered_set<const TNode*> skipped = EmptiedObjects(node);
    // Levels are written as stored; a child never comes out shallower than one tab below its
    // parent, and the children of one parent share one indentation, so the file reads back.
    struct Item {
        const TNode* node;
        int level;
        std::size_t depth;
    };
    std::vector<Item> stack;
    std::vector<int> chain;
    auto push_children = [&](const TNode& parent, int parent_level, std::size_t depth) {
        if (parent.ChildCount() == 0) return;
        const int level = std::max(parent.Child(0)->Level, parent_level + 1);
        if (left_out && !skipped.empty()) {
            for (int i = 0; i < parent.ChildCount(); ++i) {
                if (skipped.count(parent.Child(i)))
                    left_out->push_back(LeftOutLine(*parent.Child(i)));
            }
        }
        for (int i = parent.ChildCount() - 1; i >= 0; --i) {
            if (skipped.empty() || skipped.count(parent.Child(i)) == 0)
                stack.push_back({parent.Child(i), level, depth});
        }
    };
    if (!node.Parent()) {
        AppendRaw(out, node.Props.empty() ? std::string_view() : std::string_view(node.Props[0]));
        push_children(node, 0, 0);
    } else {
        const int level = std::max(node.Level, 1);
        AppendNodeLine(out, node, level);
        chain.push_back(level);
        push_children(node, level, 1);
    }
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        AppendNodeLine(out, *it.node, it.level);
        if (flush && out.size() >= kChunk) (*flush)(out);
        chain.resize(it.depth);
        chain.push_back(it.level);
        push_children(*it.node, it.level, it.depth + 1);
    }
    return chain;
}

// Whether a line read right after a tree whose last path is `chain` ends its section.
bool EndsSection(std::string_view utf8_line, const std::vector<int>& chain) {
    const LineShape shape = ShapeOf(Utf8ToCp1251(utf8_line));
    if (shape.comment) return false;
    const int n = shape.indent;
    if (n == 0) return true;
    const int cur = chain.empty() ? 1 : chain.back();
    if (n >= cur) return false;
    return std::find(chain.begin(), chain.end() - 1, n) == chain.end() - 1;
}

void WriteSection(const Task& task, const TNode& root, std::string_view section, std::string& out,
                  const Flush* flush, std::vector<std::string>* left_out) {
    const std::vector<int> chain = WriteTreeTracked(root, out, flush, left_out);
    bool open = true;  // whether the next line is still read as part of the section
    for (const UnreadBlock& b : task.UnreadBlocks) {
        if (b.Section != section || b.Lines.empty()) continue;
        // An object that ended the section when read (one that stayed empty and was dropped)
        // is not written, and a line the reader skipped may now fit the tree: a blank line
        // then ends the section before the unread lines instead.
        // A line of another kind that names an INSERT_STRING file (the reader marks it) would
        // be skipped, not end the section, should the file be missing when the task is read
        // again.
        const bool may_be_skipped = !b.Skipped && b.NamesInclude;
        if (open && (may_be_skipped || !EndsSection(b.Lines.front(), chain))) {
            AppendRaw(out, "");
            open = false;
        }
        for (const std::string& line : b.Lines)
            AppendRaw(out, line);
        // A skipped line leaves the section open; any other block's first line ends it.
        if (!b.Skipped) open = false;
    }
}

}  // namespace

void WriteTree(const TNode& node, std::string& out) {
    WriteTreeTracked(node, out, nullptr);
}

void WriteLogSection(const TNode& log_root, std::string& out) {
    AppendRaw(out, "LOG");
    for (const std::string_view line : log_root.Props) {
        out += '\t';
        AppendRaw(out, line);
    }
}

namespace {

void WriteTaskText(const Task& task, DateTime now, std::string& out, const Flush* flush,
                   std::vector<std::string>* left_out) {
    AppendRaw(out, "// Файл '" + task.TaskFileName + "' от " + FormatDateTime(now));
    AppendRaw(out,
              "// ВНИМАНИЕ! При просмотре и редактировании этого файла перенос по словам должен "
              "быть ВЫКЛЮЧЕН!");
    AppendRaw(out, "");
    AppendRaw(out, "// СЕКЦИЯ ОПИСАНИЯ ОБЪЕКТОВ СИСТЕМЫ СБОРА ДАННЫХ");
    AppendRaw(out, "// Уровни иерархии отделяются друг от друга символами табуляции.");
    AppendRaw(out, "");
    AppendUnread(out, task, "");
    WriteSection(task, *task.ObjectsRoot, "OBJECTS", out, flush, left_out);
    AppendRaw(out, "");
    AppendRaw(out, "// СЕКЦИЯ ОПИСАНИЯ ИНТЕРФЕЙСА ПРОГРАММЫ");
    AppendRaw(out, "");
    WriteSection(task, *task.InterfaceRoot, "INTERFACE", out, flush, left_out);
    AppendRaw(out, "");
    AppendRaw(out, "// СЕКЦИЯ ПРОТОКОЛА");
    AppendRaw(out, "");
    WriteLogSection(*task.LogRoot, out);
}

}  // namespace

std::string TaskFileText(const Task& task, DateTime now, std::vector<std::string>* left_out) {
    std::string out;
    WriteTaskText(task, now, out, nullptr, left_out);
    return out;
}

SaveResult SaveTaskFile(Task& task, const std::vector<std::string>& protocol, DateTime now) {
    SaveResult result;
    task.LogRoot->Props = protocol;
    const std::filesystem::path path = task.TaskPath();
    if (IsReadOnlyFile(path)) {
        result.Error = "файл задания '" + PathToUtf8(path) + "' только для чтения";
        return result;
    }
    {
        AtomicFileWriter writer(path);
        std::string chunk;
        chunk.reserve(kChunk + 4096);
        const Flush flush = [&writer](std::string& text) {
            writer.Write(text);
            text.clear();
        };
        std::vector<std::string> left_out;
        WriteTaskText(task, now, chunk, &flush, &left_out);
        writer.Write(chunk);
        if (!writer.Commit()) {
            result.Error =
                "не удалось записать файл задания '" + PathToUtf8(path) + "': " + writer.Error();
            return result;
        }
        result.Notes = std::move(left_out);
        if (writer.WroteInPlace()) {
            result.Warnings.push_back("Файл задания '" + PathToUtf8(path) +
                                      "' перезаписан на месте: временный файл в его папке "
                                      "создать не удалось (" +
                                      writer.InPlaceReason() + ").");
        }
    }
    // The change watch compares against the file just written, whatever becomes of its archive
    // copy: the program's own save is never taken for an edit by another program.
    result.FileWritten = true;
    std::error_code ec;
    const auto age = std::filesystem::last_write_time(path, ec);
    if (!ec) task.TaskFileAge = age;
    std::string error;
    if (!ArchiveTaskFile(task, result.ArchiveCopy, error)) {
        result.Error = error;
        return result;
    }
    result.Ok = true;
    return result;
}

}  // namespace zentyl

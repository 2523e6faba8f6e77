#include "core/model/task_reader.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/task_lines.h"
#include "core/model/text.h"
#include "core/platform/heap.h"

namespace zentyl {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInsert = "INSERT_STRING";

}  // namespace

TaskFileLines::TaskFileLines(std::string bytes)
    : heap_(bytes.size() * 3), bytes_(std::make_shared<const std::string>(std::move(bytes))) {
    const std::string_view all = *bytes_;
    // Lines are kept as 32-bit offsets; a task file is at most 1 GiB (ReadTaskFileBytes).
    if (all.size() >= kCleaned) throw TaskReadError("файл задания слишком велик");
    // A first guess of the line count instead of a counting pass over every byte; the index is
    // cut to its size at the end.
    lines_.reserve(all.size() / 64 + 1);
    std::vector<std::size_t> with_cr;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t lf = all.find('\n', start);
        const bool last = lf == std::string_view::npos;
        if (last) lf = all.size();
        std::string_view line = all.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r' && !last) line.remove_suffix(1);
        if (line.find('\r') != std::string_view::npos) with_cr.push_back(lines_.size());
        lines_.push_back(
            {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start + line.size())});
        start = lf + 1;
    }
    cleaned_.reserve(with_cr.size());
    for (std::size_t i : with_cr) {
        std::string s;
        for (char c : Line(i)) {
            if (c != '\r') s += c;
        }
        cleaned_.push_back(std::move(s));
        lines_[i] = {kCleaned, static_cast<std::uint32_t>(cleaned_.size() - 1)};
    }
    lines_.shrink_to_fit();
    // One look over the whole file spares one per line; a line cleaned of a CR may hold the word
    // only once cleaned.
    may_include_ = !cleaned_.empty() || MentionsInsert(all);
}

namespace {

// The first line of an included file, as read (up to LF or CR LF, lone CRs dropped); nullopt
// when it runs past kMaxIncludedLineBytes.
std::optional<std::string> ReadFirstLine(const fs::path& path) {
    std::FILE* f = OpenFile(path, "rb");
    if (!f) {
        throw TaskReadError("не удалось открыть файл '" + PathToUtf8(path) +
                            "': " + SystemErrorText(errno));
    }
    std::string line;
    char buffer[4096];
    bool done = false;
    while (!done && line.size() <= kMaxIncludedLineBytes) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0) break;
        for (std::size_t i = 0; i < n && !done; ++i) {
            if (buffer[i] == '\n') {
                done = true;
            } else if (buffer[i] != '\r') {
                line += buffer[i];
            }
        }
    }
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) throw TaskReadError("ошибка чтения файла '" + PathToUtf8(path) + "'");
    if (line.size() > kMaxIncludedLineBytes) return std::nullopt;
    return line;
}

// The file an INSERT_STRING line names. A name without a folder, or with a relative one, is
// taken from the task folder; both slash kinds separate folders.
fs::path IncludePath(std::string_view name, const fs::path& task_dir) {
    const fs::path p = PathFromTaskText(name);
    return p.is_absolute() ? p : task_dir / p;
}

// INSERT_STRING: replaces the line from that word on by the first line of the named file.
// Returns why the file was not included (the text is then left as it was), or nothing.
std::optional<std::string> ApplyInclusion(std::string& text, const fs::path& task_dir) {
    if (!NamesIncludeFile(text)) return std::nullopt;
    const std::size_t at = text.find(kInsert);
    const std::size_t eq = text.find('=');
    const fs::path path = IncludePath(std::string_view(text).substr(eq + 1), task_dir);
    const std::string file = "файл '" + PathToUtf8(path) + "' (INSERT_STRING) ";
    // Only a regular file is included: a device or a pipe could block or never end a line.
    std::error_code ec;
    if (!fs::exists(path, ec)) return file + "не найден";
    if (!fs::is_regular_file(path, ec)) {
        return file + "не прочитан: " + std::string(kNotARegularFile);
    }
    const std::optional<std::string> first = ReadFirstLine(path);
    if (!first) {
        return file + "не прочитан: первая строка длиннее " +
               IntToStr(static_cast<long long>(kMaxIncludedLineBytes >> 20)) + " МБ";
    }
    text.resize(at);
    text += Cp1251ToUtf8(*first);
    return std::nullopt;
}

// What a line becomes once its INSERT_STRING file was looked for.
enum class IncludeFate {
    Read,     // taken as it reads now (included, or it names no file)
    Inert,    // an object whose text stays as written
    Skipped,  // no part of the section; kept as it is
};

// The one rule for a line whose file was not included (`problem` tells why): it never opens or
// ends a section, since a missing file must not cost the objects after it. Where the line, taken
// as written, would (`opens_or_ends`), it is skipped; elsewhere it stays an inert object, so the
// lines below it keep their parent and the reference survives a save.
IncludeFate FateOf(const std::optional<std::string>& problem, bool opens_or_ends) {
    if (!problem) return IncludeFate::Read;
    return opens_or_ends ? IncludeFate::Skipped : IncludeFate::Inert;
}

void NoteInclusion(ReadContext& context, std::size_t line_index, const std::string& problem,
                   IncludeFate fate) {
    const std::string_view outcome =
        fate == IncludeFate::Skipped
            ? "строка пропущена и при сохранении будет записана после объектов секции без "
              "изменений"
            : "строка оставлена в задании без изменений";
    context.Notes.push_back(
        {static_cast<int>(line_index + 1), "Внимание! Строка " +
                                               IntToStr(static_cast<long long>(line_index + 1)) +
                                               ": " + problem + "; " + std::string(outcome) + "."});
}

// The property lines of an object line; `problem` tells why an included file was not taken.
PropLines LineProps(const TaskFileLines& file, std::string_view raw, const fs::path& task_dir,
                    std::optional<std::string>& problem) {
    problem.reset();
    if (!file.MayInclude() || !MentionsInsert(raw))
        return PropsFromBytes(raw, file.InBytes(raw) ? &file.Bytes() : nullptr);
    std::string text = PreparedText(raw);
    problem = ApplyInclusion(text, task_dir);
    TNode holder;
    holder.SetPropsText(text);
    return std::move(holder.Props);
}

}  // namespace

SectionSpan ReadTree(TNode& root, const TaskFileLines& file, std::string_view section,
                     ReadContext& context) {
    SectionSpan span;
    const std::size_t n = file.Count();
    std::size_t i = 0;
    std::string text;
    for (; i < n && !span.Found(); ++i) {
        const LineShape shape = ShapeOf(file.Line(i));
        if (shape.comment || shape.indent != 0) continue;
        text = PreparedText(file.Line(i));
        const std::optional<std::string> problem = ApplyInclusion(text, context.TaskDir);
        const bool opens = StartsWith(text, section);
        // Lines before the header are noted as unread text, not one by one here.
        if (FateOf(problem, opens) == IncludeFate::Skipped) continue;
        if (opens) {
            span.Header = i;
            if (section != "LOG") root.SetPropsText(text);
        }
    }
    span.End = n;
    if (!span.Found()) return span;

    if (section == "LOG") {
        for (; i < n; ++i)
            root.Props.push_back(Cp1251ToUtf8(TrimView(file.Line(i))));
        return span;
    }

    TNode* cur = TNode::Create(root);
    cur->Level = 1;
    std::optional<std::string> problem;
    for (; i < n; ++i) {
        const std::string_view raw = file.Line(i);
        const LineShape shape = ShapeOf(raw);
        if (shape.comment) continue;
        const int level = shape.indent;
        PropLines props = LineProps(file, raw, context.TaskDir, problem);
        const bool was_empty = cur->Props.empty();
        // A shallower line continues at the enclosing object of its indentation; none ends the
        // section.
        TNode* a = nullptr;
        bool ends = false;
        if (level < cur->Level) {
            a = cur->Parent();
            while (a != &root && a->Level > level)
                a = a->Parent();
            ends = level == 0 || a == &root || a->Level != level;
        }
        const IncludeFate fate = FateOf(problem, ends);
        if (fate == IncludeFate::Skipped) {
            NoteInclusion(context, i, *problem, fate);
            span.Skipped.push_back(i);
            continue;
        }
        if (ends) {
            span.End = i;
            span.LeftEmptyNodes |= was_empty;
            return span;
        }
        if (level < cur->Level) {
            span.LeftEmptyNodes |= was_empty;
            cur = TNode::Create(*a->Parent());
            cur->Level = level;
        } else if (level == cur->Level) {
            if (!was_empty) {
                cur = TNode::Create(*cur->Parent());
                cur->Level = level;
            }
        } else if (cur->Props.empty()) {
            cur->Level = level;
        } else {
            cur = TNode::Create(*cur);
            cur->Level = level;
        }
        if (fate == IncludeFate::Inert) NoteInclusion(context, i, *problem, fate);
        cur->Props = std::move(props);
    }
    span.LeftEmptyNodes |= cur->Props.empty();
    return span;
}

std::string ReadTaskFileBytes(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxTaskFileBytes) {
        throw TaskReadError("файл '" + PathToUtf8(path) + "' слишком велик для файла задания (" +
                            IntToStr(static_cast<long long>(size)) + " байт)");
    }
    // The bytes of a large file come from a prepared heap as well; TaskFileLines prepares it
    // again for what is made of them.
    const HeapPreparation heap(ec ? 0 : static_cast<std::size_t>(size));
    std::string error;
    auto bytes = ReadFileBytes(path, &error);
    if (!bytes)
        throw TaskReadError("не удалось прочитать файл '" + PathToUtf8(path) + "': " + error);
    return std::move(*bytes);
}

TaskTrees ReadTaskSections(const TaskFileLines& file, const fs::path& task_dir,
                           const std::function<void(int)>& progress) {
    TaskTrees trees;
    ReadContext context{task_dir, {}};
    SectionSpan spans[3];
    TNode* roots[3] = {trees.ObjectsRoot.get(), trees.InterfaceRoot.get(), trees.LogRoot.get()};
    const char* names[3] = {"OBJECTS", "INTERFACE", "LOG"};
    for (int k = 0; k < 3; ++k) {
        spans[k] = ReadTree(*roots[k], file, names[k], context);
        if (spans[k].LeftEmptyNodes) roots[k]->PruneEmptyNodes();
        if (progress) progress(k + 1);
    }
    TNode& iface = *trees.InterfaceRoot;
    trees.OptionsNode = iface.FindNextNodeOfType("OPTIONS", wmChildren, &iface);
    if (TNode* log = iface.FindNextNodeOfType("LOG", wmChildren, &iface)) {
        iface.DeleteChild(log);
    }
    trees.UnreadBlocks = FindUnreadBlocks(file, spans[0], spans[1], spans[2], context.Notes);
    trees.Notes = std::move(context.Notes);
    return trees;
}

void InstallTrees(Task& task, TaskTrees trees) {
    task.ObjectsRoot.swap(trees.ObjectsRoot);
    task.InterfaceRoot.swap(trees.InterfaceRoot);
    task.LogRoot.swap(trees.LogRoot);
    task.OptionsNode = trees.OptionsNode;
    task.UnreadBlocks = std::move(trees.UnreadBlocks);
    // The task these trees replace is dropped here; in a program that loads one task after
    // another its memory goes back to the system instead of staying with the process.
    const bool replaced = trees.ObjectsRoot->ChildCount() != 0;
    trees.ObjectsRoot.reset();
    trees.InterfaceRoot.reset();
    trees.LogRoot.reset();
    if (replaced) GiveBackFreedMemory();
}

}  // namespace zentyl

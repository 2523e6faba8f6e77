/*
 * Keeps an ini file as a plain list of UTF-8 lines and answers queries by scanning that list anew,
 * with no index to keep in step. Lookups first find the section's range of lines and then the key
 * inside it. Edits change single lines in place and set modified_, which Save consults before it
 * writes. A range or line index holds only until the next insertion or erasure, so the editing
 * methods look it up afresh.
 */
#include "core/model/ini_file.h"

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

// The name of a "[Name]" line, or nullopt-like empty view with ok=false.
bool SectionName(std::string_view line, std::string_view& name) {
    // Text after the first "]" is ignored and the name is trimmed: "[ Main ] x" yields "Main", and
    // "[]" counts as a header with an empty name.
    const std::string_view t = TrimView(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const std::size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = TrimView(t.substr(1, close - 1));
    return true;
}

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". Blanks right after the "="
// stay in the value, those at the line's end do not. Both results are views into the caller's
// line.
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view t = TrimView(line);
    if (t.empty() || t.front() == ';') return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimView(t.substr(0, eq));
    value = t.substr(eq + 1);
    return true;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    Load();
}

bool IniFile::Load() {
    // The old content goes first, so a failed read leaves an empty object instead of the previous
    // lines.
    lines_.clear();
    modified_ = false;
    load_error_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec)) return true;
    const auto bytes = ReadFileBytes(path_, &load_error_);
    if (!bytes) return false;
    SetText(Cp1251ToUtf8(*bytes));
    // SetText marks the text as changed; without this reset Save would rewrite a file that nobody
    // edited.
    modified_ = false;
    return true;
}

void IniFile::SetText(std::string_view utf8_text) {
    lines_ = SplitLines(utf8_text);
    modified_ = true;
}

bool IniFile::Save(std::string* error) {
    if (!modified_) return true;
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }
    if (!WriteFileAtomically(path_, Utf8ToCp1251(text), error)) return false;
    // Reached only after a successful write, so after a failure the next Save tries again.
    modified_ = false;
    return true;
}

IniFile::Range IniFile::FindSection(std::string_view section) const {
    Range r;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name;
        if (!SectionName(lines_[i], name)) continue;
        // Once the section is found, the next header of whatever name ends it: in "[A]", "x=1",
        // "[B]" a search for A gives header 0, begin 1, end 2.
        if (r.header != std::string::npos) {
            r.end = i;
            return r;
        }
        if (EqualsNoCase(name, section)) {
            r.header = i;
            r.begin = i + 1;
        }
    }
    if (r.header != std::string::npos) r.end = lines_.size();
    return r;
}

std::size_t IniFile::FindKey(const Range& r, std::string_view key) const {
    if (r.header == std::string::npos) return std::string::npos;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        std::string_view k, v;
        // The first of several equal keys wins.
        if (KeyOf(lines_[i], k, v) && EqualsNoCase(k, key)) return i;
    }
    return std::string::npos;
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(section).header != std::string::npos;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    const std::size_t i = FindKey(FindSection(section), key);
    // A key that is present with an empty value gives "", not the default.
    if (i == std::string::npos) return std::string(def);
    std::string_view k, v;
    KeyOf(lines_[i], k, v);
    return Trim(v);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    const auto v = ParseInt32(ReadString(section, key, ""));
    return v ? *v : def;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const Range r = FindSection(section);
    if (r.header == std::string::npos) return out;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        std::string_view k, v;
        if (KeyOf(lines_[i], k, v)) out.emplace_back(std::string(k), std::string(v));
    }
    return out;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + "=" + std::string(value);
    const Range r = FindSection(section);
    if (r.header == std::string::npos) {
        if (!lines_.empty() && !TrimView(lines_.back()).empty()) lines_.emplace_back();
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(std::move(line));
        modified_ = true;
        return;
    }
    const std::size_t i = FindKey(r, key);
    if (i != std::string::npos) {
        // The whole line is compared, so a different spelling of the key or blanks around "=" also
        // cause a rewrite.
        if (lines_[i] != line) {
            lines_[i] = std::move(line);
            modified_ = true;
        }
        return;
    }
    // After the section's last non-blank line, so the blank line before the next section stays.
    std::size_t at = r.end;
    // With "[A]", "x=1", "", "[B]" the range ends at 3 and `at` stops at 2, right after "x=1". In
    // a section without content it stops directly below the header.
    while (at > r.begin && TrimView(lines_[at - 1]).empty())
        --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    modified_ = true;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, IntToStr(value));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    const std::size_t i = FindKey(FindSection(section), key);
    if (i == std::string::npos) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    modified_ = true;
}

void IniFile::EraseSection(std::string_view section) {
    // FindSection reports the first section of that name, so the search repeats until no duplicate
    // is left. Comments and blank lines up to the next header go with the section.
    while (true) {
        const Range r = FindSection(section);
        if (r.header == std::string::npos) return;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r.header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r.end));
        modified_ = true;
    }
}

}  // namespace zentyl

#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zentyl {

// A Windows-1251 ini file ([Section] / key=value / CR LF) that keeps the form other tools gave
// it: comments, blank lines, unknown sections and the order of lines survive a rewrite; only the
// lines that were changed are touched. Sections and keys compare without regard to case. Text
// is UTF-8 at this interface.
class IniFile {
  public:
    IniFile() = default;
    // Reads the file if it exists (a missing or unreadable file gives an empty one).
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& Path() const { return path_; }
    // Re-reads the file; false when it exists but cannot be read (LoadError tells why).
    bool Load();
    const std::string& LoadError() const { return load_error_; }
    // Writes the file (temporary file + rename) when anything changed; false on failure.
    bool Save(std::string* error = nullptr);
    bool Modified() const { return modified_; }

    bool SectionExists(std::string_view section) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // key/value pairs of a section in file order (values as written, after the first "=").
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(
        std::string_view section) const;

    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // The file's lines, for tests and for showing the file.
    const std::vector<std::string>& Lines() const { return lines_; }
    void SetText(std::string_view utf8_text);

  private:
    // [first line of the section body, end) of the first section of that name; npos if absent.
    struct Range {
        std::size_t header = std::string::npos;
        std::size_t begin = 0, end = 0;
    };
    Range FindSection(std::string_view section) const;
    std::size_t FindKey(const Range& r, std::string_view key) const;

    std::filesystem::path path_;
    std::string load_error_;
    std::vector<std::string> lines_;
    bool modified_ = false;
};

}  // namespace zentyl

#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/model/text.h"
#include "core/platform/date_time.h"

namespace zentyl {

// Lines of a task file that no section read (a section ended before them, or they stand
// outside every section). They are written back verbatim after their section so that a save
// never loses them.
struct UnreadBlock {
    std::string Section;  // "OBJECTS", "INTERFACE", or empty for lines before every section
    int FirstLine = 0;    // 1-based line number of the block's first line in the file read
    std::vector<std::string> Lines;  // UTF-8, tabs included, without line ends
    // A line the reader skipped inside its section (an INSERT_STRING line whose file was not
    // included, where it would have ended the section): the section goes on after it.
    bool Skipped = false;
    // The block's first line names an INSERT_STRING file. Should the file be missing when the
    // task is read again, that line would be skipped instead of ending the section, so a save
    // sets the block apart from the section by a blank line.
    bool NamesInclude = false;
};

// The loaded task: its three section trees and the task-level globals. One object instead of
// program-wide variables, so a test (or a second run) starts from a fresh one.
struct Task {
    std::unique_ptr<TNode> ObjectsRoot = TNode::CreateRoot();
    std::unique_ptr<TNode> InterfaceRoot = TNode::CreateRoot();
    std::unique_ptr<TNode> LogRoot = TNode::CreateRoot();
    // Owns the MAILBOX nodes the table makes for addresses that are not in the task.
    std::unique_ptr<TNode> NotFoundHolder = TNode::CreateRoot();
    // First direct child of InterfaceRoot with TYPE=OPTIONS, or null.
    TNode* OptionsNode = nullptr;

    std::filesystem::path TaskDir;  // folder of the task file
    std::string TaskFileName;       // file name with extension (UTF-8)
    bool TaskReadOnly = false;
    // Full-resolution modification time as last read or written by the program; nullopt until
    // known (the old "-1").
    std::optional<std::filesystem::file_time_type> TaskFileAge;
    DateTime DataTime;
    DateTime TargetTime;
    std::vector<std::string> InfoEntries;  // lines of Info.txt (NAME=VALUE)
    std::vector<UnreadBlock> UnreadBlocks;

    std::filesystem::path TaskPath() const { return TaskDir / PathFromUtf8(TaskFileName); }
};

}  // namespace zentyl

#pragma once
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/model/task.h"
#include "core/platform/date_time.h"

namespace zentyl {

// Appends the node's line and its subtree in Windows-1251 with CR LF. A root (no parent) writes
// its first property line; every other node writes its tabs and its non-empty property lines
// joined by "; ". The subtree is walked without recursion.
void WriteTree(const TNode& node, std::string& out);
// "LOG", then each protocol line after a tab.
void WriteLogSection(const TNode& log_root, std::string& out);

// The whole task file as written by a save at `now`. An object left without any property text
// and without anything below it to write (its text was emptied) is not written; `left_out`
// receives a line naming each.
std::string TaskFileText(const Task& task, DateTime now,
                         std::vector<std::string>* left_out = nullptr);

struct SaveResult {
    bool Ok = false;
    bool FileWritten = false;  // the task file itself was written (its archive copy may not be)
    std::string Error;         // one line, UTF-8
    std::filesystem::path ArchiveCopy;
    // What the protocol should tell about this save (UTF-8, one line each): objects left out
    // (Notes) and the file rewritten in place (Warnings).
    std::vector<std::string> Notes;
    std::vector<std::string> Warnings;
};

// Writes the task file (temporary file + rename), then its archive copy. The protocol lines go
// into the LOG section first. Once the file is written TaskFileAge is its new time, also when
// the archive copy then fails. Nothing is written to a read-only task file.
SaveResult SaveTaskFile(Task& task, const std::vector<std::string>& protocol, DateTime now);

}  // namespace zentyl

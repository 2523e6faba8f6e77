#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/model/node.h"

namespace zentyl {

// The lines of Info.txt in the task folder (Windows-1251, NAME=VALUE with a mailbox address as
// name); empty when the file is missing or unreadable. For a file that is there and cannot be
// read (a folder, a pipe, a device) `problem` receives a one-line warning.
std::vector<std::string> ReadInfoEntries(const std::filesystem::path& task_dir,
                                         std::string* problem = nullptr);

// Attaches each entry to the first MAILBOX (file order) whose ADDR names it, case-insensitive;
// an entry serves one mailbox only. The value is trimmed and split at ";" into the mailbox's
// Info lines. progress(done, total) follows the mailboxes.
void AttachInfo(TNode& objects_root, const std::vector<std::string>& entries,
                const std::function<void(int, int)>& progress = {});

}  // namespace zentyl

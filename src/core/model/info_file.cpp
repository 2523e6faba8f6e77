/*
 * Reads the lines of a task's Info.txt and hands their values to the MAILBOX nodes of the object
 * tree as info text. ReadInfoEntries produces the list that AttachInfo takes, matching each
 * entry's name to a node's ADDR without regard to case.
 */
#include "core/model/info_file.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

#include "core/model/codepage.h"
#include "core/model/file_io.h"
#include "core/model/text.h"

namespace zentyl {

std::vector<std::string> ReadInfoEntries(const std::filesystem::path& task_dir,
                                         std::string* problem) {
    const std::filesystem::path path = task_dir / "Info.txt";
    std::error_code ec;
    // A missing file is normal and leaves problem untouched; only one that exists but cannot be
    // read sets it.
    if (!std::filesystem::exists(path, ec)) return {};
    std::string error;
    const auto bytes = ReadFileBytes(path, &error);
    if (!bytes) {
        if (problem) *problem = UnreadFileWarning(path, error);
        return {};
    }
    return SplitLines(Cp1251ToUtf8(*bytes));
}

void AttachInfo(TNode& objects_root, const std::vector<std::string>& entries,
                const std::function<void(int, int)>& progress) {
    if (entries.empty()) return;
    // Entries by folded name, in file order; taking one removes it from the working copy.
    std::unordered_map<std::string, std::deque<std::size_t>> by_name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].find('=') == std::string::npos) continue;
        // Positions are queued, so entries repeating a name go to successive mailboxes with that
        // address, in file order.
        by_name[ToUpperFold(PropName(entries[i]))].push_back(i);
    }
    // Collected first so that progress knows the total from its first call.
    std::vector<TNode*> mailboxes;
    for (TNode* n = objects_root.FindNextNodeOfType("MAILBOX", wmTree, &objects_root); n;
         n = n->FindNextNodeOfType("MAILBOX", wmTree, n)) {
        mailboxes.push_back(n);
    }
    const int total = static_cast<int>(mailboxes.size());
    for (int done = 0; done < total; ++done) {
        TNode* box = mailboxes[static_cast<std::size_t>(done)];
        const auto it = by_name.find(ToUpperFold(box->GetProp("ADDR", "")));
        // A mailbox with no entry left keeps its info text as it was, yet still counts as
        // progress.
        if (it != by_name.end() && !it->second.empty()) {
            std::string value = Trim(PropValue(entries[it->second.front()]));
            it->second.pop_front();
            // An entry is one line, so ";" stands for a line break: "one;two" becomes two lines.
            std::replace(value.begin(), value.end(), ';', '\n');
            box->SetInfoText(value);
        }
        if (progress) progress(done + 1, total);
    }
}

}  // namespace zentyl

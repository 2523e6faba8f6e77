#pragma once
#include <filesystem>
#include <string>

#include "core/run/app_context.h"

namespace zentyl {

enum class LoadOutcome {
    Loaded,
    Missing,     // the task file does not exist: the message is in the views, nothing changed
    Unreadable,  // it exists but cannot be opened: likewise
};

// Loads the task file folder/file_name: reads its sections (after upgrading old keywords),
// fills the inventory, shows the stored protocol, attaches Info.txt to the mailboxes, builds
// the table, records the task in the recent files and reads its launch history.
//
// The trees are read into fresh roots and replace the loaded ones only when reading succeeded.
// If the file is missing or unreadable, or reading fails half-way (TaskReadError, propagated),
// the previous task stays loaded and keeps its own file name, so a later save cannot write one
// task's trees into another task's file.
LoadOutcome LoadTask(AppContext& app, const std::filesystem::path& folder,
                     const std::string& file_name);

// The reading part of LoadTask, on the file app.task names.
LoadOutcome AnalyseTaskFile(AppContext& app);

ViewColour ViewColourFor(bool auto_mode, bool read_only);

}  // namespace zentyl

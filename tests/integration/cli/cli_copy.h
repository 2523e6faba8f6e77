#pragma once
#include <filesystem>

#include "app/cli_qt_module.h"

namespace zentyl::testing {

// Copies zentyl-cli into `folder` (the tests that need a settings file beside the program run a
// copy) together with the Qt module `run` opens from the program's folder; returns the copy.
inline std::filesystem::path CopyCliInto(const std::filesystem::path& cli,
                                         const std::filesystem::path& folder) {
    const std::filesystem::path copy = folder / cli.filename();
    std::filesystem::copy_file(cli, copy);
    const std::filesystem::path module = cli.parent_path() / cli::kQtModuleName;
    if (std::filesystem::exists(module))
        std::filesystem::copy_file(module, folder / cli::kQtModuleName);
    return copy;
}

}  // namespace zentyl::testing

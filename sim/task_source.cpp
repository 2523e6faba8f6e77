// Starting a network from a task file: the simulator reads the same file the program runs.
#include "core/model/codepage.h"
#include "core/model/task_reader.h"
#include "sim/sim_network.h"

namespace zentyl::sim {
namespace {

std::unique_ptr<SimNetwork> StartFromBytes(std::string bytes, const std::filesystem::path& dir,
                                           SimOptions options) {
    const TaskFileLines file(std::move(bytes));
    auto root = TNode::CreateRoot();
    ReadContext context;
    context.TaskDir = dir;
    ReadTree(*root, file, "OBJECTS", context);
    const NetworkConfig config = ReadNetwork(*root, options.overrides);
    return SimNetwork::Start(config, std::move(options));
}

}  // namespace

std::unique_ptr<SimNetwork> SimNetwork::StartFromTaskText(std::string_view text,
                                                          SimOptions options) {
    return StartFromBytes(Utf8ToCp1251(text), std::filesystem::current_path(), std::move(options));
}

std::unique_ptr<SimNetwork> SimNetwork::StartFromTaskFile(const std::filesystem::path& path,
                                                          SimOptions options) {
    std::string bytes;
    try {
        bytes = ReadTaskFileBytes(path);
    } catch (const std::exception& e) {
        throw ConfigError(e.what());
    }
    return StartFromBytes(std::move(bytes), path.parent_path(), std::move(options));
}

}  // namespace zentyl::sim

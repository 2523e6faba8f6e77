#include <cstdio>
#include <cstring>

namespace {
const char* const kUsage =
    "usage: zentyl-cli COMMAND [OPTIONS] TASK...\n"
    "commands:\n"
    "  inventory TASK   load the task, print its inventory and the stored protocol\n"
    "  resave TASK      load the task and save it again (with an archive copy)\n";
}

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "zentyl-cli: unknown command '%s'\n", argv[1]);
    return 2;
}

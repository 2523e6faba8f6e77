#include "gui/desktop.h"

int main(int argc, char** argv) {
    return zentyl::RunDesktopProgram(argc, argv);
}

/*
 * Runs the heap setup first, then hands over to the desktop program.
 */
#include "core/platform/heap.h"
#include "gui/desktop.h"

int main(int argc, char** argv) {
    zentyl::UseHeapForLargeTasks();
    return zentyl::RunDesktopProgram(argc, argv);
}

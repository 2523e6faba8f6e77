// Saving survives a kill at any moment: a helper saves a large task over and over and is
// killed (SIGKILL) at seeded random moments. After each kill the task file is the old or one of
// the two new versions, whole, and every archive copy is a whole version too.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "core/model/codepage.h"
#include "tests/integration/faults/child_program.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SaveKill : public TempDirTest {};

TEST_F(SaveKill, TaskFileAndArchiveCopiesAreAlwaysWhole) {
    // About 0.8 MB: 1500 meters with their data.
    std::string text = "OBJECTS\r\n\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF\r\n";
    const std::string data(440, 'A');
    for (int m = 0; m < 1500; ++m)
        text +=
            "\t\tTYPE=PLC_I_METER; ADDR=" + std::to_string(m + 1) + "; BINDATA=" + data + "\r\n";
    text += "INTERFACE\r\nLOG\r\n";
    Put("big.dat", text);
    const fs::path task = dir_ / "big.dat";
    const std::string old_version = SlurpFile(task);

    constexpr int kRounds = 16;
    std::mt19937 random(20261215);
    std::string a, b;
    int kills = 0, archived = 0;
    for (int round = 0; round < kRounds; ++round) {
        ChildProgram saver({SAVE_LOOP_EXE, task.string()});
        ASSERT_TRUE(saver.WaitForOutput("ready", 60s)) << saver.Err();
        if (a.empty()) {
            a = SlurpFile(dir_ / "big.dat.A");
            b = SlurpFile(dir_ / "big.dat.B");
            ASSERT_GT(a.size(), 500'000u);
            ASSERT_NE(a, b);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        ::kill(saver.Pid(), SIGKILL);
        ASSERT_EQ(saver.Wait(), 128 + SIGKILL) << saver.Err();
        ++kills;

        const std::string now = SlurpFile(task);
        EXPECT_TRUE(now == old_version || now == a || now == b)
            << "round " << round << ": a task file of " << now.size() << " bytes";
        for (const fs::directory_entry& e : fs::directory_iterator(dir_ / "Архив big")) {
            const std::string name = e.path().filename().string();
            if (name.size() < 4 || name.substr(name.size() - 4) != ".dat") continue;
            const std::string copy = SlurpFile(e.path());
            EXPECT_TRUE(copy == a || copy == b)
                << "round " << round << ": " << name << " holds " << copy.size() << " bytes";
            ++archived;
        }
    }
    EXPECT_EQ(kills, kRounds);
    EXPECT_GT(archived, 0) << "the saves got as far as the archive";
    // A kill in the middle of writing leaves its temporary file behind, never a half task file.
    int interrupted = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
        interrupted += e.path().filename().string().find(".tmp") != std::string::npos;
    std::printf("%d kills, %d of them while the task file was written\n", kills, interrupted);
}

}  // namespace
}  // namespace zentyl::testing

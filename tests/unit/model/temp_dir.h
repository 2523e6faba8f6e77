#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/model/codepage.h"
#include "core/model/file_io.h"

namespace zentyl::testing {

// A folder below the system's temporary folder for this test process: the process id keeps two
// build trees that run their tests at the same time apart.
inline std::filesystem::path ProcessTempPath(const std::string& stem) {
    return std::filesystem::temp_directory_path() /
           (stem + "-" + std::to_string(static_cast<long long>(::getpid())));
}

// Runs its scope as an ordinary user when the tests run as root, who would ignore the
// permission bits a test sets up. (Windows has no such user switch; tests that need it are
// POSIX-only.)
class AsOrdinaryUser {
  public:
#ifndef _WIN32
    AsOrdinaryUser() {
        if (::geteuid() == 0) active_ = ::seteuid(65534) == 0;
    }
    ~AsOrdinaryUser() {
        if (active_ && ::seteuid(0) != 0) std::abort();
    }
#else
    AsOrdinaryUser() = default;
#endif
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

  private:
    bool active_ = false;
};

// A fresh folder per test, removed afterwards (write permissions restored first).
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ =
            ProcessTempPath(std::string("zentyl-") + info->test_suite_name() + "-" + info->name());
        for (char& c : dir_name_ = dir_.filename().string()) {
            if (c == '/') c = '_';
        }
        dir_ = dir_.parent_path() / dir_name_;
        Clean();
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { Clean(); }

    void Clean() {
        std::error_code ec;
        if (!std::filesystem::exists(dir_, ec)) return;
        for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes UTF-8 text as Windows-1251.
    void Put(const std::filesystem::path& name, std::string_view utf8) {
        std::ofstream(dir_ / name, std::ios::binary) << Utf8ToCp1251(utf8);
    }
    std::string Get(const std::filesystem::path& name) {
        const auto bytes = ReadFileBytes(dir_ / name);
        return bytes ? Cp1251ToUtf8(*bytes) : std::string("<missing>");
    }

    std::filesystem::path dir_;
    std::string dir_name_;
};

}  // namespace zentyl::testing

#include "gui_support.h"

#include <fstream>
#include <sstream>

#include "core/model/codepage.h"
#include "core/model/text.h"
#include "tests/unit/model/temp_dir.h"

namespace zentyl::testing {

namespace {

// One application for the whole test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<GuardedApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<GuardedApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

std::string SampleTask() {
    return "OBJECTS\r\n"
           "\tTYPE=PLC_I_CONCENTRATOR; ADDR=2FFF; PORT=COM1\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=10; NAME=Борисов\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=9; NAME=Антонов\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=----; NAME=Васильев\r\n"
           "\t\tTYPE=PLC_I_METER; ADDR=7; NAME=Антонов\r\n"
           "\t\t\tTYPE=PLC_I_METER; ADDR=77; NAME=Дочерний\r\n"
           "\r\n"
           "INTERFACE\r\n"
           "\tTYPE=TABLE\r\n"
           "\t\tTYPE=COLUMN; TITLE=№; VALUE=NUM; WIDTH=30\r\n"
           "\t\tTYPE=COLUMN; TITLE=Адрес; VALUE=PROPERTY; FILTER=ADDR; WIDTH=60\r\n"
           "\t\tTYPE=COLUMN; TITLE=Имя; VALUE=PROPERTY; FILTER=NAME; WIDTH=90; ALIGN=L\r\n"
           "\r\n"
           "LOG\r\n"
           "\t00001: i/o 000000:000000 (09:15:02): stored line\r\n";
}

void GuiTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("zentyl-gui-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    dir_ = ProcessTempPath(name);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_);
    SetDialogs(&dialogs_);
}

void GuiTest::TearDown() {
    desktop_.reset();
    SetDialogs(nullptr);
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir_, ec)) {
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path GuiTest::Put(const std::string& name, const std::string& utf8) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << Utf8ToCp1251(utf8);
    return path;
}

Desktop& GuiTest::Start(const std::vector<std::string>& args) {
    desktop_ = std::make_unique<Desktop>(dir_, dir_ / "Zentyl.ini", args);
    return *desktop_;
}

MainWindow& GuiTest::Open(const std::string& name) {
    if (!desktop_) Start();
    MainWindow& w = desktop_->Window();
    w.Chooser().ChosenFolder = dir_;
    w.Chooser().ChosenFile = name;
    w.LoadTask();
    w.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
    return w;
}

std::string GuiTest::ReadTaskFile(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return Cp1251ToUtf8(s.str());
}

}  // namespace zentyl::testing

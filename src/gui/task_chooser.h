#pragma once
#include <QDialog>
#include <filesystem>
#include <string>

class QComboBox;
class QMenu;
class QPushButton;

namespace zentyl {

struct AppContext;

// The dialog that picks the task file to load, a fixed-size dialog centred on the screen. It only
// records the choice; callers load.
class TaskChooser : public QDialog {
    Q_OBJECT
  public:
    TaskChooser(AppContext& app, QWidget* parent = nullptr);

    std::filesystem::path ChosenFolder;
    std::string ChosenFile;  // UTF-8 file name

    // Refills the drop-down list with the task files of ChosenFolder.
    void ListTaskFiles();
    // Takes a file name as if it had been picked in the file dialog.
    void TakeDialogFile(const QString& file_name);
    void OpenRecentFile(int index);
    bool OkEnabled() const;
    int exec() override;
    // OK: takes the box's text as the choice, split into folder and name.
    void accept() override;

    QComboBox* Combo() const { return combo_; }
    QMenu* FileMenu() const { return file_menu_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The box shows ChosenFile, and OK is offered when there is one.
    void ShowChoice();
    void RebuildFileMenu();
    void Browse();
    void ComboTextChanged(const QString& text);

    AppContext& app_;
    QComboBox* combo_;
    QPushButton* ok_;
    QMenu* file_menu_;
};

// Opens the help file with the desktop's viewer; failures are not reported.
void OpenHelpFile(const AppContext& app);

}  // namespace zentyl

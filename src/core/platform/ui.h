#pragma once
#include <atomic>
#include <span>
#include <string>

namespace zentyl {

enum class UiAnswer { Yes, No, Cancel, Ok };

// The busy mouse cursors: the hourglass while the program blocks on something, the arrow with
// an hourglass while a run works on in the background and the window still answers.
enum class BusyKind { Wait, AppStarting };

// The few questions and notices the core needs from whoever shows it. The desktop program
// answers with windows; headless programs and tests answer by a fixed policy.
class Ui {
  public:
    virtual ~Ui() = default;
    // A warning box with the buttons Yes, No and Cancel.
    virtual UiAnswer AskYesNoCancel(const std::string& text) = 0;
    // An information box with an OK button.
    virtual void ShowInformation(const std::string& text) = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    // Position within 0..kProgressMax.
    virtual void SetProgressPosition(int position) = 0;
    static constexpr int kProgressMax = 100;
    // The long operation that showed progress is over: the progress display goes away.
    virtual void HideProgress() {}
    // Replaces the clipboard content with a text (UTF-8). Headless programs have no clipboard.
    virtual void SetClipboardText(const std::string& /*text*/) {}
    // Shows a captured line signal (its 1024 samples) in a new oscilloscope window with this
    // caption. Called from the exchange; the window opens later, on the window's own thread,
    // with a copy of the samples. Headless programs show nothing.
    virtual void OpenScopeWindow(const std::string& /*caption*/, std::span<const int> /*samples*/) {
    }
    // Closes every oscilloscope window opened so far (a new run is starting).
    virtual void CloseScopeWindows() {}
    // A busy mouse cursor of that kind; every call is undone by one RestoreCursor, so the calls
    // nest (the latest shows). Use BusyCursor rather than these. May be called from the
    // exchange. Headless programs have no cursor.
    virtual void ShowBusyCursor(BusyKind /*kind*/) {}
    virtual void RestoreCursor() {}

  private:
    friend class ProgressScope;
    std::atomic<int> progress_depth_{0};
};

// Held for the length of a long operation that reports progress (loading, building, sorting).
// When the outermost one ends, however it ends (an exception included), the progress display
// is hidden; nested operations leave it to their caller, so it does not flicker in between.
class ProgressScope {
  public:
    explicit ProgressScope(Ui& ui) : ui_(ui) { ++ui_.progress_depth_; }
    ~ProgressScope() {
        if (--ui_.progress_depth_ == 0) ui_.HideProgress();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    Ui& ui_;
};

// Shows a busy cursor for its lifetime, restored however the work ends.
class BusyCursor {
  public:
    explicit BusyCursor(Ui& ui, BusyKind kind = BusyKind::Wait) : ui_(ui) {
        ui_.ShowBusyCursor(kind);
    }
    ~BusyCursor() { ui_.RestoreCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    Ui& ui_;
};

// Answers every question with a fixed answer and ignores progress.
class HeadlessUi : public Ui {
  public:
    explicit HeadlessUi(UiAnswer answer = UiAnswer::No) : answer_(answer) {}
    UiAnswer AskYesNoCancel(const std::string&) override { return answer_; }
    void ShowInformation(const std::string&) override {}
    void SetProgressText(const std::string&) override {}
    void SetProgressPosition(int) override {}

  private:
    UiAnswer answer_;
};

}  // namespace zentyl

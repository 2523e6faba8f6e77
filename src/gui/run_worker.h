#pragma once
#include <QObject>
#include <QThread>
#include <atomic>
#include <exception>
#include <functional>

namespace zentyl {

// What the status bar shows during a run; written on the worker, read by the window's timers.
struct RunCounters {
    std::atomic<int> Messages{0};
    std::atomic<int> Warnings{0};
    std::atomic<int> Errors{0};
    std::atomic<int> Pending{0};
    std::atomic<int> Active{0};
    std::atomic<double> LastLineDays{0};  // time of the last protocol line
};

// One long-lived thread for the exchanges of all runs, so that the serial port and the socket,
// which are created on the thread that first uses them, always stay on that thread.
class RunWorker : public QObject {
    Q_OBJECT
  public:
    explicit RunWorker(QObject* parent = nullptr);
    ~RunWorker() override;
    // Runs `exchange` on the worker thread; Finished follows on the window thread.
    void Start(std::function<void()> exchange);
    bool Running() const { return running_; }

  signals:
    // The exchange returned; `failure` holds what escaped it, if anything.
    void Finished(std::exception_ptr failure);

  private:
    QThread thread_;
    QObject* runner_;
    bool running_ = false;
};

}  // namespace zentyl

Q_DECLARE_METATYPE(std::exception_ptr)

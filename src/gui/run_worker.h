#pragma once
#include <QObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

#include "core/platform/pump.h"

namespace zentyl {

// What the status bar shows during a run; written by the worker, read by the window's timers.
struct RunCounters {
    std::atomic<int> Messages{0};
    std::atomic<int> Warnings{0};
    std::atomic<int> Errors{0};
    std::atomic<int> Pending{0};
    std::atomic<int> Active{0};
    std::atomic<double> LastLineDays{0};  // time of the last protocol line
};

// The wait of the worker's exchange: returns early when the channel has data or a stop is
// requested, and then raises ECancelledByUser if the stop flag is set. Before each wait it
// publishes the queue sizes for the status bar.
class WorkerPump : public Pump {
  public:
    explicit WorkerPump(std::atomic<bool>& stop) : stop_(stop) {}
    void PumpWait(int ms) override;
    // Wakes a wait at once (after the stop flag was set).
    void Wake();

    // Waits up to ms for channel input; true when some is readable (set by the exchange).
    std::function<bool(int ms)> WaitReadable;
    // Called on the worker before every wait (publishes queue sizes).
    std::function<void()> BeforeWait;

  private:
    std::atomic<bool>& stop_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

// Runs one exchange on its own thread and reports its end on the window thread.
class RunWorker : public QObject {
    Q_OBJECT
  public:
    explicit RunWorker(QObject* parent = nullptr);
    ~RunWorker() override;
    // Starts `exchange` on a new thread; Finished follows on the caller's thread.
    void Start(std::function<void()> exchange);
    bool Running() const { return running_; }
    // Waits until the thread has ended (used when the program quits).
    void Join();

  signals:
    // The exchange returned; `failure` holds what escaped it, if anything.
    void Finished(std::exception_ptr failure);

  private:
    QThread* thread_ = nullptr;
    bool running_ = false;
};

}  // namespace zentyl

Q_DECLARE_METATYPE(std::exception_ptr)

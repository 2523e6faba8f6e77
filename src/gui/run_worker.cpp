#include "gui/run_worker.h"

#include <chrono>

#include "core/exchange/session_errors.h"

namespace zentyl {

void WorkerPump::PumpWait(int ms) {
    if (BeforeWait) BeforeWait();
    if (!stop_.load()) {
        if (WaitReadable) {
            // Short slices so that a stop is noticed while the channel is silent.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!stop_.load()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0) break;
                if (WaitReadable(static_cast<int>(std::min<long long>(left, 20)))) break;
            }
        } else {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
        }
    }
    if (stop_.load()) throw ECancelledByUser();
}

void WorkerPump::Wake() {
    std::lock_guard lock(mutex_);
    wake_.notify_all();
}

RunWorker::RunWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<std::exception_ptr>();
}

RunWorker::~RunWorker() {
    Join();
}

void RunWorker::Start(std::function<void()> exchange) {
    Join();
    running_ = true;
    thread_ = QThread::create([this, exchange = std::move(exchange)] {
        std::exception_ptr failure;
        try {
            exchange();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                Join();
                emit Finished(failure);
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}

void RunWorker::Join() {
    if (thread_ == nullptr) return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    running_ = false;
}

}  // namespace zentyl

/*
 * Runs exchanges through an event loop on a second thread and reports each result back on the
 * thread of the RunWorker. runner_ is only an address there: closures invoked on it execute on
 * thread_.
 */
#include "gui/run_worker.h"

namespace zentyl {

// runner_ has no parent, since Qt refuses to move an object that has one.
RunWorker::RunWorker(QObject* parent) : QObject(parent), runner_(new QObject) {
    qRegisterMetaType<std::exception_ptr>();
    runner_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, runner_, &QObject::deleteLater);
    thread_.start();
}

RunWorker::~RunWorker() {
    // Waits for an exchange under way; the caller has requested a stop first.
    thread_.quit();
    thread_.wait();
}

void RunWorker::Start(std::function<void()> exchange) {
    running_ = true;
    QMetaObject::invokeMethod(runner_, [this, exchange = std::move(exchange)] {
        std::exception_ptr failure;
        try {
            exchange();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                // Cleared before the signal, so a slot of Finished already sees Running() as
                // false.
                running_ = false;
                emit Finished(failure);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace zentyl

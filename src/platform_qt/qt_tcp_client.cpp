/*
 * Wraps a QTcpSocket in blocking calls with time limits, so no signals are needed. Connect must
 * succeed before data can move; Send and Receive return a number of bytes, 0 when nothing was
 * done, or -1 when they find the connection gone, and error_ then holds the reason. Lost makes
 * that decision and expects a socket to exist, which its callers ensure through IsOpen.
 */
#include "platform_qt/qt_tcp_client.h"

#include <QTcpSocket>

namespace zentyl {
namespace {
constexpr int kSendTimeoutMs = 5000;
}

QtTcpClient::QtTcpClient() = default;
QtTcpClient::~QtTcpClient() = default;

bool QtTcpClient::Connect(const std::string& host, int port, int timeout_ms) {
    Close();
    socket_ = std::make_unique<QTcpSocket>();
    // Checked before the cast to 16 bits, which would turn 65536 into 0.
    if (port < 1 || port > 65535) {
        error_ = "Invalid port " + std::to_string(port);
        return false;
    }
    socket_->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    // Qt takes -1 as no time limit, so negative values become 0.
    if (!socket_->waitForConnected(timeout_ms < 0 ? 0 : timeout_ms)) {
        error_ = socket_->errorString().toStdString();
        socket_->abort();
        return false;
    }
    error_.clear();
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // small frames, go at once
    return true;
}

void QtTcpClient::Close() {
    if (!socket_) return;
    socket_->abort();
    socket_.reset();
}

bool QtTcpClient::IsOpen() const {
    // Bytes that arrived before the peer closed still count as an open line until read.
    return socket_ &&
           (socket_->state() == QAbstractSocket::ConnectedState || socket_->bytesAvailable() > 0);
}

bool QtTcpClient::Lost() {
    if (socket_->state() == QAbstractSocket::ConnectedState) return false;
    // Keeps the first reason found; a successful Connect clears it.
    if (error_.empty()) error_ = socket_->errorString().toStdString();
    return true;
}

int QtTcpClient::Send(const std::uint8_t* bytes, int count) {
    if (!IsOpen() || count <= 0) return 0;
    const qint64 n = socket_->write(reinterpret_cast<const char*>(bytes), count);
    if (n < 0) return Lost() ? -1 : 0;
    // The limit applies to each wait, so a long block that keeps moving may take more than 5
    // seconds.
    while (socket_->bytesToWrite() > 0 && socket_->waitForBytesWritten(kSendTimeoutMs)) {
    }
    if (Lost()) {
        socket_->abort();  // what is left unread is no longer wanted
        return -1;
    }
    return static_cast<int>(n);
}

int QtTcpClient::Receive(std::uint8_t* destination, int max) {
    if (!IsOpen() || max <= 0) return 0;
    if (socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesAvailable() < max)
        socket_->waitForReadyRead(0);
    // Bytes received before the peer closed are handed out first; -1 comes only once they are used
    // up.
    if (socket_->bytesAvailable() == 0) return Lost() ? -1 : 0;
    const qint64 n = socket_->read(reinterpret_cast<char*>(destination), max);
    return n < 0 ? 0 : static_cast<int>(n);
}

bool QtTcpClient::WaitForReadable(int ms) {
    if (!IsOpen()) return false;
    if (socket_->bytesAvailable() > 0) return true;
    const bool ready = socket_->waitForReadyRead(ms < 0 ? 0 : ms);
    if (!ready && socket_->state() != QAbstractSocket::ConnectedState) Lost();
    // A connection that ended also gives true, so the caller does not mistake it for a timeout.
    return ready || !IsOpen();
}

}  // namespace zentyl

#include "platform_qt/qt_serial_port.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <termios.h>
#endif

namespace zentyl {
namespace {

// Write timeout of the line: 100 ms per byte plus one second.
int WriteTimeoutMs(int count) {
    return 1000 + 100 * count;
}

// Qt reports a read of nothing from a hung-up device as a plain read error; the descriptor
// tells whether the device is really gone (a closed pseudo-terminal, an unplugged adapter).
bool HungUp([[maybe_unused]] QSerialPort& port) {
#ifdef Q_OS_UNIX
    pollfd p{static_cast<int>(port.handle()), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    return true;
#endif
}

// Why the line went, in the operator's language: Qt's own texts here are the C library's English
// ("Inappropriate ioctl for device") and would end a Russian protocol line.
std::string LossReason(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return "устройство не найдено";
        case QSerialPort::PermissionError:
            return "нет прав доступа к порту";
        default:
            return "устройство отключено";
    }
}

}  // namespace

QtSerialPort::QtSerialPort() = default;
QtSerialPort::~QtSerialPort() = default;

bool QtSerialPort::Open(const std::string& name, int baud) {
    if (!port_) port_ = std::make_unique<QSerialPort>();
    Close();
    name_ = name;
    baud_ = baud;
    port_->setPortName(QString::fromStdString(name));
    port_->setBaudRate(baud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        error_ = port_->errorString().toStdString();
        port_->clearError();
        return false;
    }
    error_.clear();
    // A pseudo-terminal or a bare adapter has no modem lines: that is no reason to fail.
    SetRts(true);
    SetDtr(true);
    return true;
}

void QtSerialPort::Close() {
    loss_unreported_ = false;
    if (port_ && port_->isOpen()) port_->close();
    if (port_) port_->clearError();
}

bool QtSerialPort::IsOpen() const {
    return port_ && port_->isOpen();
}

bool QtSerialPort::SetDtr(bool on) {
    if (!IsOpen()) return false;
    bool ok = port_->setDataTerminalReady(on);
    port_->clearError();
#ifdef Q_OS_UNIX
    // A line without modem-control calls (a pseudo-terminal) still takes the terminal
    // interface's own way: output speed 0 hangs up (drops DTR), the old speed raises it again.
    if (!ok) {
        const int fd = static_cast<int>(port_->handle());
        termios tio{};
        if (tcgetattr(fd, &tio) == 0) {
            if (!on && cfgetospeed(&tio) != B0) {
                dtr_saved_speed_ = cfgetospeed(&tio);
                cfsetospeed(&tio, B0);
                ok = tcsetattr(fd, TCSANOW, &tio) == 0;
            } else if (on && cfgetospeed(&tio) == B0 && dtr_saved_speed_ != 0) {
                cfsetospeed(&tio, static_cast<speed_t>(dtr_saved_speed_));
                ok = tcsetattr(fd, TCSANOW, &tio) == 0;
            }
        }
    }
#endif
    return ok;
}

bool QtSerialPort::SetRts(bool on) {
    if (!IsOpen()) return false;
    const bool ok = port_->setRequestToSend(on);
    port_->clearError();
    return ok;
}

void QtSerialPort::PurgeInput() {
    if (!IsOpen()) return;
    port_->clear(QSerialPort::Input);
    port_->clearError();
}

void QtSerialPort::PurgeOutput() {
    if (!IsOpen()) return;
    port_->clear(QSerialPort::Output);
    port_->clearError();
}

bool QtSerialPort::DeviceLost() {
    const QSerialPort::SerialPortError error = port_->error();
    bool lost = error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError ||
                error == QSerialPort::PermissionError;
    if (!lost && (error == QSerialPort::ReadError || error == QSerialPort::WriteError ||
                  error == QSerialPort::UnknownError))
        lost = HungUp(*port_);
    if (!lost) {
        port_->clearError();
        return false;
    }
    error_ = LossReason(error);
    port_->close();
    port_->clearError();
    return true;
}

int QtSerialPort::ReportLoss() {
    if (!loss_unreported_) return 0;
    loss_unreported_ = false;
    return -1;
}

int QtSerialPort::Write(const std::uint8_t* bytes, int count) {
    if (!IsOpen()) return ReportLoss();
    if (count <= 0) return 0;
    const qint64 written = port_->write(reinterpret_cast<const char*>(bytes), count);
    if (written < 0) return DeviceLost() ? -1 : 0;
    if (!port_->waitForBytesWritten(WriteTimeoutMs(count)) && DeviceLost()) return -1;
    return static_cast<int>(written);
}

int QtSerialPort::Read(std::uint8_t* destination, int max) {
    if (!IsOpen()) return ReportLoss();
    if (max <= 0) return 0;
    if (port_->bytesAvailable() < max) port_->waitForReadyRead(0);
    if (port_->bytesAvailable() == 0 && DeviceLost()) return -1;
    const qint64 n = port_->read(reinterpret_cast<char*>(destination), max);
    return n < 0 ? 0 : static_cast<int>(n);
}

bool QtSerialPort::WaitForReadable(int ms) {
    if (!IsOpen()) return false;
    if (port_->bytesAvailable() > 0) return true;
    const bool ready = port_->waitForReadyRead(ms < 0 ? 0 : ms);
    // A vanished device wakes the wait at once with an error: close the port now so that the
    // caller sees it instead of waiting again, and have the next Read or Write report it.
    if (!ready && DeviceLost()) {
        loss_unreported_ = true;
        return true;
    }
    return ready;
}

std::vector<std::string> QtPortLister::ListPorts() {
    std::vector<std::string> names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names.push_back(info.portName().toStdString());
    return names;
}

}  // namespace zentyl

#pragma once
// One pseudo-terminal standing in for a serial port. The simulator keeps its own descriptor of
// the terminal side open, so the device survives a client closing and reopening the port, and
// reads the client's line settings (its speed) through it.
#include <string>

namespace zentyl::sim {

class PtyLine {
  public:
    // Creates the pair; throws std::system_error.
    PtyLine();
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    int MasterFd() const { return master_; }
    const std::string& Path() const { return path_; }
    bool IsOpen() const { return master_ >= 0; }
    // The speed the client's port is set to (bit/s), 0 when it is none of the usual ones.
    int ClientSpeed() const;
    // The client set its output speed to 0: the terminal interface's way of dropping DTR.
    bool ClientDroppedDtr() const;
    // The line disappears: both sides closed, the terminal device is gone.
    void Close();

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

}  // namespace zentyl::sim

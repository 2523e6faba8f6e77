#pragma once
#include <string>

namespace zentyl::testing {

// A pseudo-terminal pair: the program opens SlavePath() as its serial port, the test's device
// talks on the master descriptor (raw, non-blocking). Closing the master makes the port vanish.
class PtyPair {
  public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slave_path_; }
    void CloseMaster();

  private:
    int master_ = -1;
    std::string slave_path_;
};

}  // namespace zentyl::testing

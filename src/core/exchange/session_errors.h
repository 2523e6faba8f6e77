#pragma once
// The session exceptions: plain classes without fields or message, each catcher logs its own
// text.
//   EError                     port list empty, a port that must open did not, GSM registration
//   ENoDevice                  no GSM terminal / concentrator found
//   ETooManyErrors             RunConveyor: error limit reached, or the channel device vanished;
//                              ends one concentrator's exchange
//   EBusy                      dial: line busy
//   ENoCarrier                 ReadComPort saw "NO CARRIER\r\n"
//   ECancelledByUser           PumpWait after a stop request; ends the run
//   EDialTimeIsOver            dial result wait
//   ECancelledByGlobalTimeout  RunConveyor in gate mode: connection older than MaxTime
//   ECancelledByLocalTimeout   RunConveyor in gate mode: channel silent longer than MaxIdle
#include <exception>

namespace zentyl {

class SessionError : public std::exception {
  public:
    const char* what() const noexcept override { return ""; }
};

class EError : public SessionError {};
class ENoDevice : public SessionError {};
class ETooManyErrors : public SessionError {};
class EBusy : public SessionError {};
class ENoCarrier : public SessionError {};
class ECancelledByUser : public SessionError {};
class EDialTimeIsOver : public SessionError {};
class ECancelledByGlobalTimeout : public SessionError {};
class ECancelledByLocalTimeout : public SessionError {};

}  // namespace zentyl

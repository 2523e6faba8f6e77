#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/exchange/frame.h"

namespace zentyl {

class TNode;
struct RequestRecord;

// Claims an answer: given the request with the candidate answer in its answer area.
using MatchRoutine = bool (*)(const RequestRecord& request);
// Handles a matched answer: gets a copy of the request whose answer area holds the answer (its
// Frame at offset 8). The request has already left the ActiveQueue and the answer the
// AnswerQueue. It may log, store results on Node, count ErrorCount / GoodAnswerCount and queue
// follow-up requests; changes to the copy go nowhere.
using AnswerHandler = std::function<void(RequestRecord& request)>;

// One queued request. Times are milliseconds of the monotonic clock.
struct RequestRecord {
    FrameArea frame{};   // as sent: Envelope at 0 in gate mode, else 8 zero bytes + Frame at 8
    FrameArea answer{};  // the matched answer, same layout
    int Attempts = 0;    // sends left
    std::optional<std::int64_t> SentAt;  // moment of the last send; empty: not sent yet
    std::int64_t Timeout = 0;            // answer timeout after a send, ms
    bool ExpectAnswer = true;            // false: the log's 'NoAnswer' kind
    TNode* Node = nullptr;               // not owned
    MatchRoutine Match = nullptr;
    AnswerHandler Handler;
    std::string FrameImage;  // image of the Frame (not of the Envelope), at most 255 characters
};

// One cut frame whose checksum passed; same layout as the frame area.
struct AnswerRecord {
    FrameArea frame{};
};

// Frame rule: the answer Frame's receiver equals the request Frame's sender. Every request is
// sent as 0xFFFF, so the oldest active request claims the first answer to the program.
bool MatchFrame(const RequestRecord& request);
// Envelope rule: same sequence number and same gate port.
bool MatchEnvelope(const RequestRecord& request);

}  // namespace zentyl

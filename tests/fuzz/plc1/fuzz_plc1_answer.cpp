// Random answers to random PLC-I requests through HandlePlcIAnswer and the meter data match.
// Input: [flags][request length][request payload...][answer payload...]. The answer Frame is
// sealed unless flag bit 0 asks for a damaged one, so every answer code's dispatch is reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/exchange/frame.h"
#include "core/exchange/request_record.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/platform/clock.h"
#include "core/plc1/answer_handler.h"
#include "tests/support/frame_builders.h"

namespace {

using namespace zentyl;

class FixedClock : public Clock {
  public:
    std::int64_t MonotonicMs() override { return 0; }
    DateTime Now() override { return DateTime(40000.5); }
    void Sleep(int) override {}
};

// Stands in for the table's decoder: one line per whole record, so merging gets exercised.
std::vector<std::string> Lines(const std::uint8_t* payload, int length, bool) {
    std::vector<std::string> lines;
    for (int i = 3; i + 11 <= length; i += 11) {
        lines.push_back("SUM-20" + std::to_string(payload[i + 10] % 100) + ".0" +
                        std::to_string(payload[i + 9] % 10) +
                        ".01-0000=" + std::to_string(payload[i + 1] * 256 + payload[i + 2]));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t request_size = data[1];
    data += 2;
    size -= 2;
    const auto [request, answer] =
        testing::FramesFromFuzz(data, size, request_size, (flags & 0x01) != 0, (flags >> 4) % 9);

    RequestRecord record;
    std::copy(request.bytes.begin(), request.bytes.end(), record.frame.begin() + 8);
    std::copy(answer.bytes.begin(), answer.bytes.end(), record.answer.begin() + 8);
    if (flags & 0x02) {
        record.answer[5] = flags & 0x04 ? 0 : 1;  // the gate's length field
    }
    record.ExpectAnswer = (flags & 0x08) != 0;
    record.FrameImage = FrameImage(request);

    auto root = TNode::CreateRoot();
    TNode* node = TNode::Create(*root);
    node->SetPropsText(std::string("TYPE=PLC_I_METER\nADDR=5\n") +
                       (flags & 0x20 ? "DEXT=YES\nSUM-2011.01.01-0000=00019990\n" : "") +
                       (flags & 0x40 ? "HOST_SAVE=YES\nTIMEDATE=ZZ\n" : "TIMEDATE=3B171C010C\n"));
    record.Node = (flags & 0x80) ? nullptr : node;

    FixedClock clock;
    ByteCounters counters;
    RunLog log(clock, counters);
    int errors = 0;
    int good = 0;
    PlcIAnswerContext ctx{log, errors, good, (flags & 0x02) != 0, Lines};
    PlcIAnswerFits(&record.frame[8], &record.answer[8]);
    HandlePlcIAnswer(ctx, record);
    return 0;
}

// Random answers to random PLC-II requests through the PLC-II answer handlers and the match
// rule. Input: [flags][handler][request length][request payload...][answer payload...]. The
// answer Frame is sealed unless flag bit 0 asks for a damaged one; bit 1 is gate mode (bit 2:
// the gate's empty answer); bits 4-5 choose the request's node (segment, mailbox, command,
// none); bit 6 holds the M key; bit 7 gives the run a segment template.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/network_survey.h"
#include "core/plc2/queue.h"
#include "tests/support/exchange_rig.h"
#include "tests/support/fake_channels.h"
#include "tests/support/frame_builders.h"
#include "tests/support/virtual_clock.h"

namespace {

using namespace zentyl;

constexpr PlcIIHandler kHandlers[] = {
    HandlePlcIIAnswer,     HandleDataAutoPage,        HandleSignalPage,
    HandleSetParentAnswer, HandleSetParentListAnswer, HandleNodeListPage,
    HandleNodeTreePage,    HandleParentTablePage,     HandleDuplicatesPage};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t flags = data[0];
    const PlcIIHandler handler = kHandlers[data[1] % std::size(kHandlers)];
    const std::size_t request_size = data[2];
    data += 3;
    size -= 3;
    const auto [request, answer] =
        testing::FramesFromFuzz(data, size, request_size, (flags & 0x01) != 0, (flags >> 4) % 9);

    auto root = TNode::CreateRoot();
    TNode* concentrator = TNode::Create(*root);
    concentrator->SetPropsText("TYPE=PLC_II_CONCENTRATOR\nADDR=2F01");
    TNode* command = TNode::Create(*concentrator);
    command->SetPropsText("TYPE=COMMAND\nRUN=GET_DATA_AUTO");
    TNode* mailbox = TNode::Create(*concentrator);
    mailbox->SetPropsText("TYPE=MAILBOX\nADDR=0012A0B1\nPROTOCOL=E-440");
    TNode* segment = TNode::Create(*mailbox);
    segment->SetPropsText("TYPE=SEGMENT\nRUN=GET_ENERGY\nANS=01\nTIMEDATE=02");
    TNode* nodes[] = {segment, mailbox, command, nullptr};

    testing::ExchangeRig<testing::VirtualClock, testing::FakeSerialPort, testing::FakeTcpClient>
        rig;
    ChannelSession& session = rig.session;
    session.GateMode = (flags & 0x02) != 0;
    Conveyor& conveyor = rig.conveyor;
    PlcIIRunLists lists;
    lists.DuplicatesList = {"0012A0B1= 2F02R"};
    lists.NodeList = {"0012A0B1"};
    if (flags & 0x80) lists.DataAutoMap = {";TYPE=SEGMENT; RUN=GET_ENERGY/D;;"};
    const std::vector<std::string> info = {"0012A0B2=дом; кв. 1"};
    PlcIIContext ctx{conveyor, lists};
    ctx.info_entries = &info;
    ctx.keys.M = (flags & 0x40) != 0;

    RequestRecord record;
    std::copy(request.bytes.begin(), request.bytes.end(), record.frame.begin() + 8);
    std::copy(answer.bytes.begin(), answer.bytes.end(), record.answer.begin() + 8);
    if (session.GateMode) record.answer[5] = flags & 0x04 ? 0 : 1;
    record.ExpectAnswer = (flags & 0x08) != 0;
    record.Timeout = 200;
    record.Node = nodes[(flags >> 4) & 3];
    record.FrameImage = FrameImage(request);

    PlcIIAnswerFits(&record.frame[8], &record.answer[8]);
    handler(ctx, record);
    // Follow-ups are handled with the same answer, as a concentrator repeating itself would.
    for (int i = 0; i < 4 && i < conveyor.PendingQueue().Count(); ++i) {
        RequestRecord next = conveyor.PendingQueue()[i];
        next.answer = record.answer;
        next.Handler(next);
    }
    return 0;
}

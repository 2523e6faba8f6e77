/*
 * Gives the PLC-II handlers a common view of one answer, with shared checks and log texts.
 * ViewAnswer sets pointers into the request record, and the other routines read IDs, length and
 * code through them. CheckNoAnswer and CheckDamaged decide whether an answer is worth reading, and
 * together with ReportShortAnswer they keep the Conveyor's error and answer counters.
 */
#include "core/plc2/answer_view.h"

#include <algorithm>

#include "core/exchange/conveyor.h"
#include "core/exchange/frame.h"
#include "core/exchange/hex.h"
#include "core/exchange/request_record.h"
#include "core/log/run_log.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc1/frame_mask.h"
#include "core/plc2/plc2_context.h"

namespace zentyl {

std::uint32_t PlcIIAnswer::IdAt(int offset) const {
    const std::uint8_t* p = payload + offset;
    // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not
    // fit a signed int. Bytes 78 56 34 12 give 0x12345678.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t PlcIIAnswer::RequestId() const {
    // The command byte and an ID need 5 payload bytes; a shorter request carries no ID to read at
    // byte 9.
    if (request[7] < 5) return 0;
    const std::uint8_t* p = request + 9;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool PlcIIAnswer::CarriesPassword() const {
    // The namespace is spelled out because this member hides the free function of the same name.
    return zentyl::CarriesPassword(request[8]) || zentyl::CarriesPassword(payload[0]);
}

// The view copies no bytes, so it is valid only as long as the record and its buffers are. The
// concentrator address is taken from the request, not from the answer.
PlcIIAnswer ViewAnswer(const RequestRecord& record) {
    PlcIIAnswer x;
    x.request = &record.frame[kFrameOffsetInArea];
    x.frame = &record.answer[kFrameOffsetInArea];
    x.payload = x.frame + 8;
    x.length = x.frame[7];
    x.concentrator = ReadLe16(&x.request[5]);
    return x;
}

std::string Hex8(std::uint32_t id) {
    // High byte first, so the ID reads as an ordinary number: 0x12 becomes 00000012.
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
        static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    return BytesToHex(bytes, 4, "");
}

std::string Dashed(const std::uint8_t* bytes, int count) {
    return BytesToHex(bytes, count, "-");
}

std::string ConcentratorText(int address) {
    return ConcentratorPrefix(address);
}

void LogInfoLine(PlcIIContext& ctx, const std::string& text) {
    ctx.conveyor.Log().LogMessage(text, LogInfo);
}

std::vector<std::uint32_t> LogNodeListPage(PlcIIContext& ctx, const PlcIIAnswer& page,
                                           int address) {
    // Bytes of an ID cut short at the end of the page are no node.
    const int count = (page.length - 2) / 4;
    LogInfoLine(ctx, ConcentratorText(address) + ", получена страница #" +
                         IntToStr(page.payload[1]) + " со списком из " + IntToStr(count) +
                         " узлов.");
    std::vector<std::uint32_t> ids;
    ids.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        ids.push_back(page.IdAt(2 + 4 * i));
    return ids;
}

bool CheckNoAnswer(PlcIIContext& ctx, const RequestRecord& record) {
    // Outside gate mode there is no envelope to inspect, so silence is not reported here.
    if (!ctx.conveyor.Session().GateMode || ReadLe16(&record.answer[5]) != 0) return false;
    if (!record.ExpectAnswer) {
        LogInfoLine(ctx, "Запрос типа 'NoAnswer' '" + record.FrameImage + "', нет ответа, OK.");
    } else {
        ctx.conveyor.Log().LogMessage("Запрос '" + record.FrameImage + "', нет ответа.", LogError);
        ++ctx.conveyor.ErrorCount;
    }
    return true;
}

namespace {

void LogDamaged(PlcIIContext& ctx, const PlcIIAnswer& x) {
    ++ctx.conveyor.ErrorCount;
    ctx.conveyor.Log().LogMessage(ConcentratorText(x.concentrator) + ", ответ испорчен, (" +
                                      IntToStr(x.length + 9) +
                                      " байт): " + FrameDump(x.frame, x.CarriesPassword(), "-"),
                                  LogError);
}

}  // namespace

bool CheckDamaged(PlcIIContext& ctx, const RequestRecord& record) {
    const PlcIIAnswer x = ViewAnswer(record);
    ++ctx.conveyor.GoodAnswerCount;
    // The payload sum depends on the length byte, so it is computed only once the header CRC fits.
    // The expected sum is the byte right after the payload.
    const bool damaged =
        !CheckHeaderCrc(x.frame) ||
        AdditiveSum(x.payload, static_cast<std::size_t>(x.length)) != x.payload[x.length];
    if (damaged) LogDamaged(ctx, x);
    return damaged;
}

void ReportShortAnswer(PlcIIContext& ctx, const PlcIIAnswer& answer) {
    // Raises ErrorCount although CheckDamaged may already have counted the same answer as
    // received, so one short answer can show in both counters.
    LogDamaged(ctx, answer);
}

}  // namespace zentyl

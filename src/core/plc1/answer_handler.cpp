/*
 * Turns a finished request and its answer into log lines, counter changes and data on the
 * request's node. HandlePlcIAnswer first settles a gate's report of silence, then checks the frame
 * and counts it as an error or a good answer. Dispatch formats a checked answer by its code,
 * passing codes it does not list to LogShortAnswer and what that declines to LogUnlisted. Reading
 * lines and binary data are stored last. PlcIAnswerFits changes nothing; it only compares a
 * request with an answer.
 */
#include "core/plc1/answer_handler.h"

#include "core/exchange/frame.h"
#include "core/exchange/hex.h"
#include "core/exchange/request_record.h"
#include "core/log/run_log.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc1/frame_mask.h"
#include "core/plc1/meter_data.h"
#include "core/plc1/plc1_names.h"

namespace zentyl {
namespace {

// One answer being handled, with the payload of the request it answers.
struct Answer {
    int concentrator;  // the request's receiver
    // The whole frame, header included; payload points 8 bytes further into the same memory.
    const std::uint8_t* frame;
    const std::uint8_t* payload;
    int length;  // of payload
    // Payload of the request, so request[0] is its command code. Like the other pointers it leads
    // into the RequestRecord and owns nothing.
    const std::uint8_t* request;
};

void Info(PlcIAnswerContext& ctx, const std::string& text) {
    ctx.log.LogMessage(text, LogInfo);
}

void InfoLines(PlcIAnswerContext& ctx, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        Info(ctx, line);
}

std::string Prefix(const Answer& answer) {
    return ConcentratorPrefix(answer.concentrator);
}

void LogUnlisted(PlcIAnswerContext& ctx, const Answer& answer) {
    const std::string_view name = PlcICommandName(answer.payload[0]);
    const std::string head = "Поступил ответ на запрос '" + std::string(name) + "' (";
    if (name != kUnknownCommandName) {
        Info(ctx, head + IntToStr(answer.length) +
                      " байт): " + BytesToHex(answer.payload, answer.length, ""));
    } else {
        // The answer's own code has no name here, so the request's code decides whether the dump
        // is masked. The 9 added below counts 8 header bytes and the closing sum: a payload of 4
        // is shown as 13 bytes.
        const bool mask = CarriesPassword(answer.request[0]);
        Info(ctx, head + IntToStr(answer.length + 9) + " байт): " + FrameDump(answer.frame, mask));
    }
}

// Confirmations of one byte and other short answers; false when the code is not one of them.
bool LogShortAnswer(PlcIAnswerContext& ctx, const Answer& answer) {
    const int length = answer.length;
    // A listed code returns true even if its length does not fit and nothing was logged; false
    // would make Dispatch log it again as unlisted.
    switch (answer.payload[0]) {
        case kSetPassword:
            Info(ctx, Prefix(answer) + (length > 1 ? ", установлен пароль: " : ", пароль снят."));
            return true;
        case kSetPtEnable:
            Info(ctx, Prefix(answer) + (length > 1 ? ", защита паролем снята на одну команду."
                                                   : ", снятие защиты не выполнено!"));
            return true;
        case kCommProtected:
            if (length == 1) {
                Info(ctx, Prefix(answer) + " защищён паролем, для выполнения команды '" +
                              std::string(PlcICommandName(answer.request[0])) + "'");
                Info(ctx, "  требуется предварительно снять защиту командой 'SET_PTENABLE'!");
            }
            return true;
        case kGetPlcEmpty:
            if (length == 2)
                Info(ctx, Prefix(answer) +
                              ", свободных ячеек в PLC-буфере: " + IntToStr(answer.payload[1]));
            return true;
        case kGetFp:
            if (length == 5) {
                // The fingerprint is shown in reverse byte order: 01 02 03 04 after the code
                // becomes 04.03.02.01.
                const std::uint8_t fp[4] = {answer.payload[4], answer.payload[3], answer.payload[2],
                                            answer.payload[1]};
                Info(ctx,
                     Prefix(answer) + ", отпечаток ключа шифрования: " + BytesToHex(fp, 4, "."));
            }
            return true;
        case kSetClearDevFile:
            if (length == 1) {
                // The answer is only a code, so the meter number comes from the request, low byte
                // first: 52 and 18 give 52 + 256 * 18 = 4660.
                Info(ctx, Prefix(answer) + ", счётчик " +
                              IntToStr(answer.request[1] + 256 * answer.request[2]) +
                              ", память очищена.");
            }
            return true;
        case kSetHotReset:
            if (length == 1) Info(ctx, Prefix(answer) + ", перезагрузка произведена.");
            return true;
        case kFormat:
            if (length == 1) Info(ctx, Prefix(answer) + ", память последних месяцев очищена.");
            return true;
        case kSetClearLp:
            if (length == 1) Info(ctx, Prefix(answer) + ", память последних пакетов очищена.");
            return true;
        default:
            return false;
    }
}

void Dispatch(PlcIAnswerContext& ctx, const Answer& answer, TNode* node) {
    const int length = answer.length;
    switch (answer.payload[0]) {
        case kGetLastPacket:
        case kGetMStack:
            Info(ctx, MeterDataLine(answer.concentrator, length, answer.request));
            if (node) UpdateMeterStamp(*node, answer.frame);
            return;
        case kGetConfig:
            // ConfigLines reads p[1] to p[3] without knowing the length, so the exact size is
            // checked here. The other fixed-size answers below follow the same pattern, and one of
            // another length is dropped without a log line.
            if (length == 4) InfoLines(ctx, ConfigLines(answer.concentrator, answer.payload));
            return;
        case kGetTimeDate:
            if (length == 8) Info(ctx, ClockLine(answer.concentrator, answer.payload, true));
            return;
        case kGetRestartTimeDate:
            if (length == 8) Info(ctx, ClockLine(answer.concentrator, answer.payload, false));
            return;
        case kGetVerInfo:
            Info(ctx, Prefix(answer) + ", версия микропрограммы: '" +
                          DeviceText(answer.payload + 1, length - 1) + "'.");
            return;
        case kGetAddr:
            if (length == 3)
                Info(ctx, "Адрес концентратора: " +
                              Hex4(answer.payload[1] + 256 * answer.payload[2]) + ".");
            return;
        case kGetBaudRate:
            if (length == 2) Info(ctx, BaudRateLine(answer.payload));
            return;
        case kGetBillingDay:
            if (length == 2)
                Info(ctx, "Расчётный день: " +
                              IntToStr(static_cast<std::int8_t>(answer.payload[1])) + ".");
            return;
        case kGetLineState:
            // 103 bytes are the code plus three blocks of 34, each holding 16 two-byte levels and
            // a two-byte correction.
            if (length == 103) InfoLines(ctx, LineStateLines(answer.concentrator, answer.payload));
            return;
        case kGetMem:
            Info(ctx, MemoryDumpLine(answer.concentrator, answer.payload, length, answer.request));
            return;
        default:
            if (!LogShortAnswer(ctx, answer)) LogUnlisted(ctx, answer);
    }
}

}  // namespace

void HandlePlcIAnswer(PlcIAnswerContext& ctx, RequestRecord& record) {
    const std::uint8_t* request_frame = &record.frame[kFrameOffsetInArea];
    const std::uint8_t* answer_frame = &record.answer[kFrameOffsetInArea];
    const int concentrator = ReadLe16(&request_frame[5]);
    if (ctx.gate_mode && ReadLe16(&record.answer[5]) == 0) {
        // The gate reports that the device behind it stayed silent.
        if (!record.ExpectAnswer) {
            Info(ctx, "Запрос типа 'NoAnswer' '" + record.FrameImage + "', нет ответа, OK.");
        } else {
            ctx.log.LogMessage("Запрос '" + record.FrameImage + "', нет ответа.", LogError);
            ++ctx.error_count;
        }
        return;
    }
    const int length = answer_frame[7];
    // The payload is summed only after the header check passes, because || stops at the first
    // failure. With a length of 3, bytes 8 to 10 are summed and compared with byte 11.
    if (!CheckHeaderCrc(answer_frame) ||
        AdditiveSum(answer_frame + 8, static_cast<std::size_t>(length)) !=
            answer_frame[8 + length]) {
        ++ctx.error_count;
        // Either code is enough to mask the dump: in a damaged frame the answer's code byte may
        // itself be wrong, so the request's code is consulted too.
        const bool mask = CarriesPassword(request_frame[8]) || CarriesPassword(answer_frame[8]);
        ctx.log.LogMessage(ConcentratorPrefix(concentrator) + ", ответ испорчен, (" +
                               IntToStr(length + 9) + " байт): " + FrameDump(answer_frame, mask),
                           LogError);
        return;
    }
    ++ctx.good_answer_count;
    const Answer answer{concentrator, answer_frame, answer_frame + 8, length, request_frame + 8};
    Dispatch(ctx, answer, record.Node);
    TNode* node = record.Node;
    // A record may come without a node. Both storage calls run for each node with a cell handler
    // and choose by its DEXT property what to keep; the hex text includes the answer code.
    if (node && node->HasCellHandler()) {
        StoreReadingLines(*node, answer_frame, ctx.make_reading_lines);
        StoreBinData(*node, BytesToHex(answer.payload, length, ""));
    }
}

bool PlcIAnswerFits(const std::uint8_t* request, const std::uint8_t* answer) {
    const std::uint8_t code = request[8];
    const int length = answer[7];
    // A password refusal carries its own code instead of the request's, so it must be accepted
    // before the codes are compared.
    if (length >= 1 && answer[8] == kCommProtected) return true;
    if (length < 1 || answer[8] != code) return false;
    if (code != kGetMStack && code != kGetLastPacket) return true;
    // A "no data" answer carries the code alone.
    if (length == 1) return true;
    // Bytes 9 and 10 hold the meter number in both frames. A length of 2 carries only half of it
    // and never fits.
    return length >= 3 && answer[9] == request[9] && answer[10] == request[10];
}

}  // namespace zentyl

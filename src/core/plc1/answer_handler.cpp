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

// One answer being handled: a = request receiver, p/l = answer payload, q = request payload.
struct Answer {
    int a;
    const std::uint8_t* frame;
    const std::uint8_t* p;
    int l;
    const std::uint8_t* q;
};

void Info(PlcIAnswerContext& ctx, const std::string& text) {
    ctx.log.LogMessage(text, LogInfo);
}

void InfoLines(PlcIAnswerContext& ctx, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        Info(ctx, line);
}

std::string Prefix(const Answer& x) {
    return ConcentratorPrefix(x.a);
}

void LogUnlisted(PlcIAnswerContext& ctx, const Answer& x) {
    const std::string_view name = PlcICommandName(x.p[0]);
    const std::string head = "Поступил ответ на запрос '" + std::string(name) + "' (";
    if (name != UnknownCommandName) {
        Info(ctx, head + IntToStr(x.l) + " байт): " + BytesToHex(x.p, x.l, ""));
    } else {
        const bool mask = CarriesPassword(x.q[0]);
        Info(ctx, head + IntToStr(x.l + 9) + " байт): " + FrameDump(x.frame, mask));
    }
}

// Confirmations of one byte and other short answers; false when the code is not one of them.
bool LogShortAnswer(PlcIAnswerContext& ctx, const Answer& x) {
    const int l = x.l;
    switch (x.p[0]) {
        case kSetPassword:
            Info(ctx, Prefix(x) + (l > 1 ? ", установлен пароль: " : ", пароль снят."));
            return true;
        case kSetPtEnable:
            Info(ctx, Prefix(x) + (l > 1 ? ", защита паролем снята на одну команду."
                                         : ", снятие защиты не выполнено!"));
            return true;
        case kCommProtected:
            if (l == 1) {
                Info(ctx, Prefix(x) + " защищён паролем, для выполнения команды '" +
                              std::string(PlcICommandName(x.q[0])) + "'");
                Info(ctx, "  требуется предварительно снять защиту командой 'SET_PTENABLE'!");
            }
            return true;
        case kGetPlcEmpty:
            if (l == 2)
                Info(ctx, Prefix(x) + ", свободных ячеек в PLC-буфере: " + IntToStr(x.p[1]));
            return true;
        case kGetFp:
            if (l == 5) {
                const std::uint8_t fp[4] = {x.p[4], x.p[3], x.p[2], x.p[1]};
                Info(ctx, Prefix(x) + ", отпечаток ключа шифрования: " + BytesToHex(fp, 4, "."));
            }
            return true;
        case kSetClearDevFile:
            if (l == 1) {
                Info(ctx, Prefix(x) + ", счётчик " + IntToStr(x.q[1] + 256 * x.q[2]) +
                              ", память очищена.");
            }
            return true;
        case kSetHotReset:
            if (l == 1) Info(ctx, Prefix(x) + ", перезагрузка произведена.");
            return true;
        case kFormat:
            if (l == 1) Info(ctx, Prefix(x) + ", память последних месяцев очищена.");
            return true;
        case kSetClearLp:
            if (l == 1) Info(ctx, Prefix(x) + ", память последних пакетов очищена.");
            return true;
        default:
            return false;
    }
}

void Dispatch(PlcIAnswerContext& ctx, const Answer& x, TNode* node) {
    const int l = x.l;
    switch (x.p[0]) {
        case kGetLastPacket:
        case kGetMStack:
            Info(ctx, MeterDataLine(x.a, l, x.q));
            if (node) UpdateMeterStamp(*node, x.frame);
            return;
        case kGetConfig:
            if (l == 4) InfoLines(ctx, ConfigLines(x.a, x.p));
            return;
        case kGetTimeDate:
            if (l == 8) Info(ctx, ClockLine(x.a, x.p, true));
            return;
        case kGetRestartTimeDate:
            if (l == 8) Info(ctx, ClockLine(x.a, x.p, false));
            return;
        case kGetVerInfo:
            Info(ctx, Prefix(x) + ", версия микропрограммы: '" + DeviceText(x.p + 1, l - 1) + "'.");
            return;
        case kGetAddr:
            if (l == 3) Info(ctx, "Адрес концентратора: " + Hex4(x.p[1] + 256 * x.p[2]) + ".");
            return;
        case kGetBaudRate:
            if (l == 2) Info(ctx, BaudRateLine(x.p));
            return;
        case kGetBillingDay:
            if (l == 2)
                Info(ctx, "Расчётный день: " + IntToStr(static_cast<std::int8_t>(x.p[1])) + ".");
            return;
        case kGetLineState:
            if (l == 103) InfoLines(ctx, LineStateLines(x.a, x.p));
            return;
        case kGetMem:
            Info(ctx, MemoryDumpLine(x.a, x.p, l, x.q));
            return;
        default:
            if (!LogShortAnswer(ctx, x)) LogUnlisted(ctx, x);
    }
}

}  // namespace

void HandlePlcIAnswer(PlcIAnswerContext& ctx, RequestRecord& record) {
    const std::uint8_t* request = &record.frame[FrameOffsetInArea];
    const std::uint8_t* answer = &record.answer[FrameOffsetInArea];
    const int a = ReadLe16(&request[5]);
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
    const int l = answer[7];
    if (!CheckHeaderCrc(answer) ||
        AdditiveSum(answer + 8, static_cast<std::size_t>(l)) != answer[8 + l]) {
        ++ctx.error_count;
        const bool mask = CarriesPassword(request[8]) || CarriesPassword(answer[8]);
        ctx.log.LogMessage(ConcentratorPrefix(a) + ", ответ испорчен, (" + IntToStr(l + 9) +
                               " байт): " + FrameDump(answer, mask),
                           LogError);
        return;
    }
    ++ctx.good_answer_count;
    const Answer x{a, answer, answer + 8, l, request + 8};
    Dispatch(ctx, x, record.Node);
    TNode* node = record.Node;
    if (node && node->HasCellHandler()) {
        StoreReadingLines(*node, answer, ctx.make_reading_lines);
        StoreBinData(*node, BytesToHex(x.p, l, ""));
    }
}

bool PlcIAnswerFits(const std::uint8_t* request, const std::uint8_t* answer) {
    const std::uint8_t code = request[8];
    const int l = answer[7];
    if (l >= 1 && answer[8] == kCommProtected) return true;
    if (l < 1 || answer[8] != code) return false;
    if (code != kGetMStack && code != kGetLastPacket) return true;
    // A "no data" answer carries the code alone.
    if (l == 1) return true;
    return l >= 3 && answer[9] == request[9] && answer[10] == request[10];
}

}  // namespace zentyl

/*
 * Turns a received PLC-II answer into log lines for the operator. HandlePlcIIAnswer first sorts
 * out silence and damage, then views the frame and passes it to Dispatch, which picks the text by
 * the answer code in payload[0]. Mailbox codes go on to HandleMailboxAnswer with the request's
 * node, short acknowledgements to LogConfirmation, and what is left to LogDefault. The length
 * tests in Dispatch and its helpers guard the payload reads, so a new case needs its own test
 * before it reads past the code.
 */
#include "core/plc2/answer_handler.h"

#include "core/exchange/request_record.h"
#include "core/model/text.h"
#include "core/plc1/answer_lines.h"
#include "core/plc1/frame_mask.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"

namespace zentyl {
namespace {

void Blank(PlcIIContext& ctx) {
    LogInfoLine(ctx, " ");
}

std::string Prefix(const PlcIIAnswer& x) {
    return ConcentratorText(x.concentrator);
}

std::string IdList(const PlcIIAnswer& x) {
    std::string list;
    // IDs start after the code and the page number, and only whole ones are listed: a length of 10
    // gives the IDs at 2 and 6, a length of 9 only the one at 2.
    for (int offset = 2; offset + 4 <= x.length; offset += 4) {
        if (!list.empty()) list += '+';
        list += Hex8(x.IdAt(offset));
    }
    return list;
}

void LogDefault(PlcIIContext& ctx, const PlcIIAnswer& x) {
    const std::string_view name = PlcIICommandName(x.Code());
    const std::string head = "Поступил ответ на запрос '" + std::string(name) + "' (";
    if (name != "XXX") {
        std::string bytes = Dashed(x.payload, x.length);
        // Keep the code, hide what a password request or its echo carries.
        if (x.CarriesPassword()) {
            // Starts after the two digits of the code and keeps the dashes, so 0A-31-32 is logged
            // as 0A-**-** and still shows its length.
            for (std::size_t i = 2; i < bytes.size(); ++i) {
                if (bytes[i] != '-') bytes[i] = '*';
            }
        }
        LogInfoLine(ctx, head + IntToStr(x.length) + " байт): " + bytes);
    } else {
        // An unnamed code is dumped as a whole frame: 8 bytes before the payload and 1 checksum
        // byte after it, hence the length plus 9.
        LogInfoLine(ctx, head + IntToStr(x.length + 9) +
                             " байт): " + FrameDump(x.frame, x.CarriesPassword(), "-"));
    }
}

std::string ClockAnswerLine(const PlcIIAnswer& x) {
    // An empty text means the clock bytes do not form a valid time; the raw bytes are logged
    // instead. The caller has already checked for 8 payload bytes, which also covers the weekday
    // at payload[4].
    const std::string when = ClockText(x.payload);
    if (when.empty()) {
        return Prefix(x) +
               ", показания часов/календаря имеют неверный формат: " + Dashed(x.payload, x.length);
    }
    return Prefix(x) + ", показания часов/календаря: " + when + ", " + WeekdayText(x.payload[4]) +
           ".";
}

void LogParent(PlcIIContext& ctx, const PlcIIAnswer& x) {
    // The code and a node ID take 5 bytes. Dispatch lets lengths from 2 up through, so 2 to 4 are
    // reported here before IdAt could read past the payload.
    if (x.length < 5) {
        // A length of 9 is the code, the node ID and four more bytes; other lengths from 5 up take
        // the branch that says there is no parent.
        ReportShortAnswer(ctx, x);
    } else if (x.length == 9) {
        LogInfoLine(
            ctx, Prefix(x) + ", узел " + Hex8(x.IdAt(1)) + ": получен адрес родительского узла.");
    } else {
        LogInfoLine(ctx,
                    Prefix(x) + ", узел " + Hex8(x.IdAt(1)) + ": родительский узел отсутствует.");
    }
}

// Node confirmations and short acknowledgements; false when the code is none of them.
bool LogConfirmation(PlcIIContext& ctx, const PlcIIAnswer& x) {
    const int l = x.length;
    switch (x.Code()) {
        case plc2::kSetAddNode:
            // A known code with another length still returns true, so it is dropped without a line
            // instead of reaching LogDefault. The cases below do the same.
            if (l != 5) return true;
            Blank(ctx);
            LogInfoLine(ctx, Prefix(x) + ": узел " + Hex8(x.IdAt(1)) + " зарегистрирован.");
            return true;
        case plc2::kSetDelNode:
            if (l != 5) return true;
            Blank(ctx);
            LogInfoLine(ctx, Prefix(x) + ": узел " + Hex8(x.IdAt(1)) + " удалён.");
            return true;
        case plc2::kSetClrAllSeg:
            if (l != 1) return true;
            Blank(ctx);
            LogInfoLine(ctx, Prefix(x) + ": все прежние запросы удалены.");
            Blank(ctx);
            return true;
        case plc2::kSetReplaceId:
            // One code byte, the old ID at 1 to 4 and the new ID at 5 to 8.
            if (l != 9) return true;
            Blank(ctx);
            LogInfoLine(ctx, Prefix(x) + ": идентификатор узла " + Hex8(x.IdAt(1)) +
                                 " изменён на " + Hex8(x.IdAt(5)) + ".");
            return true;
        case plc2::kSetClearSt:
            if (l != 1) return true;
            Blank(ctx);
            LogInfoLine(ctx, Prefix(x) + ": файловая система очищена.");
            return true;
        default:
            return false;
    }
}

void Dispatch(PlcIIContext& ctx, const PlcIIAnswer& x, TNode* node) {
    const int l = x.length;
    switch (x.Code()) {
        case plc2::kGetConfig:
            if (l == 2) {
                LogInfoLine(
                    ctx, Prefix(x) + ", параметры конфигурации: " + ConfigModeText(x.payload[1]));
            }
            return;
        case plc2::kGetTimeDate:
            if (l == 8) LogInfoLine(ctx, ClockAnswerLine(x));
            return;
        case plc2::kGetVerInfo:
            // The length is at least 1 here, because HandlePlcIIAnswer turned empty payloads away,
            // so the text length l - 1 cannot be negative.
            LogInfoLine(ctx, Prefix(x) + ", версия микропрограммы: '" +
                                 DeviceText(x.payload + 1, l - 1) + "'.");
            return;
        case plc2::kGetAddr:
            // The address comes low byte first: FF 2F gives 255 + 256 * 47, logged as 2FFF.
            if (l == 3)
                LogInfoLine(
                    ctx, "Адрес концентратора: " + Hex4(x.payload[1] + 256 * x.payload[2]) + ".");
            return;
        case plc2::kGetBaudRate:
            if (l == 2) LogInfoLine(ctx, BaudRateLine(x.payload));
            return;
        case plc2::kGetNlPage:
            if (l > 1) {
                LogInfoLine(ctx, Prefix(x) + ", получена страница #" + IntToStr(x.payload[1]) +
                                     " со списком из узлов: " + IdList(x));
            }
            return;
        case plc2::kGetPList:
            if (l > 1) LogInfoLine(ctx, Prefix(x) + ", получен список родительских узлов.");
            return;
        case plc2::kGetSegNum:
            if (l == 2) {
                LogInfoLine(ctx, Prefix(x) + ", параметры почтового ящика: сегментов " +
                                     IntToStr(x.payload[1]) + ".");
            }
            return;
        case plc2::kGetSegStatus:
        case plc2::kGetSegReq:
        case plc2::kGetSegAns:
            HandleMailboxAnswer(ctx, x, node);
            return;
        case plc2::kGetParent:
            if (l > 1) LogParent(ctx, x);
            return;
        case plc2::kGetLogFile:
            Blank(ctx);
            LogInfoLine(ctx, Prefix(x) + ", лог-файл: " + Dashed(x.payload, l));
            return;
        default:
            // LogConfirmation must be asked first, since its false result is what sends a code to
            // the general dump.
            if (!LogConfirmation(ctx, x)) LogDefault(ctx, x);
    }
}

}  // namespace

// Names the mode from the low four bits: none set is IDLE, 0x0D is MASTER and 0x02 alone is SLAVE.
// Other mixes list their flags, so 0x03 gives "SCAN, SLAVE". Bits 0x20 and 0x80 add ABC and DLS to
// any of these; 0x8D gives "MODE=MASTER, DLS".
std::string ConfigModeText(int flags) {
    const bool scan = flags & 0x01, slave = flags & 0x02, check = flags & 0x04, mail = flags & 0x08;
    std::string text;
    if (!scan && !slave && !check && !mail) {
        text = "MODE=IDLE, ";
    } else if (scan && check && mail && !slave) {
        text = "MODE=MASTER, ";
    } else if (slave && !scan && !check && !mail) {
        text = "MODE=SLAVE, ";
    } else {
        if (scan) text += "SCAN, ";
        if (slave) text += "SLAVE, ";
        if (check) text += "CHECK, ";
        if (mail) text += "MAIL, ";
    }
    if (flags & 0x20) text += "ABC, ";
    if (flags & 0x80) text += "DLS";
    // Each part but DLS ends in a comma and a space. The space has to go first, or the comma
    // behind it would not be found.
    if (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty() && text.back() == ',') text.pop_back();
    return text;
}

void HandlePlcIIAnswer(PlcIIContext& ctx, RequestRecord& record) {
    // The order matters: CheckDamaged counts the answer as received, so a silent device has to be
    // caught before it.
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    // Without a payload there is not even an answer code to read.
    if (x.length < 1) {
        ReportShortAnswer(ctx, x);
        return;
    }
    Dispatch(ctx, x, record.Node);
}

void IgnoreAnswer(PlcIIContext&, RequestRecord&) {}

}  // namespace zentyl

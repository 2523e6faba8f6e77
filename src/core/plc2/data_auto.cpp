/*
 * Finds nodes the task does not know and gives them mailboxes and segments, in two rounds of
 * answers. A node list page makes NewMailboxes add a mailbox for each new ID and queue a
 * configuration request for it; that answer comes back to the same handler, sets PROTOCOL and adds
 * the segments. HandleDataAutoPage tells the rounds apart by the answer code. The templates in
 * DataAutoMap must be loaded before the configuration answers arrive.
 */
#include "core/plc2/data_auto.h"

#include <unordered_set>

#include "core/exchange/conveyor.h"
#include "core/exchange/request_record.h"
#include "core/log/run_log.h"
#include "core/model/codepage.h"
#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/command_file.h"
#include "core/plc2/answer_handler.h"
#include "core/plc2/answer_view.h"
#include "core/plc2/plc2_names.h"
#include "core/plc2/queue.h"

namespace zentyl {
namespace {

TNode* AddChild(TNode& parent, const std::string& props) {
    TNode* child = TNode::Create(parent);
    child->SetPropsText(props);
    child->Level = parent.Level + 1;
    return child;
}

// The first entry whose name matches, in either case of letters, wins. Semicolons in its value
// become line breaks, so "0012ABCD=Block 2;Floor 3" gives two info lines. With KEEP_INFO the lines
// are added to the mailbox's properties as well.
void AttachInfoEntry(PlcIIContext& ctx, TNode& mailbox, const std::string& name) {
    if (!ctx.info_entries) return;
    for (const std::string& entry : *ctx.info_entries) {
        if (entry.find('=') == std::string::npos || !EqualsNoCase(PropName(entry), name)) continue;
        mailbox.SetInfoText(ReplaceAll(Trim(PropValue(entry)), ";", "\n"));
        if (ctx.options && ctx.options->GetPropBool("KEEP_INFO", false)) {
            mailbox.Props.insert(mailbox.Props.end(), mailbox.Info.begin(), mailbox.Info.end());
        }
        return;
    }
}

void NewMailboxes(PlcIIContext& ctx, const PlcIIAnswer& x, TNode& concentrator, int address,
                  const RequestRecord& record) {
    const std::vector<std::uint32_t> ids = LogNodeListPage(ctx, x, address);
    std::unordered_set<std::uint32_t> known;
    for (int i = 0; i < concentrator.ChildCount(); ++i) {
        const TNode& child = *concentrator.Child(i);
        if (child.IsType("MAILBOX"))
            known.insert(static_cast<std::uint32_t>(child.GetPropHex("ADDR", 0)));
    }
    for (const std::uint32_t id : ids) {
        // The insert fails both for a mailbox the task already has and for an ID repeated on this
        // page, so a node gets one mailbox.
        if (!known.insert(id).second) continue;
        const std::string name = Hex8(id);
        TNode* mailbox = AddChild(concentrator, "TYPE=MAILBOX\nADDR=" + name);
        AttachInfoEntry(ctx, *mailbox, name);
        std::uint8_t data[4];
        PutId(data, id);
        // The new mailbox is the request's node, which is how the answer finds it again. The
        // timeout is taken over from the page request.
        QueuePlcIIFrame(ctx, mailbox, HandleDataAutoPage, static_cast<std::uint16_t>(address),
                        plc2::kGetModConfig, data, 4, static_cast<int>(record.Timeout));
    }
}

void AddSegments(PlcIIContext& ctx, TNode& mailbox) {
    const std::string protocol = mailbox.GetProp("PROTOCOL", "XXX");
    // A second configuration answer for the same node must not double its segments.
    if (protocol == "XXX" || mailbox.ChildCount() > 0) return;
    // Templates replace the default segments altogether; the two sets are never mixed.
    if (!ctx.lists.DataAutoMap.empty()) {
        for (const std::string& line : ctx.lists.DataAutoMap)
            AddChild(mailbox, SegmentTemplateText(line));
        return;
    }
    // With keys.M set, the energy request becomes GET_ENERGY/M for E-410 and GET_ENERGY.SUM/M for
    // E-440.
    std::string suffix;
    if (ctx.keys.M && protocol == "E-410") suffix = "/M";
    if (ctx.keys.M && protocol == "E-440") suffix = ".SUM/M";
    AddChild(mailbox, "TYPE=SEGMENT\nRUN=SET_TIMEDATE\nPERIOD=MONTH");
    AddChild(mailbox, "TYPE=SEGMENT\nRUN=GET_TIMEDATE\nPERIOD=WEEK");
    AddChild(mailbox, "TYPE=SEGMENT\nRUN=GET_ENERGY" + suffix + "\nPERIOD=DAY");
}

// PROTOCOL has to be set before AddSegments, which reads it and adds nothing for XXX. An answer
// that is not 8 bytes long leaves PROTOCOL as it was.
void NodeConfiguration(PlcIIContext& ctx, const PlcIIAnswer& x, TNode& mailbox, int address) {
    if (x.length == 8) {
        const std::uint8_t platform = x.payload[6];
        mailbox.SetProp("PROTOCOL", platform == 1 ? "E-410" : platform == 2 ? "E-440" : "XXX");
    }
    LogModuleConfiguration(ctx, x, address);
    AddSegments(ctx, mailbox);
}

}  // namespace

// The revision byte holds two numbers, one in each half: 0x12 is logged as Rev.1.2. Five bytes,
// the code and the ID alone, mean an unknown configuration; other lengths log nothing.
void LogModuleConfiguration(PlcIIContext& ctx, const PlcIIAnswer& x, int address) {
    if (x.length == 8) {
        LogInfoLine(ctx, ConcentratorText(address) + ", получена конфигурация узла " +
                             Hex8(x.IdAt(1)) + ": Rev." + IntToStr(x.payload[5] >> 4) + "." +
                             IntToStr(x.payload[5] & 15) + ", " +
                             std::string(PlatformName(x.payload[6])));
    } else if (x.length == 5) {
        LogInfoLine(ctx, ConcentratorText(address) + ", конфигурация узла " + Hex8(x.IdAt(1)) +
                             " неизвестна");
    }
}

// For example, " ;TYPE=SEGMENT;PERIOD=DAY; " becomes the two lines TYPE=SEGMENT and PERIOD=DAY.
// The cast to unsigned char matters: where char is signed, the bytes of Cyrillic UTF-8 text are
// negative and would be trimmed as blanks.
std::string SegmentTemplateText(const std::string& line) {
    // The reader drops blanks and separators at both ends before it splits.
    const auto trimmable = [](char c) { return static_cast<unsigned char>(c) <= 32 || c == ';'; };
    std::size_t begin = 0, end = line.size();
    while (begin < end && trimmable(line[begin]))
        ++begin;
    while (end > begin && trimmable(line[end - 1]))
        --end;
    return ReplaceAll(std::string_view(line).substr(begin, end - begin), ";", "\n");
}

void HandleDataAutoPage(PlcIIContext& ctx, RequestRecord& record) {
    if (CheckNoAnswer(ctx, record) || CheckDamaged(ctx, record)) return;
    const PlcIIAnswer x = ViewAnswer(record);
    TNode* node = record.Node;
    // The node is the command for a list page and the mailbox for a configuration; the
    // concentrator is the parent of both.
    TNode* concentrator = node ? node->Parent() : nullptr;
    if (!concentrator || x.length < 1) return;
    // The concentrator's own address, whichever HOST the page request went to.
    const int address = concentrator->GetPropHex("ADDR", kDefaultPlcIIAddress) & 0xFFFF;
    if (x.Code() == plc2::kGetNlPage && x.length > 1) {
        NewMailboxes(ctx, x, *concentrator, address, record);
    } else if (x.Code() == plc2::kGetModConfig && node->IsType("MAILBOX")) {
        NodeConfiguration(ctx, x, *node, address);
    }
}

void LoadDataAutoMap(PlcIIContext& ctx, const TNode& command) {
    const std::filesystem::path path = CommandFilePath(ctx.task_dir, command);
    if (path.empty()) return;
    const auto lines = ReadFileLines(path);
    if (!lines) {
        ctx.conveyor.Log().LogMessage(FileNotFoundText(path), LogError);
        return;
    }
    std::vector<std::string>& map = ctx.lists.DataAutoMap;
    // Cleared only once the file has been read, so a missing file leaves the earlier templates in
    // force.
    map.clear();
    for (const std::string& line : *lines) {
        // A blank line describes no segment.
        if (!TrimView(line).empty()) map.push_back(Cp1251ToUtf8(line));
    }
}

}  // namespace zentyl

#include "core/table/mailbox_cell.h"

#include "core/table/asq_data.h"
#include "core/table/cell_context.h"
#include "core/table/meter_record.h"

namespace zentyl {

MailboxCellDecoder::MailboxCellDecoder(const TNode& mailbox) {
    const std::string protocol = mailbox.GetProp("PROTOCOL", "");
    if (protocol.empty()) return;
    family_ = MeterFamilyOf(protocol);
    std::vector<std::uint8_t> scratch;
    for (int i = 0; i < mailbox.ChildCount(); ++i) {
        const TNode& child = *mailbox.Child(i);
        if (!child.IsType("SEGMENT")) continue;
        Segment s;
        s.run = child.GetProp("RUN", "");
        s.ans = child.GetProp("ANS", "");
        const std::string timedate = child.GetProp("TIMEDATE", "");
        if (s.run.empty() || s.ans.empty() || timedate.empty()) continue;
        // An answer that cannot be dated belongs to no month and has no stamp to show.
        const auto time = ReadSegmentTime(timedate);
        if (!time) continue;
        s.time = *time;
        const std::string_view hex = UnframedAnswer(s.ans, protocol);
        s.at = static_cast<std::size_t>(hex.data() - s.ans.data());
        s.size = hex.size();
        if (hex.size() / 2 <= kLongestMailboxAnswer && HexToBytes(hex, scratch)) {
            s.bytes_at = bytes_.size();
            bytes_.insert(bytes_.end(), scratch.begin(), scratch.end());
        }
        segments_.push_back(std::move(s));
    }
}

SegmentFind MailboxCellDecoder::Find(int year, int month, std::string_view selector_text) const {
    SegmentFind result;
    const auto selector = ParseMailboxSelector(selector_text);
    if (!selector) return result;
    const bool compact =
        year == -1 && month == -1 && selector->kind == MailboxSelector::Kind::Energy;
    for (const Segment& s : segments_) {
        if (year != -1 && s.time.year != year) continue;
        if (month != -1 && s.time.month != month) continue;
        if (!SelectorTakesRun(*selector, s.run)) continue;
        const std::string_view hex = std::string_view(s.ans).substr(s.at, s.size);
        const std::uint8_t* bytes = s.bytes_at == kNoBytes ? nullptr : bytes_.data() + s.bytes_at;
        const AnswerValue value =
            DecodeMailboxAnswer(*selector, family_, s.run, hex, bytes, s.time);
        // An energy answer without the number asked for leaves its stamp unless a later one fits.
        result.text =
            (compact ? CompactSegmentStamp(s.time) : SegmentStamp(s.time)) + "\t" + value.text;
        result.found = true;
        result.kind = value.kind;
        if (value.kind != AnswerValue::Kind::LookFurther) break;
    }
    return result;
}

std::string MailboxCellDecoder::AsqData() const {
    const SegmentFind t1 = Find(-1, -1, "T1");
    const SegmentFind t2 = Find(-1, -1, "T2");
    if (!t1.found || !t2.found) return kAsqNoData;
    // A damaged answer, or answers holding neither number, are no readings of 0.
    using Kind = AnswerValue::Kind;
    if (t1.kind == Kind::Damaged || t2.kind == Kind::Damaged) return kAsqNoData;
    if (t1.kind != Kind::Value && t2.kind != Kind::Value) return kAsqNoData;
    return "0|" + t1.text.substr(0, 8) + "|" + t1.text.substr(9, 6) + "|" + AsqValue(t1.text) +
           "|" + AsqValue(t2.text);
}

std::string MailboxCellDecoder::Cell(const MeterQuery& query) const {
    if (query.asq_data) return AsqData();
    return Find(query.year, query.month, query.selector).text;
}

std::string MailboxCell(TNode& mailbox, TNode& column) {
    return MailboxCellDecoder(mailbox).Cell(MakeMeterQuery(column, CurrentTargetTime()));
}

std::string FindSegmentValue(int year, int month, std::string_view selector, const TNode& mailbox) {
    return MailboxCellDecoder(mailbox).Find(year, month, selector).text;
}

std::string MailboxAsqData(const TNode& mailbox) {
    return MailboxCellDecoder(mailbox).AsqData();
}

}  // namespace zentyl

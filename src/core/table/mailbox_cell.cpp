/*
 * Turns the SEGMENT children of a mailbox node into cell texts. Read filters, dates and decodes
 * the segments once into segments_ and bytes_; Search then walks them in child order, and Cell,
 * Find and AsqData wrap what it returns. The free functions at the end build a decoder for a
 * single call, so a caller with several columns should keep one decoder and Read once per mailbox.
 */
#include "core/table/mailbox_cell.h"

#include "core/table/asq_data.h"
#include "core/table/cell_context.h"
#include "core/table/meter_record.h"

namespace zentyl {

namespace {

// The names the decoder reads of every segment, in the order given to its SiblingProps.
enum : std::size_t { kType, kRun, kAns, kTimeDate };

// The text of a cell that shows an answer: its stamp, a tab, its value. An energy column without
// a month shows the compact stamp.
void PutShownAnswer(std::string& text, int year, int month, const MailboxSelector& selector,
                    const SegmentTime& time, const std::string& value) {
    // AsqData depends on this choice: it searches with year and month -1 and cuts the compact
    // stamp at fixed positions.
    const bool compact =
        year == -1 && month == -1 && selector.kind == MailboxSelector::Kind::Energy;
    text = compact ? CompactSegmentStamp(time) : SegmentStamp(time);
    text += '\t';
    text += value;
}

}  // namespace

MailboxCellDecoder::MailboxCellDecoder(const TNode& mailbox) {
    Read(mailbox);
}

void MailboxCellDecoder::Read(const TNode& mailbox) {
    // Emptied before the protocol test, so a mailbox without a PROTOCOL answers nothing instead of
    // showing the previous mailbox's segments.
    family_ = MeterFamily::Other;
    segments_.clear();
    bytes_.clear();
    const std::string protocol = mailbox.GetProp("PROTOCOL", "");
    if (protocol.empty()) return;
    family_ = MeterFamilyOf(protocol);
    SiblingProps& props = segment_props_;
    for (int i = 0; i < mailbox.ChildCount(); ++i) {
        props.Read(*mailbox.Child(i));
        if (props.Get(kType, "") != "SEGMENT") continue;
        Segment s;
        s.run = props.Get(kRun, "");
        const std::string_view ans = props.Get(kAns, "");
        const std::string_view timedate = props.Get(kTimeDate, "");
        if (s.run.empty() || ans.empty() || timedate.empty()) continue;
        // An answer that cannot be dated belongs to no month and has no stamp to show.
        const auto time = ReadSegmentTime(timedate);
        if (!time) continue;
        s.time = *time;
        s.hex = UnframedAnswer(ans, protocol);
        // A longer answer keeps kNoBytes and reaches the decoder with null bytes. The halving
        // rounds down, so 193 digits still count as 96 bytes.
        if (s.hex.size() / 2 <= kLongestMailboxAnswer) {
            // An offset is kept, not a pointer, because a later resize may move the storage.
            const std::size_t at = bytes_.size();
            bytes_.resize(at + s.hex.size() / 2);
            if (HexToBytes(s.hex, bytes_.data() + at)) {
                s.bytes_at = at;
            } else {
                // Gives back the room of the failed text, so the next answer starts at the same
                // offset.
                bytes_.resize(at);
            }
        }
        segments_.push_back(s);
    }
}

// The result points into segments_ and lasts until the next Read. When it is null, value is left
// as the caller passed it.
const MailboxCellDecoder::Segment* MailboxCellDecoder::Search(int year, int month,
                                                              const MailboxSelector& selector,
                                                              AnswerValue& value) const {
    const Segment* shown = nullptr;
    for (const Segment& s : segments_) {
        if (year != -1 && s.time.year != year) continue;
        if (month != -1 && s.time.month != month) continue;
        if (!SelectorTakesRun(selector, s.run)) continue;
        const std::uint8_t* bytes = s.bytes_at == kNoBytes ? nullptr : bytes_.data() + s.bytes_at;
        value = DecodeMailboxAnswer(selector, family_, s.run, s.hex, bytes, s.time);
        // An energy answer without the number asked for leaves its stamp unless a later one fits.
        shown = &s;
        // A damaged or empty answer ends the search too, so a good answer further down is not
        // reached.
        if (value.kind != AnswerValue::Kind::LookFurther) break;
    }
    return shown;
}

SegmentFind MailboxCellDecoder::Find(int year, int month, std::string_view selector_text) const {
    SegmentFind result;
    const auto selector = ParseMailboxSelector(selector_text);
    if (!selector) return result;
    AnswerValue value;
    const Segment* s = Search(year, month, *selector, value);
    if (!s) return result;
    PutShownAnswer(result.text, year, month, *selector, s->time, value.text);
    result.found = true;
    result.kind = value.kind;
    return result;
}

// T1 and T2 are searched separately and may come from different segments; the date and time are
// those of T1.
std::string MailboxCellDecoder::AsqData() const {
    const SegmentFind t1 = Find(-1, -1, "T1");
    const SegmentFind t2 = Find(-1, -1, "T2");
    if (!t1.found || !t2.found) return kAsqNoData;
    // A damaged answer, or answers holding neither number, are no readings of 0.
    using Kind = AnswerValue::Kind;
    if (t1.kind == Kind::Damaged || t2.kind == Kind::Damaged) return kAsqNoData;
    // One number is enough: only when both are missing is there no data.
    if (t1.kind != Kind::Value && t2.kind != Kind::Value) return kAsqNoData;
    // From "05032011 123000" and a tab, the cuts take "05032011" and, past the blank at position
    // 8, "123000".
    return "0|" + t1.text.substr(0, 8) + "|" + t1.text.substr(9, 6) + "|" + AsqValue(t1.text) +
           "|" + AsqValue(t2.text);
}

std::string MailboxCellDecoder::Cell(const MeterQuery& query) const {
    std::string cell;
    CellInto(cell, query, ParseMailboxSelector(query.selector));
    return cell;
}

void MailboxCellDecoder::CellInto(std::string& cell, const MeterQuery& query,
                                  const std::optional<MailboxSelector>& selector) const {
    if (query.asq_data) {
        cell = AsqData();
        return;
    }
    AnswerValue value;
    // A selector that did not parse ends like one without a matching segment, in kNoMailboxAnswer.
    const Segment* s = selector ? Search(query.year, query.month, *selector, value) : nullptr;
    if (s) {
        PutShownAnswer(cell, query.year, query.month, *selector, s->time, value.text);
    } else {
        cell = kNoMailboxAnswer;
    }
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

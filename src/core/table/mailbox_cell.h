#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/node.h"
#include "core/table/mailbox_answer.h"
#include "core/table/month.h"
#include "core/table/sibling_prop.h"

namespace zentyl {

// The cell of a MAILBOX row for a column: the value of the stored meter answer (a SEGMENT child)
// that the column's selector (FILTER) and month (M, Y) ask for, behind its time stamp and a tab;
// "****" when no answer fits. FILTER=ASQ_DATA gives the ASQ data string. The registered routine,
// with the target time of the table being built.
std::string MailboxCell(TNode& mailbox, TNode& column);

// The cell text of the first segment that answers a selector in a month (two-digit year). Year
// and month -1 apply no date filter and make energy values carry the compact stamp.
std::string FindSegmentValue(int year, int month, std::string_view selector, const TNode& mailbox);

// state|DDMMYYYY|hhmmss|tariff 1|tariff 2 (thousandths) from the first answers to GET_ENERGY
// (whatever their month), or the no-data string.
std::string MailboxAsqData(const TNode& mailbox);

// The cell of a column whose selector no stored answer answers.
inline constexpr std::string_view kNoMailboxAnswer = "****";

// What the search for one selector found.
struct SegmentFind {
    std::string text{kNoMailboxAnswer};  // the cell text
    bool found = false;                  // some segment answers the selector in that month
    AnswerValue::Kind kind = AnswerValue::Kind::NoValue;
};

// A mailbox's stored answers read once (protocol, runs, answers, time stamps), answering any
// number of columns: the table asks one mailbox for several columns in a row. It keeps views
// into the mailbox's lines: valid while the mailbox and its segments are unchanged.
class MailboxCellDecoder {
  public:
    MailboxCellDecoder() = default;
    explicit MailboxCellDecoder(const TNode& mailbox);
    // Reads another mailbox, keeping the storage of the last (the table reads mailbox after
    // mailbox).
    void Read(const TNode& mailbox);
    std::string Cell(const MeterQuery& query) const;
    // Cell(query) written into `cell`, with the query's selector already parsed.
    void CellInto(std::string& cell, const MeterQuery& query,
                  const std::optional<MailboxSelector>& selector) const;
    SegmentFind Find(int year, int month, std::string_view selector) const;
    std::string AsqData() const;

  private:
    struct Segment {
        std::string_view run;
        std::string_view hex;             // the meter's own answer within the stored ANS
        std::size_t bytes_at = kNoBytes;  // its bytes within bytes_
        SegmentTime time;
    };
    static constexpr std::size_t kNoBytes = static_cast<std::size_t>(-1);
    // The segment whose stamp a cell shows (null when none answers) and what it says.
    const Segment* Search(int year, int month, const MailboxSelector& selector,
                          AnswerValue& value) const;

    MeterFamily family_ = MeterFamily::Other;
    std::vector<Segment> segments_;
    std::vector<std::uint8_t> bytes_;  // the answers' bytes, decoded once for every column
    SiblingProps segment_props_{{"TYPE", "RUN", "ANS", "TIMEDATE"}};
};

}  // namespace zentyl

// Mailbox rows in the built table and in the ASQ lines.
#include <gtest/gtest.h>

#include <string>

#include "core/table/asq_export.h"
#include "core/table/cell_context.h"
#include "core/table/table_text.h"
#include "tests/unit/table/mailbox_data.h"
#include "tests/unit/table/table_fixture.h"

namespace zentyl {
namespace {

using namespace zentyl::testing;

// Task text keeps an object's properties on one line, while Segment() parts them with line breaks.
// Each break becomes "; ", so "TYPE=SEGMENT\nRUN=X" ends up as "TYPE=SEGMENT; RUN=X" plus the
// closing newline.
std::string Line(const std::string& props) {
    std::string s = props;
    for (std::size_t at = s.find('\n'); at != std::string::npos; at = s.find('\n', at))
        s.replace(at, 1, "; ");
    return s + "\n";
}

// Tabs carry the nesting, so a segment stands one tab deeper than its mailbox. The third mailbox's
// answer has the 34 characters of a real E-410 energy answer but no hex digits, which leaves its
// content, not its length, as the reason it cannot be read.
std::string MailboxTask() {
    return "OBJECTS\n"
           "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3FFF\n"
           "\t\tTYPE=MAILBOX; ADDR=0012A0B1; PROTOCOL=E-410; ASQ_ID=1\n"
           "\t\t\t" +
           Line(Segment("GET_ENERGY", E410Energy("00012345", "00001000"))) + "\t\t\t" +
           Line(Segment("GET_POWER", "260123", kMarch6th0815)) +
           "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-440; ASQ_ID=2\n"
           "\t\t\t" +
           Line(Segment("GET_ENERGY.T2/D", E440Day(E440Reading(1234)))) + "\t\t\t" +
           Line(Segment("GET_POWER", "81102700")) +
           "\t\tTYPE=MAILBOX; ADDR=0012A0B3; PROTOCOL=E-410; ASQ_ID=3\n"
           "\t\t\t" +
           Line(Segment("GET_ENERGY", std::string(34, 'Z'))) +
           "\tTYPE=BALANCE; GROUP=G\n"
           "INTERFACE\n"
           "\tTYPE=TABLE\n"
           "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\n"
           "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1\n"
           "\t\tTYPE=COLUMN; TITLE=T2/D; VALUE=BINDATA; FILTER=T2/D; M=3; Y=2011\n"
           "\t\tTYPE=COLUMN; TITLE=P; VALUE=BINDATA; FILTER=POWER\n"
           "\t\tTYPE=COLUMN; TITLE=x2; VALUE=CALC; FILTER=B*2\n";
}

// E-410 digits are decimal: 00012345 shows as 123.45 and power 0123 as 1230.00. The E-440 reading
// 1234 shows as 1.23. "****" stands where no segment answers the column, "----" where the answer
// is unreadable, and the CALC column counts both as 0, so row 2 gives 0.00 and row 1 gives 2 *
// 123.45 = 246.90.
TEST(MailboxTable, RowsShowTheStoredAnswers) {
    TableFixture f(MailboxTask());
    f.Build();
    EXPECT_EQ(TableText(f.table),
              "N\tT1\t\tT2/D\t\tP\t\tx2\r\n"
              "\tМарт 2011\t\tМарт 2011\t\tМарт 2011\t\t\r\n"
              "1\t05.03 12:30\t123.45\t****\t06.03 08:15\t1230.00\t246.90\r\n"
              "2\t****\t05.03 12:30\t1.23\t05.03 12:30\t****\t0.00\r\n"
              "3\t05.03 12:30\t----\t****\t****\t0.00\r\n"
              "1\t----\t----\t----\t\r\n");
}

TEST(MailboxTable, CellsAreWhatTheNodeToCellLookupGives) {
    TableFixture f(MailboxTask());
    f.Build();
    const TargetTimeScope scope(f.task.TargetTime);
    for (int r = DataTable::kHeaderRows; r < f.table.RowCount(); ++r) {
        // Four columns are compared, which leaves out the CALC column at index 4: its text comes
        // from other cells of the row, not from the object.
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(f.table.Cell(c, r),
                      GetCellText(*f.table.RowObject(r), *f.table.ColumnObject(c)))
                << "column " << c << " row " << r;
        }
    }
}

// Segment lines as any object's lines read: a parent's CHILD. line fills in a missing one, its
// CHILD.OVERRIDE. line wins over the segment's own, names in any case; the TYPE value itself must
// match exactly. The mailbox's PROTOCOL may come from its concentrator.
std::string InheritingMailboxTask() {
    // In the first mailbox the energy segment takes the March date from CHILD.TIMEDATE, while the
    // power segment keeps its own April date. In the second, the override moves March segments to
    // April, where the M=4 columns look for them.
    return "OBJECTS\n"
           "\tTYPE=PLC_II_CONCENTRATOR; ADDR=3FFF; CHILD.PROTOCOL=E-410\n"
           "\t\tTYPE=MAILBOX; ADDR=0012A0B1; CHILD.TYPE=SEGMENT; CHILD.TIMEDATE=" +
           std::string(kMarch6th0815) +
           "\n"
           "\t\t\trun=GET_ENERGY; Ans=" +
           E410Energy("00012345", "00001000") +
           "\n"
           "\t\t\tRUN=GET_POWER; ANS=260123; TIMEDATE=" +
           kApril5th1230 +
           "\n"
           "\t\tTYPE=MAILBOX; ADDR=0012A0B2; PROTOCOL=E-440; CHILD.OVERRIDE.TIMEDATE=" +
           kApril5th1230 +
           "\n"
           "\t\t\tTYPE=SEGMENT; RUN=GET_ENERGY.T2/D; ANS=" +
           E440Day(E440Reading(1234)) + "; TIMEDATE=" + kMarch5th1230 +
           "\n"
           "\t\t\tTYPE=segment; RUN=GET_POWER; ANS=811027; TIMEDATE=" +
           kMarch5th1230 +
           "\n"
           "\t\t\tTYPE=SEGMENT; RUN=GET_POWER; ANS=011027; TIMEDATE=" +
           kMarch5th1230 +
           "\n"
           "\tTYPE=BALANCE; GROUP=G\n"
           "INTERFACE\n"
           "\tTYPE=TABLE\n"
           "\t\tTYPE=COLUMN; TITLE=N; VALUE=NUM\n"
           "\t\tTYPE=COLUMN; TITLE=T1; VALUE=BINDATA; FILTER=T1\n"
           "\t\tTYPE=COLUMN; TITLE=T2/D; VALUE=BINDATA; FILTER=T2/D; M=4; Y=2011\n"
           "\t\tTYPE=COLUMN; TITLE=P; VALUE=BINDATA; FILTER=POWER; M=4; Y=2011\n";
}

// The 755.36 comes from ANS=011027: 0x10 + 256 * 0x27 + 65536 * 0x01 = 75536 hundredths. The
// "segment" line before it, with a different answer, must be passed over for this to show.
TEST(MailboxTable, SegmentLinesReadLikeAnyObjectsLines) {
    TableFixture f(InheritingMailboxTask());
    f.Build();
    EXPECT_EQ(TableText(f.table),
              "N\tT1\t\tT2/D\t\tP\t\r\n"
              "\tМарт 2011\t\tАпрель 2011\t\tАпрель 2011\t\r\n"
              "1\t06.03 08:15\t123.45\t****\t05.04 12:30\t1230.00\r\n"
              "2\t****\t05.04 12:30\t1.23\t05.04 12:30\t755.36\r\n"
              "1\t----\t----\t----\r\n");
}

// Energies are written in thousandths, so 123.45 becomes 123450 and 10.00 becomes 10000. Mailbox 2
// holds just a T2/D answer and mailbox 3 an unreadable one; both give the same line of zeros with
// a 3 in front.
TEST(MailboxTable, AsqLines) {
    TableFixture f(MailboxTask());
    const auto lines = AsqLines(f.task, DateTime::FromCalendar({2011, 3, 15, 14, 5, 9, 0}));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "$|4|15032011|999|");
    EXPECT_EQ(lines[1], "999|1||0|05032011|123000|123450|10000");
    EXPECT_EQ(lines[2], "999|2||3|00000000|000000|000|000");
    EXPECT_EQ(lines[3], "999|3||3|00000000|000000|000|000");
    EXPECT_EQ(lines[4], "999|||----");
}

}  // namespace
}  // namespace zentyl

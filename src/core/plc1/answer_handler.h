#pragma once
// Answers to PLC-I requests: checked, logged for the operator and stored on the request's node.
#include <cstdint>
#include <string>
#include <vector>

namespace zentyl {

class RunLog;
class TNode;
struct RequestRecord;

// Turns the records of a meter data payload (code, meter number, 11-byte records) into reading
// lines; the data table's meter decoding supplies it.
using ReadingLinesMaker = std::vector<std::string> (*)(const std::uint8_t* payload, int length,
                                                       bool base_only);

// What the handler reaches besides the record: the protocol, the exchange's counters and the
// reading-line maker (without one, DEXT meters keep their stored lines).
struct PlcIAnswerContext {
    RunLog& log;
    int& error_count;
    int& good_answer_count;
    bool gate_mode = false;
    ReadingLinesMaker make_reading_lines = nullptr;
};

// The answer handler of every PLC-I request.
void HandlePlcIAnswer(PlcIAnswerContext& context, RequestRecord& record);

// Storage steps for a meter's data answer (answer = the Frame, payload at offset 8).
void StoreReadingLines(TNode& node, const std::uint8_t* answer, ReadingLinesMaker make_lines);
void StoreBinData(TNode& node, const std::string& hex);

// Whether the answer can be the one this request waits for: one with the request's own command
// code (or a password refusal); a meter data answer must also carry the requested meter number.
// So an answer that arrives after its own request timed out is claimed neither by the next
// meter nor by the next concentrator command.
bool PlcIAnswerFits(const std::uint8_t* request, const std::uint8_t* answer);

}  // namespace zentyl

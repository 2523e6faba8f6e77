#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/node.h"
#include "core/platform/date_time.h"
#include "core/table/month.h"

namespace zentyl {

// The cell of a PLC_I_METER row for a column (its FILTER selector and M/Y month), with the target
// time giving the current month. FILTER=ASQ_DATA gives the meter's ASQ data string.
std::string PlcIMeterCell(const TNode& meter, const TNode& column, DateTime target_time);
// The same as a registered cell routine, with the target time of the table being built.
std::string PlcIMeterCellRoutine(TNode& meter, TNode& column);

// A meter's stored data read once (flags, BINDATA decoded), answering any number of columns:
// the table asks one meter for several columns in a row.
class MeterCellDecoder {
  public:
    // The meter's properties the cells depend on (read while the decoder is made).
    struct Stored {
        bool dext = false;  // DEXT=YES
        std::string_view bindata;
        bool base_only = false;  // BASEONLY=YES
    };
    explicit MeterCellDecoder(const TNode& meter);
    // With the properties read by the caller.
    MeterCellDecoder(const TNode& meter, const Stored& stored);
    // Decodes another meter, keeping the storage of the bytes (one decoder serves a whole table).
    void Reset(const TNode& meter, const Stored& stored);
    std::string Cell(const MeterQuery& query) const;
    // The same into a text that is reused (its storage kept). With `number`, also the number a
    // recalculation reads from the text (after its tab, 0 when none) where that is known without
    // reading it, NaN otherwise.
    void CellInto(std::string& text, const MeterQuery& query, double* number = nullptr) const;

  private:
    enum class State { NoData, OtherAnswer, Records, Dext };
    void Decode(const Stored& stored);
    void BinDataCell(std::string& text, const MeterQuery& query, double& number) const;
    std::string ReadingLineCell(const MeterQuery& query) const;

    const TNode* meter_;
    State state_ = State::NoData;
    bool base_only_ = false;
    std::vector<std::uint8_t> bytes_;
};

// The meter's ASQ data string: from its reading lines (DEXT=YES) or its BINDATA answer.
std::string MeterAsqData(const TNode& meter);

}  // namespace zentyl

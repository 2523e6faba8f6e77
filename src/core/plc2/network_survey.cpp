// The survey handlers and structure files are not built yet. Until they are, survey pages are
// read and shown with the plain page line, structure loads are refused as commands this
// program does not know (the format warning), and no structure file is written.
#include "core/plc2/network_survey.h"

#include "core/plc2/answer_handler.h"

namespace zentyl {

PlcIIHandler SurveyPageHandler(std::string_view run) {
    if (run == "GET_NODE_LIST" || run == "GET_NODE_TREE" || run == "GET_P_LIST" ||
        run == "GET_DUPLICATES") {
        return HandlePlcIIAnswer;
    }
    return nullptr;
}

bool BuildStructureLoad(PlcIIContext&, TNode&, TNode&, std::uint16_t, int) {
    return false;
}

void SaveNetworkFiles(PlcIIContext&, TNode&) {}

}  // namespace zentyl

/*
 * Pairs an answer with a request by comparing header fields in the request's two areas; neither
 * rule looks at the payload.
 */
#include "core/exchange/request_record.h"

namespace zentyl {

bool MatchFrame(const RequestRecord& request) {
    constexpr int frame = kFrameOffsetInArea;
    return ReadLe16(&request.answer[frame + 5]) == ReadLe16(&request.frame[frame + 3]);
}

bool MatchEnvelope(const RequestRecord& request) {
    return ReadLe16(&request.answer[3]) == ReadLe16(&request.frame[3]) &&
           request.answer[7] == request.frame[7];
}

}  // namespace zentyl

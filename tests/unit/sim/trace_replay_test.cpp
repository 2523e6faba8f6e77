// Playing a trace back: matching requests (masked bytes match any), answers in order, repeats,
// and malformed traces.
#include "sim/trace_replay.h"

#include <gtest/gtest.h>

#include "sim/sim_config.h"

namespace zentyl::sim {
namespace {

const char* kTrace =
    "# Zentyl 15.12.2026 14:50:27, run\r\n"
    "15.12.2026 14:50:27.587\t56\tCOM1\t>\t01 02 03\r\n"
    "15.12.2026 14:50:27.737\t207\tCOM1\t<\tA1\r\n"
    "15.12.2026 14:50:27.738\t208\tCOM1\t<\tA2 A3\r\n"
    "15.12.2026 14:50:27.739\t209\tCOM1\t>\t05 0A ** **\r\n"
    "15.12.2026 14:50:27.800\t270\tCOM1\t<\tB1 0A ** **\r\n"
    "15.12.2026 14:50:27.900\t370\tCOM1\t>\t07\r\n";

std::vector<std::uint8_t> Played(TraceReplay& r, std::vector<std::uint8_t> in) {
    std::vector<std::uint8_t> out;
    for (const auto& reply : r.Feed(in.data(), static_cast<int>(in.size())))
        out.insert(out.end(), reply.bytes.begin(), reply.bytes.end());
    return out;
}

TEST(TraceReplay, AnswersEachRequestWithWhatFollowedIt) {
    TraceReplay r(ParseTrace(kTrace));
    EXPECT_EQ(Played(r, {0x01, 0x02}), std::vector<std::uint8_t>{}) << "half a request waits";
    EXPECT_EQ(Played(r, {0x03}), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3}));
    // The masked password is echoed from the request actually sent.
    EXPECT_EQ(Played(r, {0x05, 0x0A, 0x77, 0x88}),
              (std::vector<std::uint8_t>{0xB1, 0x0A, 0x77, 0x88}));
    EXPECT_EQ(Played(r, {0x07}), std::vector<std::uint8_t>{}) << "recorded without an answer";
    // A repeated request gets its answer again; garbage before it is dropped.
    EXPECT_EQ(Played(r, {0xEE, 0x01, 0x02, 0x03}), (std::vector<std::uint8_t>{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(r.Unmatched(), 1);
}

TEST(TraceReplay, MalformedLinesAreNamed) {
    for (const char* bad : {"x\t1\tCOM1\t01\r\n", "x\t1\tCOM1\t?\t01\r\n", "x\tq\tCOM1\t>\t01\n",
                            "x\t1\tCOM1\t>\t0G\n"}) {
        try {
            ParseTrace(std::string("# c\n") + bad);
            ADD_FAILURE() << bad;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("trace line 2"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace zentyl::sim

// GET_TIMESLOT: the pages of a line-signal capture are kept in the run lists.
#include "core/plc2/commands.h"
#include "tests/unit/plc2/plc2_fixture.h"

namespace zentyl::testing {
namespace {

class SignalTest : public Plc2Test {
  protected:
    SignalTest() {
        ctx.show_signal = [this](const std::string& caption, const SignalCapture& samples) {
            captions.push_back(caption);
            shown = samples;
        };
    }
    void Start() {
        AddChild("TYPE=COMMAND\nRUN=GET_TIMESLOT");
        FillPlcIICommandRequests(ctx, *concentrator, 200);
    }
    // A page whose sample i is base + i.
    static Bytes Page(std::uint8_t number, int base) {
        Bytes page = {0xA0, number};
        for (int i = 0; i < 64; ++i) {
            page.push_back(static_cast<std::uint8_t>((base + i) & 0xFF));
            page.push_back(static_cast<std::uint8_t>((base + i) >> 8));
        }
        return page;
    }

    std::vector<std::string> captions;
    SignalCapture shown{};
};

TEST_F(SignalTest, FirstPageAsksForTheOthers) {
    Start();
    AnswerPending(0, Page(0, 1000));
    EXPECT_EQ(lists.SignalSamples[0], 1000);
    EXPECT_EQ(lists.SignalSamples[63], 1063);
    EXPECT_EQ(lists.SignalSamples[64], 200);
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "Концентратор 2F01: получены 64 отсчёта оцифрованного сигнала, страница 0."});
    const auto images = PendingImages();
    ASSERT_EQ(images.size(), 16u);
    EXPECT_EQ(images[1], "FFFF012F02A001");
    EXPECT_EQ(images[15], "FFFF012F02A00F");
    EXPECT_TRUE(captions.empty());
}

TEST_F(SignalTest, LastPageHandsOverTheCaptureEvenWithAPageMissing) {
    Start();
    AnswerPending(0, Page(0, 0));
    AnswerPending(15, Page(15, 40000));
    EXPECT_EQ(lists.SignalSamples[15 * 64 + 5], 40005);
    ASSERT_EQ(captions, std::vector<std::string>{"Концентратор 2F01 - сигнал в линии"});
    EXPECT_EQ(shown[64], 200);
    EXPECT_EQ(shown[15 * 64], 40000);
}

TEST_F(SignalTest, CaptionPadsTheAddressWithBlanks) {
    concentrator->SetProp("ADDR", "3FF");
    Start();
    AnswerPending(0, Page(15, 0));
    EXPECT_EQ(captions, std::vector<std::string>{"Концентратор  3FF - сигнал в линии"});
}

TEST_F(SignalTest, PageNumberBeyondFifteenStoresByItsLowBitsOnly) {
    Start();
    AnswerPending(0, Page(0x1F, 7));
    EXPECT_EQ(lists.SignalSamples[15 * 64], 7);
    EXPECT_TRUE(captions.empty());
    EXPECT_EQ(PendingImages().size(), 1u);
}

// "Not ready" asks for page 0 again, whichever page it answered, as long as the concentrator
// has not kept answering so for a minute.
TEST_F(SignalTest, CaptureNotReadyAsksForTheFirstPageAgain) {
    Start();
    AnswerPending(0, {0xA0, 0x00});
    EXPECT_EQ(lines, std::vector<std::string>{"Концентратор 2F01: данные не готовы."});
    // Asked for again from the first page, with the same handler and timeout.
    const auto images = PendingImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1], "FFFF012F02A000");
    EXPECT_EQ(Pending()[1].timeout, Pending()[0].timeout);
    // A later page that finds no capture starts over from the first page too.
    AnswerPending(0, Page(0, 0));
    AnswerPending(5, {0xA0, 0x05});
    EXPECT_EQ(PendingImages().back(), "FFFF012F02A000");
}

TEST_F(SignalTest, ConcentratorThatIsNeverReadyIsGivenUpAfterAMinute) {
    Start();
    for (int i = 0; i < 600; ++i) {
        AnswerPending(0, {0xA0, 0x00});
        clock.Advance(100);
    }
    EXPECT_EQ(PendingImages().size(), 601u);
    AnswerPending(0, {0xA0, 0x00});
    EXPECT_EQ(PendingImages().size(), 601u);
    EXPECT_EQ(lines.back(),
              "ПРЕДУПРЕЖДЕНИЕ ... Концентратор 2F01: оцифрованный сигнал не получен за 60 с, "
              "запросы прекращены.");
    EXPECT_EQ(Count("данные не готовы."), 601);
    // A whole page in between starts the minute afresh.
    lines.clear();
    AnswerPending(0, {0xA0, 0x00});
    clock.Advance(59'000);
    AnswerPending(0, Page(0, 0));
    clock.Advance(59'000);
    AnswerPending(0, {0xA0, 0x00});
    EXPECT_EQ(Count("запросы прекращены"), 0);
}

}  // namespace
}  // namespace zentyl::testing

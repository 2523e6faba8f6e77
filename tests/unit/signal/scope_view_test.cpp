/*
 * Checks how button presses and navigator points move and scale the visible part of a scope
 * capture, and how the buttons report whether they can be used. Each table case starts from a
 * fresh view, applies its presses in order and compares zoom, position and the string made by
 * States. Separate tests cover centring on a navigator point and finding a button from pixel
 * coordinates. The order of presses matters, because a zoom step changes the range within which
 * the next shift is clamped.
 */
#include "core/signal/scope_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentyl::testing {
namespace {

using B = ScopeButton;

// Button states in ScopeButton order: ShiftLeft, MinusX, PlusX, ShiftRight, ShiftTop, PlusY,
// MinusY, ShiftBottom.
std::string States(const ScopeView& v) {
    // One digit per button keeps a mismatch readable: 0 is usable, 1 disabled, 2 highlighted after
    // a press. The position in the string is the enum value, so reordering ScopeButton would
    // invalidate the strings in the table.
    std::string s;
    for (int i = 0; i < kScopeButtons; ++i)
        s += static_cast<char>('0' + v.State(static_cast<B>(i)));
    return s;
}

struct PressCase {
    const char* name;
    std::vector<B> presses;
    int zoom_x;
    int zoom_y;
    int view_x;
    int view_y;
    const char* states;
};

class ScopeButtons : public ::testing::TestWithParam<PressCase> {};

TEST_P(ScopeButtons, ChangeTheViewAndTheirStates) {
    const PressCase& c = GetParam();
    ScopeView v;
    for (B b : c.presses)
        v.Press(b);
    EXPECT_EQ(v.ZoomX(), c.zoom_x);
    EXPECT_EQ(v.ZoomY(), c.zoom_y);
    EXPECT_EQ(v.ViewX(), c.view_x);
    EXPECT_EQ(v.ViewY(), c.view_y);
    EXPECT_EQ(States(v), c.states);
    // These bounds hold whatever numbers a case expects: the view must stay inside the virtual
    // picture. With the width doubled to 1024 and a plot of 512, view_x may reach 512 at most.
    EXPECT_GE(v.ViewX(), 0);
    EXPECT_LE(v.ViewX(), v.VirtualWidth() - kPlotWidth);
    EXPECT_GE(v.ViewY(), 0);
    EXPECT_LE(v.ViewY(), v.VirtualHeight() - kTraceHeight);
}

// A horizontal shift moves 102 pixels, so three ShiftRight presses after MinusX go 256, 358, 460
// and then stop at 512 instead of 562. At zoom_y 4 the height is 4096 / 16 = 256 for a trace of
// 200: the middle is 56 / 2 = 28 and the limit 56. A button that has reached its limit shows 1,
// not 2, even when it was the one just pressed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeButtons,
    ::testing::Values(
        // The whole capture fits the width: only MinusX and MinusY are available.
        PressCase{"AtTheStart", {}, 1, 5, 0, 0, "10111101"},
        PressCase{"DisabledButtonsDoNothing",
                  {B::PlusX, B::ShiftRight, B::ShiftTop, B::PlusY},
                  1,
                  5,
                  0,
                  0,
                  "10111101"},
        PressCase{"MinusXDoublesTheWidthAboutTheMiddle", {B::MinusX}, 0, 5, 256, 0, "01001101"},
        PressCase{"ShiftRightIsHighlighted", {B::MinusX, B::ShiftRight}, 0, 5, 358, 0, "01021101"},
        PressCase{"ShiftRightStopsAtTheEdge",
                  {B::MinusX, B::ShiftRight, B::ShiftRight, B::ShiftRight},
                  0,
                  5,
                  512,
                  0,
                  "01011101"},
        PressCase{"ShiftLeftStopsAtZero",
                  {B::MinusX, B::ShiftLeft, B::ShiftLeft, B::ShiftLeft},
                  0,
                  5,
                  0,
                  0,
                  "11001101"},
        PressCase{"PlusXBackToTheWholeWidth",
                  {B::MinusX, B::ShiftRight, B::PlusX},
                  1,
                  5,
                  0,
                  0,
                  "10111101"},
        PressCase{"MinusYKeepsTheMiddle", {B::MinusY}, 1, 4, 0, 28, "10110020"},
        PressCase{"MinusYDownToOneCountPerPixel",
                  {B::MinusY, B::MinusY, B::MinusY, B::MinusY, B::MinusY},
                  1,
                  0,
                  0,
                  1948,
                  "10110010"},
        PressCase{"ShiftBottomStopsAtTheEdge",
                  {B::MinusY, B::ShiftBottom, B::ShiftBottom},
                  1,
                  4,
                  0,
                  56,
                  "10110001"},
        PressCase{
            "PlusYHalvesAboutTheMiddle", {B::MinusY, B::MinusY, B::PlusY}, 1, 4, 0, 28, "10110200"},
        PressCase{"PlusYBackToTheWholeHeight",
                  {B::MinusY, B::ShiftBottom, B::PlusY},
                  1,
                  5,
                  0,
                  0,
                  "10111101"}),
    [](const auto& info) { return info.param.name; });

TEST(ScopeView, NavigatorPointCentresTheViewWithinItsRange) {
    ScopeView v;
    // Five presses take zoom_y from 5 to 0, the full height of 4096; together with MinusX this
    // leaves both axes room to move.
    for (int i = 0; i < 5; ++i)
        v.Press(B::MinusY);
    v.Press(B::MinusX);
    // The navigator square starts at pixel 20 and spans 128. Point 84 lies 64 in, exactly half
    // way: 512 - 256 = 256 across and 2048 - 100 = 1948 down. Points at the rim would push the
    // view outside, so it is clamped there.
    v.CentreOn(84, 84);
    EXPECT_EQ(v.ViewX(), 256);
    EXPECT_EQ(v.ViewY(), 1948);
    v.CentreOn(20, 20);
    EXPECT_EQ(v.ViewX(), 0);
    EXPECT_EQ(v.ViewY(), 0);
    EXPECT_EQ(v.State(B::ShiftLeft), kButtonDisabled);
    v.CentreOn(147, 147);
    EXPECT_EQ(v.ViewX(), 512);
    EXPECT_EQ(v.ViewY(), 4096 - 200);
    // Moved there by the navigator, the shift buttons follow the view.
    EXPECT_EQ(v.State(B::ShiftLeft), kButtonNormal);
    EXPECT_EQ(v.State(B::ShiftRight), kButtonDisabled);
    EXPECT_EQ(v.State(B::ShiftBottom), kButtonDisabled);
}

// Both edges of a square count as inside: 51 to 66 is the first button, 67 a gap, 68 the next
// button. A point on no button gives nullopt.
TEST(ScopeView, ButtonsAreFoundByTheirSixteenPixelSquares) {
    EXPECT_EQ(ScopeView::ButtonAt(51, 150), B::ShiftLeft);
    EXPECT_EQ(ScopeView::ButtonAt(66, 165), B::ShiftLeft);
    EXPECT_EQ(ScopeView::ButtonAt(67, 150), std::nullopt) << "between two buttons";
    EXPECT_EQ(ScopeView::ButtonAt(68, 150), B::MinusX);
    EXPECT_EQ(ScopeView::ButtonAt(117, 165), B::ShiftRight);
    EXPECT_EQ(ScopeView::ButtonAt(150, 52), B::ShiftTop);
    EXPECT_EQ(ScopeView::ButtonAt(165, 115), B::ShiftBottom);
    EXPECT_EQ(ScopeView::ButtonAt(166, 100), std::nullopt);
    EXPECT_EQ(ScopeView::ButtonAt(84, 84), std::nullopt) << "the overview square";
    EXPECT_TRUE(ScopeView::InOverview(20, 20));
    EXPECT_TRUE(ScopeView::InOverview(147, 147));
    EXPECT_FALSE(ScopeView::InOverview(148, 100));
}

}  // namespace
}  // namespace zentyl::testing

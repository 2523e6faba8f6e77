/*
 * Translates meter commands into raw commands that are queued through the concentrator. Long
 * commands are split into several command texts, each passed to BuildRawCommand in a temporary
 * node. EM_SET_TT is first rewritten as an EM_LONG_COMMAND and sent through BuildMeterCommand
 * again. Everything else goes to BuildShortCommand, which makes a single raw command or returns
 * false for a RUN it does not know.
 */
#include <memory>
#include <stdexcept>

#include "core/model/node.h"
#include "core/model/text.h"
#include "core/plc1/meter_texts.h"
#include "core/plc1/plc1_names.h"
#include "core/plc1/requests.h"

namespace zentyl {
namespace {

// A temporary child of the concentrator (so it sees CHILD. keys) that goes away however the
// build ends.
class TemporaryChild {
  public:
    TemporaryChild(TNode& parent, const std::string& text)
        : parent_(parent), node_(TNode::Create(parent)) {
        // The command texts separate their keys with semicolons, while a node takes one key per
        // line.
        node_->SetPropsText(ReplaceAll(text, ";", "\n"));
    }
    ~TemporaryChild() { parent_.DeleteChild(node_); }
    // A copy would delete the same child a second time.
    TemporaryChild(const TemporaryChild&) = delete;
    TemporaryChild& operator=(const TemporaryChild&) = delete;
    TNode& operator*() { return *node_; }

  private:
    TNode& parent_;
    TNode* node_;
};

bool BuildShortCommand(PlcIContext& ctx, TNode& concentrator, const TNode& command,
                       const std::string& run, int timeout_ms) {
    // These starting values are already the complete EM_SET_TSMODE command. EM_SHORT_COMMAND keeps
    // the code and supplies COM and ARG; EM_SET_DEFMODE changes only the code.
    std::uint8_t code = 0xDC;
    std::uint8_t com = 0;
    std::uint8_t arg = 0;
    if (run == "EM_SHORT_COMMAND") {
        com = static_cast<std::uint8_t>(command.GetPropHex("COM", 0));
        arg = static_cast<std::uint8_t>(command.GetPropHex("ARG", 0));
    } else if (run == "EM_SET_DEFMODE") {
        code = 0xDB;
    } else if (run != "EM_SET_TSMODE") {
        return false;
    }
    const auto address =
        static_cast<std::uint16_t>(kMeterAddressBase + command.GetPropInt("DEVICE", 4095));
    // The meter address appears twice, as the receiver of the frame and, low byte first, inside
    // the payload.
    const std::string text = MeterFrameText(address,
                                            {code, static_cast<std::uint8_t>(address & 0xFF),
                                             static_cast<std::uint8_t>(address >> 8), com, arg},
                                            command.GetPropBool("ANSWER", false));
    // Parentless: the concentrator's CHILD. keys do not reach the short commands.
    TNode temporary;
    temporary.SetPropsText(ReplaceAll(text, ";", "\n"));
    BuildRawCommand(ctx, concentrator, temporary, nullptr, timeout_ms);
    return true;
}

}  // namespace

bool BuildMeterCommand(PlcIContext& ctx, TNode& concentrator, TNode& command, int timeout_ms) {
    const std::string run = command.GetProp("RUN", "");
    if (run == "EM_LONG_COMMAND" || run == "E-410" || run == "E-440") {
        const std::string hex = command.GetProp("HEX", "");
        if (hex.empty()) return false;
        int type = command.GetPropHex("TYPE_HEX", 0);
        // These two names fix the type themselves, so TYPE_HEX has an effect only with
        // EM_LONG_COMMAND.
        if (run == "E-410") type = 0;
        if (run == "E-440") type = 1;
        // The whole command is split before anything is queued, so data that is too long throws
        // here and leaves no partial command behind.
        const std::vector<std::string> lines = SplitLongCommand(
            command.GetPropInt("DEVICE", -1), type, hex, command.GetPropBool("ANSWER", false));
        for (const std::string& line : lines) {
            TemporaryChild temporary(concentrator, line);
            BuildRawCommand(ctx, concentrator, *temporary, nullptr, timeout_ms);
        }
        return true;
    }
    if (run == "EM_SET_TT") {
        TemporaryChild temporary(concentrator, SetTtCommandText(command));
        // This goes just one level deeper, because the generated text has RUN=EM_LONG_COMMAND. Its
        // HEX always holds at least the month and day masks, so the empty-HEX exit is not taken.
        BuildMeterCommand(ctx, concentrator, *temporary, timeout_ms);
        return true;
    }
    return BuildShortCommand(ctx, concentrator, command, run, timeout_ms);
}

}  // namespace zentyl

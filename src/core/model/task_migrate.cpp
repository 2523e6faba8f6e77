/*
 * Upgrades obsolete keywords of a task text, in memory or on disk. A cheap search over the whole
 * text decides first whether an old keyword occurs at all; only then is the text rebuilt line by
 * line with the rename table applied. The disk variant reads the file, runs the same rewrite and
 * writes the result back only when that reported a change.
 */
#include "core/model/task_migrate.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "core/model/file_io.h"
#include "core/model/task_reader.h"
#include "core/model/text.h"

namespace zentyl {
namespace {

struct Rename {
    std::string_view from, to;
};

// Order matters, since each line passes through the pairs from top to bottom and a later pair sees
// an earlier one's result: SET_CLEARST becomes SET_CLEAR_ST and then, by the last pair, FORMAT in
// the same pass.
constexpr std::array<Rename, 17> kRenames = {{
    {"PLC_CONCENTRATOR", "PLC_I_CONCENTRATOR"},
    {"PLC_METER", "PLC_I_METER"},
    {"TIMEAUTOSWITCH", "DLS"},
    {"DAYLIGHTSAVING", "DLS"},
    {"SET_CLEARST", "SET_CLEAR_ST"},
    {"SET_CLEARLP", "SET_CLEAR_LP"},
    {"SET_CLEARDEVFILE", "SET_CLEAR_DEV_FILE"},
    {"CONFIRM", "CHECK"},
    {"SET_NODE_LIST", "REGISTER_NODE_LIST"},
    {"ADD_NODE_LIST", "CONNECT_NODE_LIST"},
    {"SET_NODE_TREE", "CONNECT_NODE_TREE"},
    {"ADD_NODE_TREE", "CONNECT_NODE_TREE"},
    {"SET_NODE_CLUSTERS", "CONNECT_NODE_CLUSTERS"},
    {"SET_ADD_NODE", "REGISTER_NODE"},
    {"SET_DEL_NODE", "DELETE_NODE"},
    {"SET_REPLACE_ID", "REPLACE_ID"},
    {"SET_CLEAR_ST", "FORMAT"},
}};

// Whether any old text occurs at all. Most files need no upgrade, so this must cost little
// more than reading them: each old text is looked for only where one of its letters that stored
// data hardly ever holds stands ("_", "W", "V", "O": never in hexadecimal data, rare in keys),
// and those letters are found with memchr, one letter at a time.
struct Anchor {
    char letter;
    std::size_t offset;
};

constexpr std::array<char, 4> kAnchorLetters = {'_', 'W', 'V', 'O'};

// Takes the first letter in kAnchorLetters order that the text holds, not the leftmost one:
// TIMEAUTOSWITCH gives 'W' at offset 9 although its 'O' stands at 7. A text with none of them gets
// '\0', which the static_assert below turns into a build error.
constexpr Anchor AnchorOf(std::string_view text) {
    for (const char letter : kAnchorLetters) {
        const std::size_t at = text.find(letter);
        if (at != std::string_view::npos) return {letter, at};
    }
    return {'\0', 0};
}

constexpr std::array<Anchor, kRenames.size()> kAnchors = [] {
    std::array<Anchor, kRenames.size()> anchors{};
    for (std::size_t k = 0; k < kRenames.size(); ++k)
        anchors[k] = AnchorOf(kRenames[k].from);
    return anchors;
}();

constexpr bool EveryOldTextAnchored() {
    for (const Anchor& a : kAnchors) {
        if (a.letter == '\0') return false;
    }
    return true;
}
static_assert(EveryOldTextAnchored(), "an old text without an anchor letter would be missed");

bool AnyOldText(std::string_view bytes) {
    for (const char letter : kAnchorLetters) {
        for (std::size_t i = bytes.find(letter); i != std::string_view::npos;
             i = bytes.find(letter, i + 1)) {
            for (std::size_t k = 0; k < kRenames.size(); ++k) {
                // A letter nearer to the start than the anchor's offset cannot belong to this old
                // text, and the unsigned subtraction below would wrap.
                if (kAnchors[k].letter != letter || i < kAnchors[k].offset) continue;
                const std::string_view from = kRenames[k].from;
                if (bytes.substr(i - kAnchors[k].offset, from.size()) == from) return true;
            }
        }
    }
    return false;
}

}  // namespace

bool MigrateTaskBytes(std::string& bytes) {
    if (!AnyOldText(bytes)) return false;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    bool changed = false;
    // This view points into bytes, so bytes may be replaced only after the loop.
    const std::string_view all = bytes;
    std::size_t start = 0;
    std::string line;
    while (start < all.size()) {
        std::size_t lf = all.find('\n', start);
        // A last line without LF is still rewritten and gains a CR LF.
        if (lf == std::string_view::npos) lf = all.size();
        std::string_view raw = all.substr(start, lf - start);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        line.assign(raw);
        for (const Rename& r : kRenames) {
            const std::size_t at = line.find(r.from);
            if (at == std::string::npos) continue;
            line.replace(at, r.from.size(), r.to);
            changed = true;
        }
        out += line;
        out += "\r\n";
        start = lf + 1;
    }
    if (changed) bytes = std::move(out);
    return changed;
}

bool MigrateTaskFile(const std::filesystem::path& path, bool read_only) {
    if (read_only) return false;
    std::string bytes = ReadTaskFileBytes(path);
    if (!MigrateTaskBytes(bytes)) return false;
    std::string error;
    if (!WriteFileAtomically(path, bytes, &error)) {
        throw TaskReadError("не удалось записать файл '" + PathToUtf8(path) + "': " + error);
    }
    return true;
}

}  // namespace zentyl

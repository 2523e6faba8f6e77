// A PLC-II network of any size, made up from a seed: for benchmarks and for trying the
// surveys on something larger than a hand-written task.
#include <algorithm>
#include <numeric>

#include "core/model/text.h"
#include "sim/sim_config.h"

namespace zentyl::sim {
namespace {

constexpr int kMaxGenerated = 8192;  // 256 node-list pages of 32
// Random parents make a tree about ln(count) deep; this keeps the rare long branch short of
// the depth a tree file can hold.
constexpr int kMaxDepth = 24;

// splitmix64: small, fast and the same everywhere.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n - 1 (n > 0).
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

  private:
    std::uint64_t state_;
};

struct Settings {
    int count = 0;
    std::uint32_t first = 0;
    std::uint64_t seed = 0;
};

Settings ParseSettings(std::string_view text, std::uint16_t address) {
    const std::string whole(text);
    const auto error = [&whole](const std::string& why) {
        return ConfigError("SIM_GENERATE=" + whole + ": " + why);
    };
    Settings s;
    s.first = static_cast<std::uint32_t>(address) << 16;
    s.seed = address;
    const std::vector<std::string_view> parts = SplitList(text, ':');
    const auto count = parts.empty() ? std::nullopt : ParseInt32(parts[0]);
    if (!count || *count < 0 || *count > kMaxGenerated) {
        throw error("the node count must be a whole number from 0 to " + IntToStr(kMaxGenerated));
    }
    s.count = *count;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string word = ToUpperFold(parts[i]);
        if (StartsWith(word, "FIRST=")) {
            const auto id = ParseNodeId(parts[i].substr(6));
            if (!id) throw error("first=" + std::string(parts[i].substr(6)) + " is not a node ID");
            s.first = *id;
        } else if (StartsWith(word, "SEED=")) {
            const auto seed = ParseInt32(parts[i].substr(5));
            if (!seed || *seed < 0) throw error("seed= takes a whole number of 0 or more");
            s.seed = static_cast<std::uint64_t>(*seed);
        } else {
            throw error("\"" + std::string(parts[i]) + "\" is neither first=ID nor seed=N");
        }
    }
    if (static_cast<std::uint64_t>(s.first) + static_cast<std::uint64_t>(s.count) + 1000 >
        0xFFFF0000ull) {
        throw error("the IDs would reach the concentrators' own (FFFFxxxx)");
    }
    return s;
}

MeterProtocol SomeMeter(Rng& rng) {
    const std::size_t u = rng.Below(1000);
    if (u < 500) return MeterProtocol::E410;
    if (u < 800) return MeterProtocol::E440;
    if (u < 900) return MeterProtocol::E410F;
    if (u < 980) return MeterProtocol::E440F;
    return MeterProtocol::Unknown;
}

}  // namespace

std::vector<NodeConfig> GenerateNodes(std::string_view text, std::uint16_t address,
                                      std::uint32_t root) {
    const Settings s = ParseSettings(text, address);
    Rng rng(s.seed * 0x100000001B3ull + 1);
    const std::size_t count = static_cast<std::size_t>(s.count);
    // Registration order: the IDs shuffled. A node joins under one registered before it.
    std::vector<std::uint32_t> ids(count);
    std::iota(ids.begin(), ids.end(), s.first);
    for (std::size_t i = count; i > 1; --i)
        std::swap(ids[i - 1], ids[rng.Below(i)]);
    const std::size_t at_root = std::min(count, 3 + count / 40);
    std::vector<int> depth(count, 0);
    std::vector<NodeConfig> nodes(count);
    for (std::size_t j = 0; j < count; ++j) {
        NodeConfig& n = nodes[j];
        n.id = ids[j];
        n.protocol = SomeMeter(rng);
        n.marked = rng.Below(8) == 0;
        std::vector<std::uint32_t> parents;
        const std::size_t fate = rng.Below(200);
        if (j < at_root) {
            parents.push_back(root);
        } else if (fate < 2) {
            // Lost its route: no parent.
        } else if (fate == 2) {
            // Its parent has been deleted since.
            parents.push_back(s.first + static_cast<std::uint32_t>(count + rng.Below(1000)));
        } else {
            std::size_t p = rng.Below(j);
            if (depth[p] >= kMaxDepth) p = rng.Below(at_root);
            parents.push_back(ids[p]);
            depth[j] = depth[p] + 1;
            // Nodes it could route through instead.
            for (std::size_t k = rng.Below(3); k > 0; --k) {
                const std::uint32_t other = ids[rng.Below(j)];
                if (std::find(parents.begin(), parents.end(), other) == parents.end())
                    parents.push_back(other);
            }
        }
        n.parents = std::move(parents);
    }
    return nodes;
}

}  // namespace zentyl::sim

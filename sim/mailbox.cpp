#include "sim/mailbox.h"

#include <algorithm>
#include <cmath>

#include "sim/device_time.h"

namespace zentyl::sim {
namespace {

constexpr double kSecond = 1.0 / 86400.0;
constexpr double kRetrySeconds = 60;
// Segments the concentrator held before the simulator started were loaded this long before.
constexpr double kPreloadedDaysAgo = 1.0;

// How long one transaction with the meter takes for this node and segment, in hundredths.
int TransactionHundredths(std::uint32_t key, int s) {
    return 120 + static_cast<int>(Mix32(key * 31u + static_cast<std::uint32_t>(s)) % 380);
}

// The meter's clock before anyone set it: most are within a minute and a half, one in eight
// runs several minutes fast.
double InitialDriftSeconds(std::uint32_t key) {
    const std::uint32_t h = Mix32(key ^ 0x5BD1E995u);
    if (h % 8 == 0) return 420.0 + h / 8 % 900;
    return static_cast<double>(h % 181) - 90.0;
}

// Seconds a day the meter's clock gains (or loses) once it has been set.
double DriftPerDay(std::uint32_t key) {
    return static_cast<double>(Mix32(key + 77u) % 5) - 2.0;
}

}  // namespace

NodeMailbox::NodeMailbox(const NodeConfig& config, int segments, DateTime started)
    : config_(config),
      id_(config.id),
      registered_(config.registered),
      segments_(static_cast<std::size_t>(segments)) {
    const DateTime loaded(started.Days() - kPreloadedDaysAgo);
    for (const PreloadedSegment& p : config_.preload) {
        if (Load(p.number, p.type, p.request, loaded)) SetStatus(p.number, p.status, loaded);
    }
}

bool NodeMailbox::Load(int s, std::uint8_t type, std::vector<std::uint8_t> request, DateTime now) {
    if (s < 0 || s >= SegmentCount()) return false;
    Forget(s, now);
    Segment& seg = segments_[Index(s)];
    seg.loaded = true;
    seg.type = type;
    seg.parsed = ParseMeterRequest(config_.protocol, type, request);
    seg.request = std::move(request);
    seg.loaded_at = now;
    return true;
}

bool NodeMailbox::SetStatus(int s, std::uint8_t status, DateTime /*now*/) {
    if (s < 0 || s >= SegmentCount()) return false;
    // The state bits are the concentrator's own; only single/cycle and the period are taken.
    segments_[Index(s)].status = status & 0xE0;
    return true;
}

void NodeMailbox::Clear(DateTime now) {
    for (int s = 0; s < SegmentCount(); ++s)
        Forget(s, now);
}

void NodeMailbox::Resize(int count, DateTime now) {
    for (int s = count; s < SegmentCount(); ++s)
        Forget(s, now);
    segments_.resize(static_cast<std::size_t>(count));
}

void NodeMailbox::Forget(int s, DateTime now) {
    // The meter keeps what the segment's runs did to it.
    relay_off_ = Latest({MeterCommand::RelayOn, MeterCommand::RelayOff}, MeterCommand::RelayOff,
                        relay_off_, now);
    clock_set_ = Latest({MeterCommand::ClockSetting}, MeterCommand::ClockSetting, clock_set_, now);
    segments_[Index(s)] = Segment{};
}

NodeMailbox::Outcome NodeMailbox::Evaluate(const Segment& seg, int s, DateTime now) const {
    Outcome o;
    if (!seg.loaded) return o;
    const DateTime first(seg.loaded_at.Days() + config_.delay_ms / 86'400'000.0);
    if (now < first) {
        const double left_hundredths = (first - now).Days() * 8'640'000.0;
        o.state =
            left_hundredths < TransactionHundredths(config_.id, s) ? kSegTransaction : kSegPending;
    } else if (config_.silent) {
        // (A hair added so that exactly a minute counts as one, whatever the rounding.)
        o.tries = 1 + static_cast<int>((now - first).Days() / (kRetrySeconds * kSecond) + 1e-6);
        o.state = static_cast<std::uint8_t>(std::min(kSegRetry1 + o.tries - 1, 15));
    } else if (!seg.parsed) {
        o.state = kSegError;
        o.tries = 1;
    } else {
        o.state = kSegOk;
        o.last_run = LastRun(seg, s, first, now);
    }
    return o;
}

DateTime NodeMailbox::LastRun(const Segment& seg, int s, DateTime first, DateTime now) const {
    if (!(seg.status & kStatusCycle)) return first;
    // Each node and segment runs a few minutes into the period, not all at the same instant.
    const double offset = (Mix32(config_.id) % 30 + static_cast<std::uint32_t>(s)) / 1440.0;
    const double base = now.Days() - offset;
    double start;
    switch (seg.status >> 6) {
        case 1:  // DAY
            start = std::floor(base);
            break;
        case 2: {  // WEEK, from Monday
            const double day = std::floor(base);
            start = day - Weekday(DateTime(day));
            break;
        }
        case 3: {  // MONTH
            const CalendarTime c = DateTime(base).ToCalendar();
            start = DateTime::FromCalendar({c.year, c.month, 1, 0, 0, 0, 0}).Days();
            break;
        }
        default:  // cyclic without a period: every hour
            start = std::floor(base * 24.0) / 24.0;
            break;
    }
    return std::max(first, DateTime(start + offset));
}

NodeMailbox::Kept NodeMailbox::Latest(std::initializer_list<MeterCommand> commands, MeterCommand on,
                                      Kept kept, DateTime t) const {
    for (int s = 0; s < SegmentCount(); ++s) {
        const Segment& seg = segments_[Index(s)];
        if (!seg.parsed ||
            std::find(commands.begin(), commands.end(), seg.parsed->command) == commands.end()) {
            continue;
        }
        const Outcome o = Evaluate(seg, s, t);
        if (o.last_run && (!kept.at || *o.last_run > *kept.at)) {
            kept.at = o.last_run;
            kept.value = seg.parsed->command == on;
        }
    }
    return kept;
}

DateTime NodeMailbox::MeterTime(DateTime t, double clock_offset) const {
    const Kept set =
        Latest({MeterCommand::ClockSetting}, MeterCommand::ClockSetting, clock_set_, t);
    const double drift =
        set.at ? (t - *set.at).Days() * DriftPerDay(config_.id) : InitialDriftSeconds(config_.id);
    return DateTime(t.Days() + clock_offset + drift * kSecond);
}

SegmentReport NodeMailbox::Status(int s, DateTime now) const {
    const Segment& seg = segments_[Index(s)];
    const Outcome o = Evaluate(seg, s, now);
    SegmentReport r;
    r.status = static_cast<std::uint8_t>(seg.status | o.state |
                                         (o.state == kSegOk ? kStatusAnswerReady : 0));
    if (o.state == kSegOk || o.state == kSegError || o.state >= kSegRetry1) {
        r.hundredths = TransactionHundredths(config_.id, s);
    }
    r.errors =
        o.state == kSegOk
            ? static_cast<int>(Mix32(config_.id * 7u + static_cast<std::uint32_t>(s)) % 5 == 0)
            : o.tries;
    r.errors = std::min(r.errors, 255);
    return r;
}

std::optional<StoredAnswer> NodeMailbox::Answer(int s, DateTime now, const ReadingSource& readings,
                                                double clock_offset) const {
    const Segment& seg = segments_[Index(s)];
    const Outcome o = Evaluate(seg, s, now);
    if (!o.last_run) return std::nullopt;
    const DateTime at = *o.last_run;
    MeterMoment m;
    m.meter = config_.id;  // the meter stays the same when the node gets a new ID
    m.readings = &readings;
    m.at = at;
    m.meter_time = MeterTime(at, clock_offset);
    m.relay_off = Latest({MeterCommand::RelayOn, MeterCommand::RelayOff}, MeterCommand::RelayOff,
                         relay_off_, at)
                      .value;
    return StoredAnswer{DateTime(at.Days() + clock_offset),
                        MeterAnswer(config_.protocol, *seg.parsed, m)};
}

}  // namespace zentyl::sim

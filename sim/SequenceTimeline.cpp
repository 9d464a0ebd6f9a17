/*
 * Lays a recorded sequence out on one run's time axis and answers where an offset falls on it.
 * layOut walks the steps once, keeping a running clock and a running count of started auto
 * stimuli: lone stimuli and waits become moments at once, while a group gathers its members and
 * becomes one moment when it closes. The lookups binary-search the moments by start, so they rely
 * on layOut pushing them in clock order.
 */
#include "SequenceTimeline.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace zstim::sim {

namespace {

using Micros = SequenceTimeline::Micros;

// A pattern's pulse train: every pulse lasts one period.
Micros trainLength(const PatternState& p) {
    // A pulse lasts both widths, the interphase and the gap: 200 + 200 + 53 + 547 gives 1000 µs,
    // so 10 pulses last 10 ms.
    const std::uint32_t period = std::uint32_t{p.width1} + p.width2 + p.interphase + p.gap;
    return Micros(std::int64_t{p.pulses} * period);
}

// A wait step carries milliseconds, big-endian in request bytes 1 and 2.
Micros waitLength(const Payload& step) { return std::chrono::milliseconds(readU16(step, 1)); }

}  // namespace

std::uint8_t SequenceTimeline::layOut(const std::vector<Payload>& steps, const Patterns& patterns,
                                      std::size_t enabledModules) {
    struct OpenGroup {
        std::size_t step = 0;
        std::uint32_t stimuli = 0;
        Micros length{0};
    };
    std::vector<Moment> moments;
    Micros clock{0};
    std::uint32_t started = 0;
    std::optional<OpenGroup> group;
    // Each moment starts at the clock as it stands, records the running total with its own stimuli
    // included, then moves the clock on by its length.
    const auto add = [&](std::size_t step, std::uint32_t stimuli, Micros length) {
        started += stimuli;
        moments.push_back(Moment{clock, step, started});
        clock += length;
    };
    const auto closeGroup = [&] {
        if (group) {
            add(group->step, group->stimuli, group->length);
            group.reset();
        }
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Payload& step = steps[i];
        switch (step[0]) {
            case command::AutoStimulus: {
                const std::uint8_t pattern = step[2];
                if (!patterns.defined(pattern)) {
                    return status::PatternNotDefined;
                }
                const Micros length = trainLength(patterns.at(pattern));
                if (!group) {
                    add(i, 1, length);
                    break;
                }
                if (++group->stimuli > enabledModules) {
                    return status::TooFewEnabledModules;  // a module was disabled since
                }
                group->length = std::max(group->length, length);
                break;
            }
            case command::Wait:
                if (group) {
                    group->length = std::max(group->length, waitLength(step));
                } else {
                    add(i, 0, waitLength(step));
                }
                break;
            case command::BeginGroup:
                // A begin inside an open group first closes the earlier group as a moment of its
                // own.
                closeGroup();
                group = OpenGroup{i};
                break;
            default:  // end of group
                closeGroup();
                break;
        }
    }
    closeGroup();  // a group left open ends with the sequence
    // Reached only on success, so a failed layout leaves the previous moments and length in place.
    moments_ = std::move(moments);
    length_ = clock;
    return status::Success;
}

std::size_t SequenceTimeline::startedAt(Micros offset) const {
    // Counts the moments starting at or before the offset: with starts 0, 5000 and 8000 µs, offset
    // 5000 gives 2. Among moments of no length that share a start, the last one wins.
    const auto after = std::upper_bound(moments_.begin(), moments_.end(), offset,
                                        [](Micros at, const Moment& m) { return at < m.start; });
    return static_cast<std::size_t>(after - moments_.begin());
}

std::size_t SequenceTimeline::stepAt(Micros offset) const {
    const std::size_t started = startedAt(offset);
    return started == 0 ? 0 : moments_[started - 1].step;
}

std::uint32_t SequenceTimeline::stimuliBy(Micros offset) const {
    const std::size_t started = startedAt(offset);
    return started == 0 ? 0 : moments_[started - 1].startedBy;
}

}  // namespace zstim::sim

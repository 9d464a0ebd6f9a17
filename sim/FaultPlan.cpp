/*
 * Matches scripted faults against each request by command and sub-command, and folds the effects
 * of every matching fault into one FaultEffects. Each fault spends its skips first and then its
 * uses, so several faults can hit the same request at once.
 */
#include "FaultPlan.h"

#include <algorithm>

namespace zstim::sim {

namespace {

// An unset command or sub-command matches any value, so a fault with neither matches every
// request.
bool matches(const Fault& fault, const Payload& request) {
    return (!fault.command || *fault.command == request[0]) &&
           (!fault.subCommand || *fault.subCommand == request[1]);
}

void apply(const Fault& fault, FaultEffects& effects) {
    // When several matching faults set cutTo, echo or status, the one later in the list wins
    // because it writes last.
    switch (fault.kind) {
        case FaultKind::WriteFails:
            effects.writeFails = true;
            break;
        case FaultKind::ReadFails:
            effects.readFails = true;
            break;
        case FaultKind::NoAnswer:
            effects.noAnswer = true;
            break;
        case FaultKind::LateAnswer:
            effects.lateAnswer = true;
            break;
        case FaultKind::StrayAnswer:
            effects.strayAnswer = true;
            break;
        case FaultKind::ShortRead:
            effects.cutTo = fault.value;
            break;
        case FaultKind::LongRead:
            effects.longRead = true;
            break;
        case FaultKind::WrongEcho:
            effects.echo = fault.value;
            break;
        case FaultKind::ForcedStatus:
            effects.status = fault.value;
            break;
    }
}

}  // namespace

void FaultPlan::add(const Fault& fault) {
    if (fault.times != 0) {  // a fault for zero requests never fires
        pending_.push_back(fault);
    }
}

FaultEffects FaultPlan::take(const Payload& request) {
    FaultEffects effects;
    for (Fault& fault : pending_) {
        if (!matches(fault, request)) {
            continue;
        }
        // Skips are spent before any effect: a fault with skip 2 and times 1 passes over two
        // matching requests, fires on the third and is then erased.
        if (fault.skip > 0) {
            --fault.skip;
            continue;
        }
        apply(fault, effects);
        // Only a positive count is spent, so a fault added with any other nonzero count keeps
        // firing until clear().
        if (fault.times > 0) {
            --fault.times;
        }
    }
    std::erase_if(pending_, [](const Fault& fault) { return fault.times == 0; });
    return effects;
}

}  // namespace zstim::sim

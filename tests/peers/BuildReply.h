#pragma once

#include <string>

#include "DataServerWire.h"
#include "ReplyPlan.h"

namespace peers {

// The honest reply to a request of a known kind, from the store under root: entries and
// blocks as PlanReply chooses them, each device's password checked first. False when a
// file could not be read as listed.
bool BuildReply(const std::string& root, const Request& request, const ReplyLimits& limits, std::string& reply);

}  // namespace peers

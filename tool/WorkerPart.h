#pragma once

#include <windows.h>

#include <functional>

// Runs `part` on a worker thread while the calling thread goes on handling its messages through
// `processMessage`, so the worker may send messages to the caller's windows. Returns when the part
// has ended, on every path. An exception that the handling of a message raised meanwhile is raised
// here then, or else one that left the part. A quit request met meanwhile is posted again afterwards.
void RunWorkerPart(const std::function<void()>& part, const std::function<void(MSG&)>& processMessage);

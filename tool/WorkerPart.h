#pragma once

#include <windows.h>

#include <functional>

// Runs `part` on a worker thread while the calling thread goes on handling its messages through
// `processMessage`, so the worker may send messages to the caller's windows. Returns when the part
// has ended; an exception that left the part is raised again here. A quit request met meanwhile
// is posted again afterwards.
void RunWorkerPart(const std::function<void()>& part, const std::function<void(MSG&)>& processMessage);

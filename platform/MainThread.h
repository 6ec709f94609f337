#pragma once

#include <functional>

namespace platform {

// The program's main thread and the steps that other threads hand to it.
// Steps run from the main thread's message handling, also inside its nested loops that
// dispatch messages, through a message-only window that the main thread owns.
namespace MainThread {

// Call once, on the main thread, before any other thread hands over a step.
void Initialize();

bool IsCurrent();

// Runs the step on the main thread while the caller waits; on the main thread it runs at once.
// An exception out of the step is raised again in the caller. Returns false, without running
// the step, once the main thread has stopped taking steps (EndLoop) or before Initialize.
bool Synchronize(const std::function<void()>& step);

// Dispatches the messages already waiting for the calling thread, without waiting for new ones.
void ProcessMessages();

// The main loop has ended: steps still queued run now, later ones are refused.
void EndLoop();

}  // namespace MainThread

}  // namespace platform

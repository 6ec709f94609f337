/*
 * Tracks the highest committed private memory: one sample at construction, then one every 5 ms on
 * a thread until Stop.
 */
#include "PeakCommitSampler.h"

#include <windows.h>

#include "ProcessMemory.h"

PeakCommitSampler::PeakCommitSampler() {
    Sample();
    thread_ = std::thread([this] {
        while (!stopping_.load()) {
            ::Sleep(5);
            Sample();
        }
    });
}

PeakCommitSampler::~PeakCommitSampler() {
    Stop();
}

std::uint64_t PeakCommitSampler::Stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    // Sampled after the join, so Sample never runs on two threads at once.
    Sample();
    return peak_.load();
}

void PeakCommitSampler::Sample() {
    const std::uint64_t now = CommittedPrivateBytes();
    if (now > peak_.load()) peak_ = now;
}

#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

// The highest committed private memory of this process while one lives, sampled every few
// milliseconds on a thread of its own: the peak commit where the system keeps none (Wine).
class PeakCommitSampler {
public:
    PeakCommitSampler();
    ~PeakCommitSampler();
    PeakCommitSampler(const PeakCommitSampler&) = delete;
    PeakCommitSampler& operator=(const PeakCommitSampler&) = delete;

    // Ends the sampling (with one last sample) and gives the peak.
    std::uint64_t Stop();

private:
    void Sample();

    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> peak_{0};
    std::thread thread_;
};

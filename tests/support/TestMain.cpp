#include <gtest/gtest.h>

#include "platform/MainThread.h"

// The test runner's thread is the program's main thread: steps handed over by worker threads
// run while a test dispatches its messages.
int main(int argc, char** argv) {
    platform::MainThread::Initialize();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

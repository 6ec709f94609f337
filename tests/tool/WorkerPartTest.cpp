/*
 * Tests RunWorkerPart against a message-only window whose procedure records each kRecordMessage it
 * gets, with its wParam and the thread that handled it, and answers with twice the wParam. Each
 * test hands RunWorkerPart a part to run and a dispatcher for the messages this thread gets
 * meanwhile. The expectations say the part runs on another thread while what it sends is handled
 * on this one. An exception from the part or from the dispatcher reaches the caller, and the
 * dispatcher's comes first and only after the part has ended. A WM_QUIT met meanwhile is still
 * queued afterwards.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/Exception.h"
#include "tool/WindowHandles.h"
#include "tool/WorkerPart.h"

namespace {

// Taken from the WM_APP range so it meets no system message; the failing tests use WM_APP + 8, so
// the two never clash.
constexpr UINT kRecordMessage = WM_APP + 7;

struct Record {
    std::vector<WPARAM> values;
    std::vector<DWORD> threads;
};

// The Record arrives in lParam, so the window keeps no state of its own; the doubled answer lets a
// test see that each send got its own reply.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kRecordMessage) {
        auto* record = reinterpret_cast<Record*>(lParam);
        record->values.push_back(wParam);
        record->threads.push_back(::GetCurrentThreadId());
        return static_cast<LRESULT>(wParam * 2);
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

class WorkerPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProc;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "WorkerPartTestWindow";
        ::RegisterClassA(&windowClass);
        // RegisterClassA's result is not checked: from the second SetUp on, the class is already
        // registered and creation finds it. HWND_MESSAGE makes a message-only window that still
        // receives sent and posted messages.
        window_.reset(::CreateWindowExA(0, "WorkerPartTestWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        windowClass.hInstance, nullptr));
        ASSERT_TRUE(window_);
    }

    // The plain dispatcher passed to RunWorkerPart: each message goes on to its window procedure,
    // with no dialog-key handling.
    static void Dispatch(MSG& message) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }

    WindowHandle window_;
};

TEST_F(WorkerPartTest, ThePartRunsElsewhereWhileThisThreadHandlesWhatItSends) {
    Record record;
    DWORD workerThread = 0;
    std::vector<LRESULT> answers;
    RunWorkerPart(
        [&] {
            workerThread = ::GetCurrentThreadId();
            // Two hundred sends in a row: a message handled out of turn, late or on the wrong
            // thread shows in the checks below.
            for (WPARAM i = 1; i <= 200; ++i) {
                answers.push_back(
                    ::SendMessageA(window_.get(), kRecordMessage, i, reinterpret_cast<LPARAM>(&record)));
                // Each message has been handled by the time its call returns.
                if (record.values.size() != i) return;
            }
        },
        Dispatch);
    // The part ran on a thread of its own, yet every message was recorded on this one.
    EXPECT_NE(workerThread, ::GetCurrentThreadId());
    ASSERT_EQ(record.values.size(), 200u);
    for (WPARAM i = 0; i < 200; ++i) {
        EXPECT_EQ(record.values[i], i + 1);
        EXPECT_EQ(record.threads[i], ::GetCurrentThreadId());
        EXPECT_EQ(answers[i], static_cast<LRESULT>((i + 1) * 2));
    }
}

TEST_F(WorkerPartTest, AnExceptionOfThePartIsRaisedAgainHere) {
    try {
        // Thrown on the worker thread; the test expects the same type and message here.
        RunWorkerPart([] { throw platform::Exception("сбой"); }, Dispatch);
        FAIL() << "nothing raised";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "сбой");
    }
}

TEST_F(WorkerPartTest, AFailedMessageIsRaisedOnlyOnceThePartHasEnded) {
    constexpr UINT kFailingMessage = WM_APP + 8;
    // Held by the worker itself: had the call returned early, the worker would outlive this frame.
    struct Shared {
        Record record;
        std::atomic<bool> ended{false};
    };
    auto shared = std::make_shared<Shared>();
    const HWND window = window_.get();
    try {
        RunWorkerPart(
            [shared, window] {
                // A second owner held by the running part itself, so Shared stays alive for as
                // long as the part runs.
                const std::shared_ptr<Shared> own = shared;
                ::PostMessageA(window, kFailingMessage, 0, 0);
                // The worker goes on after that message has failed, and still gets answers.
                ::Sleep(100);
                // These sends come after the dispatcher has thrown, so the final expectation holds
                // only if this thread keeps dispatching until the part ends.
                for (WPARAM i = 1; i <= 3; ++i) {
                    ::SendMessageA(window, kRecordMessage, i, reinterpret_cast<LPARAM>(&own->record));
                }
                own->ended = true;
            },
            [](MSG& message) {
                // Throwing from the dispatcher is the failure under test; every other message
                // still goes through Dispatch.
                if (message.message == kFailingMessage) throw platform::Exception("сбой обработки");
                Dispatch(message);
            });
        FAIL() << "nothing raised";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "сбой обработки");
        EXPECT_TRUE(shared->ended) << "the call returned while the part still ran";
    }
    // All three values arrived in order, although the failure came before them.
    EXPECT_EQ(shared->record.values, (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(WorkerPartTest, AFailedMessageComesBeforeAFailureOfThePart) {
    constexpr UINT kFailingMessage = WM_APP + 8;
    const HWND window = window_.get();
    try {
        RunWorkerPart(
            [window] {
                ::PostMessageA(window, kFailingMessage, 0, 0);
                ::SendMessageA(window, WM_NULL, 0, 0);
                // The part fails too, after posting the failing message; the caller must see the
                // dispatcher's exception, not this one.
                throw platform::Exception("сбой части");
            },
            [](MSG& message) {
                if (message.message == kFailingMessage) throw platform::Exception("сбой обработки");
                Dispatch(message);
            });
        FAIL() << "nothing raised";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "сбой обработки");
    }
}

TEST_F(WorkerPartTest, AQuitRequestMetMeanwhileIsPostedAgain) {
    const DWORD mainThread = ::GetCurrentThreadId();
    Record record;
    RunWorkerPart(
        [&] {
            ::PostThreadMessageA(mainThread, WM_QUIT, 7, 0);
            ::SendMessageA(window_.get(), kRecordMessage, 1, reinterpret_cast<LPARAM>(&record));
        },
        Dispatch);
    EXPECT_EQ(record.values.size(), 1u);
    MSG message;
    // Posted to this thread while the part ran; after the call it must still wait in the queue,
    // with its exit code 7 in wParam.
    ASSERT_TRUE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

}  // namespace

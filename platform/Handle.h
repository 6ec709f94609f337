/*
 * UniqueHandle owns one Win32 handle and closes it through its Traits when the handle is replaced
 * or the object is destroyed. Each traits struct supplies the empty value, the failure test and
 * the matching close call for one kind of handle. Failure values are turned into the empty value
 * on entry, so operator bool and the close path compare only against None. Moves hand the handle
 * over by release and leave the source empty.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace platform {

// Move-only owner of one Win32 handle. Traits give the "no handle" value and the close call.
template <typename Traits>
class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() noexcept = default;
    // A failure value taken straight from a creation call becomes empty and is never passed to
    // Close.
    explicit UniqueHandle(Value value) noexcept : value_(Normalise(value)) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        // reset takes over the other object's handle and closes the one held before.
        if (this != &other) reset(other.release());
        return *this;
    }

    Value get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::None(); }

    // The caller takes over closing the handle. The object becomes empty, and its destructor then
    // closes nothing.
    Value release() noexcept { return std::exchange(value_, Traits::None()); }
    void reset(Value value = Traits::None()) noexcept {
        // The new value is stored before the old one is closed, so Close never receives a value
        // this object still holds.
        Value old = std::exchange(value_, Normalise(value));
        if (old != Traits::None()) Traits::Close(old);
    }

private:
    // Some calls report failure as INVALID_HANDLE_VALUE, others as null: both mean "no handle".
    static Value Normalise(Value value) noexcept { return Traits::IsFailure(value) ? Traits::None() : value; }

    Value value_ = Traits::None();
};

// Events, threads, processes and files: closed with CloseHandle.
struct KernelHandleTraits {
    using Value = HANDLE;
    static Value None() noexcept { return nullptr; }
    // Some creation calls report failure as INVALID_HANDLE_VALUE and others as null. Both count as
    // failure here.
    static bool IsFailure(Value v) noexcept { return v == nullptr || v == INVALID_HANDLE_VALUE; }
    static void Close(Value v) noexcept { ::CloseHandle(v); }
};

struct FindHandleTraits {
    using Value = HANDLE;
    static Value None() noexcept { return nullptr; }
    static bool IsFailure(Value v) noexcept { return v == nullptr || v == INVALID_HANDLE_VALUE; }
    // Find handles go to FindClose, not CloseHandle, so they get their own traits with the same
    // failure values.
    static void Close(Value v) noexcept { ::FindClose(v); }
};

struct ChangeNotificationTraits {
    using Value = HANDLE;
    static Value None() noexcept { return nullptr; }
    static bool IsFailure(Value v) noexcept { return v == nullptr || v == INVALID_HANDLE_VALUE; }
    static void Close(Value v) noexcept { ::FindCloseChangeNotification(v); }
};

struct ServiceHandleTraits {
    using Value = SC_HANDLE;
    static Value None() noexcept { return nullptr; }
    // Here only null counts as failure.
    static bool IsFailure(Value v) noexcept { return v == nullptr; }
    static void Close(Value v) noexcept { ::CloseServiceHandle(v); }
};

struct EventSourceTraits {
    using Value = HANDLE;
    static Value None() noexcept { return nullptr; }
    static bool IsFailure(Value v) noexcept { return v == nullptr; }
    static void Close(Value v) noexcept { ::DeregisterEventSource(v); }
};

using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;
using ChangeNotificationHandle = UniqueHandle<ChangeNotificationTraits>;
using ServiceHandle = UniqueHandle<ServiceHandleTraits>;
using EventSourceHandle = UniqueHandle<EventSourceTraits>;

}  // namespace platform

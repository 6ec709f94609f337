#pragma once

#include <winsock2.h>

#include <cstdint>
#include <vector>

#include "client/ExchangeSocketHook.h"

// Servers that leave the client waiting in its connect or its send, for the in-process polls.
namespace stuck_servers {

// With the client's send buffer shrunk and the server's receive buffer small, the connection
// takes some 20 KB; a request of 2,000 devices (52,010 bytes) is far more.
constexpr int kClientSendBuffer = 8192;
constexpr int kServerReceiveBuffer = 1024;
constexpr std::uint32_t kManyDevices = 2000;
constexpr std::size_t kManyDevicesRequestSize = 10 + 26 * kManyDevices;

inline std::vector<std::uint32_t> ManyDevices() {
    std::vector<std::uint32_t> serials;
    for (std::uint32_t i = 0; i < kManyDevices; ++i) serials.push_back(20000 + i);
    return serials;
}

// Shrinks the send buffer of every exchange socket while it lives.
class SmallClientSendBuffer {
public:
    SmallClientSendBuffer() { SetExchangeSocketHook(&Shrink); }
    ~SmallClientSendBuffer() { SetExchangeSocketHook(nullptr); }
    SmallClientSendBuffer(const SmallClientSendBuffer&) = delete;
    SmallClientSendBuffer& operator=(const SmallClientSendBuffer&) = delete;

private:
    static void Shrink(SOCKET socket) {
        const int size = kClientSendBuffer;
        ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
    }
};

}  // namespace stuck_servers

/*
 * Starts a day-data client thread from the once-a-second timer, but only when the poll period has
 * passed, no client runs and no server-list rebuild is underway. StateLock guards
 * ActiveClientThread, LastPollTicks and UpdatingServers. ClientDoneEvent is reset before each
 * start and set when the client terminates, which is what lets a rebuild wait for a running
 * client.
 */
#include <mutex>

#include "client/OnlineClient.h"
#include "client/RequestKind.h"
#include "service/Harvelo.h"
#include "service/PollTiming.h"
#include "service/ServiceTexts.h"

std::uint32_t THarvelo::TicksSince(std::uint32_t ticks) {
    return ::TicksSince(ticks, ::GetTickCount());
}

// Service thread, once a second.
void THarvelo::CheckDataTimerTimer(platform::TTimer*) {
    if (Terminated()) return;
    bool noServers = false;
    {
        std::lock_guard<platform::TLock> guard(StateLock);
        // With a Period of 300, a poll becomes due once more than 300000 ms have passed since
        // LastPollTicks.
        if (!PollDue(::GetTickCount(), LastPollTicks, Period.load())) return;
        if (ActiveClientThread != nullptr) return;
        if (UpdatingServers) return;
        // The stamp is taken even when there are no servers, so the "no servers" line is logged at
        // most once per period.
        LastPollTicks = ::GetTickCount();
        if (Servers.empty()) {
            noServers = true;
        } else {
            StartClientThread();
        }
    }
    // The log line is written after the lock has been released.
    if (noServers) WriteLogLine(ServiceTexts::kNoServers);
}

// Service thread, under StateLock.
void THarvelo::StartClientThread() {
    ::ResetEvent(ClientDoneEvent.get());
    auto* client = new TOnlineClientThread();
    ActiveClientThread = client;
    // The thread frees itself after OnTerminate has run, so ClientThreadTerminated only clears the
    // pointer and nothing here deletes the client.
    client->SetFreeOnTerminate(true);
    client->OnTerminate = [this](platform::TThread* sender) { ClientThreadTerminated(sender); };
    client->SetPriority(platform::TThreadPriority::tpIdle);
    client->RequestKind = rkDayData;
    client->CheckTrips = CheckTrips.load();
    client->ValidWeeks = static_cast<std::int32_t>(ValidWeeks.load());
    client->UseProxy = UseProxy.load();
    // The proxy fields are copied only when a proxy is in use; otherwise they keep the client's
    // own values.
    if (client->UseProxy) {
        client->ProxyVersion = ProxyVersion;
        client->ProxyHost = ProxyHost;
        client->ProxyPort = ProxyPort;
        client->ProxyUser = ProxyUser;
        client->ProxyPassword = ProxyPassword;
    }
    client->Start();
}

// Main thread, after the client's Execute has returned; the thread object is freed after this.
void THarvelo::ClientThreadTerminated(platform::TThread*) {
    ::SetEvent(ClientDoneEvent.get());
    std::lock_guard<platform::TLock> guard(StateLock);
    ActiveClientThread = nullptr;
}

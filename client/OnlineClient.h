#pragma once

#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "client/DayFileWriter.h"
#include "client/DevFilesRequest.h"
#include "platform/Thread.h"

// The download client: one thread per poll. It asks every data server of the service in turn
// for the new data of its devices and of the common devices, and appends what comes to the
// day files. Every log line goes to the service on the main thread.
class TOnlineClientThread : public platform::TThread {
public:
    TOnlineClientThread() = default;

    bool MoreData = false;
    std::uint32_t Received = 0;
    std::int32_t ServerIndex = 0;
    std::uint64_t HeaderLength = 0;
    TDevFilesRequestList Requests;
    TReplyItemList Replies;
    std::string Message;
    bool UseProxy = false;
    std::string ProxyHost;
    std::string ProxyUser;
    std::string ProxyPassword;
    std::int32_t ProxyVersion = 0;
    std::int32_t ProxyPort = 0;
    std::uint16_t RequestKind = 0;
    bool CheckTrips = false;
    std::int32_t ValidWeeks = 0;
    std::string DataFolder;

protected:
    void Execute() override;

private:
    void PollServers();
    void PollServer();
    void LogToService();
    void Log(const std::string& text);
    void BuildRequestList();
    void SendRequest();
    void RunExchange(const std::uint8_t* message, std::size_t length);
    void AwaitResponse(SOCKET socket);
    void ReceiveResponse(SOCKET socket, std::uint32_t length);
    void ReportNoNewData();

    std::unique_ptr<TDayFileWriter> writer_;
};

#pragma once

#include <windows.h>

#include <string>

// "RecieveData_" + YYMMDD + ".log", from the local date.
std::string LogFileName(const SYSTEMTIME& localTime);

// "[dd.mm.yyyy hh:mm:ss] ", the colons being the regional time separator.
std::string LogStamp(const SYSTEMTIME& localTime, const std::string& timeSeparator);

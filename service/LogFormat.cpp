/*
 * Builds the daily log's file name and the stamp at the start of each line, both from one local
 * time.
 */
#include "service/LogFormat.h"

#include <cstdio>

std::string LogFileName(const SYSTEMTIME& localTime) {
    char name[32];
    // Two digits each for year (its last two), month and day; month 3 and day 7 end the name in
    // "0307".
    std::snprintf(name, sizeof name, "RecieveData_%02u%02u%02u.log", localTime.wYear % 100u, localTime.wMonth,
                  localTime.wDay);
    return name;
}

std::string LogStamp(const SYSTEMTIME& localTime, const std::string& timeSeparator) {
    char date[16];
    std::snprintf(date, sizeof date, "%02u.%02u.%04u", localTime.wDay, localTime.wMonth, localTime.wYear);
    char hour[4], minute[4], second[4];
    std::snprintf(hour, sizeof hour, "%02u", localTime.wHour);
    std::snprintf(minute, sizeof minute, "%02u", localTime.wMinute);
    std::snprintf(second, sizeof second, "%02u", localTime.wSecond);
    // With ":" as the separator this gives "[dd.mm.yyyy hh:mm:ss] "; the trailing blank divides
    // the stamp from the text.
    return std::string("[") + date + " " + hour + timeSeparator + minute + timeSeparator + second + "] ";
}

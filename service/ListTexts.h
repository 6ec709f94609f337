#pragma once

// Fixed texts of the server list, the password overrides and their reports (code page 1251 in
// the executable). The first letter of kServerListEmpty is the Latin "C", as the report has
// always been written.
namespace ListTexts {

constexpr char kUpdatingServers[] = "Обновление списка серверов";
constexpr char kServersUpdated[] = "Обновление списка серверов завершено";

constexpr char kCommonList[] = "Общий список\r\n";
constexpr char kCommonListEmpty[] = "Общий список пуст\r\n";
constexpr char kDeviceLine[] = "\t%07u\r\n";
constexpr char kServerLine[] = "Сервер %s:%d\r\n";
constexpr char kServerListEmpty[] = "Cписок сервера пуст\r\n";

constexpr char kDevicesReport[] = "Devices.txt";

constexpr char kOverrideCount[] = "Dev count: %d\r\n";
constexpr char kOverrideLine[] = "%07u\r\n";

constexpr char kOverridesReport[] = "DispPasswords.txt";

}  // namespace ListTexts

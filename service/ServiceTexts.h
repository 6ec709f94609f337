#pragma once

// Fixed texts of the service (code page 1251 in the executable).
namespace ServiceTexts {

constexpr char kServiceName[] = "Harvelo";
constexpr char kDisplayName[] = "Velmora Загрузчик данных";
constexpr char kDescription[] = "Обеспечивет загрузку бинарных данных с сервера Velmora.";

constexpr char kServiceStarted[] = "Служба запущена";
constexpr char kServiceStopped[] = "Служба остановлена";
constexpr char kExeVersionFormat[] = "Версия исполняемого файла %u.%u.%u.%u";
constexpr char kNoServers[] = "Нет серверов для опроса.";

}  // namespace ServiceTexts

/*
 * Holds the download client's fixed log lines and failure texts as constexpr char arrays, so each
 * text has one spelling wherever it is written or compared.
 */
#pragma once

// The download client's log lines and failure texts (code page 1251 in the executable).
namespace ClientTexts {

constexpr char kReceptionStarted[] = "Начало приёма…";
constexpr char kReceptionFinished[] = "Приём завершён";
constexpr char kTripsStarted[] = "Начало приёма данных о рейсах…";
constexpr char kTripsFinished[] = "Приём данных о рейсах завершён";
// Holds %s:%d format fields, so whoever fills it must supply a string and then an int.
constexpr char kAskingServer[] = "Запрос данных с сервера %s:%d";
constexpr char kNothingToAskServer[] = "Нет данных для запроса с сервера %s:%d";
constexpr char kNothingToAsk[] = "Нет данных для запроса";
constexpr char kNoNewData[] = "Нет новых данных";

// The outcome of a failed exchange, by the first failure met.
constexpr char kCannotConnect[] = "Невозможно установить соединение";
constexpr char kOldWinsock[] = "Старая версия Windows Sockets DLL";
constexpr char kSocketError[] = "Ошибка сокета";
constexpr char kProxyNotResolved[] = "Невозможно определить ip-адрес прокси-сервера";
constexpr char kServerNotResolved[] = "Невозможно определить ip-адрес удалённого сервера";
constexpr char kProxyConnectFailed[] = "Ошибка подключения к прокси-серверу";
constexpr char kServerConnectFailed[] = "Ошибка подключения к удалённому серверу";
constexpr char kSendFailed[] = "Ошибка при передаче запроса";
// The service benchmark requires that this line never appears in the log after a stop that ends a
// stalled exchange.
constexpr char kServerNotAnswering[] = "Удалённый сервер не отвечает";
constexpr char kBadReplyHeader[] = "Ошибка в заголовке ответа";
constexpr char kBadReplyLength[] = "Неверная длина ответа";
constexpr char kSaveFailed[] = "Ошибки при сохранении данных";
// Like the no-answer text, this must not be logged when a stop ends a stalled exchange.
constexpr char kReceiveFailed[] = "Ошибка при получении ответа";

}  // namespace ClientTexts

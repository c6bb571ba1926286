// Molvex: netmail tracker and router for FidoNet-technology networks.
// Program-wide settings, each set once by its configuration statement.
#ifndef MOLVEX_CONFIG_SETTINGS_H_
#define MOLVEX_CONFIG_SETTINGS_H_

#include <cstdint>
#include <string>

/// `LogLevel:`; -1 when the statement was not given.
extern int32_t LogLevelSetting;
extern int ForceINTL;
extern int UseOwnZone;
/// `TimeStampFile:`; empty when not given.
extern std::string TimeStampFileName;
/// `Semaphore:` file (empty when not given) and timeout in seconds.
extern std::string SemaphoreFileName;
extern uint32_t SemaphoreTimeout;
/// `Outbound:` directory; empty when not given.
extern std::string OutboundDir;
/// Whether a `TempMail:` base is configured.
extern bool TempMailConfigured;

#endif  // MOLVEX_CONFIG_SETTINGS_H_

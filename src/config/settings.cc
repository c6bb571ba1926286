// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/settings.h"

int32_t LogLevelSetting = -1;
int ForceINTL = 0;
int UseOwnZone = 0;
std::string TimeStampFileName;
std::string SemaphoreFileName;
uint32_t SemaphoreTimeout = 0;
std::string OutboundDir;
bool TempMailConfigured = false;

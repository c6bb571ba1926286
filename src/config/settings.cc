// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/settings.h"

std::string LogFileName;
std::string TimeStampFileName;
int32_t LogLevelSetting = -1;
std::string SemaphoreFileName;
uint32_t SemaphoreTimeout = 0;
std::string TrafficLogTemplate;
int CreateMissingBase = 0;
int ForceINTL = 0;
int AgeFromVia = 0;
int LogIgnore = 1;
int SetViaAlways = 0;
int IgnoreBSY = 0;
uint32_t MaxAttachSize = 0;
std::string LoopStr;
uint32_t MaxAge = 0;
std::string FileInbound;
int SkipHiddenFiles = 0;
std::string OriginText;
std::string SysopName;
std::string TearlineText;
int UseNewVia = 0;
int UseOwnZone = 0;
int UseASO = 0;
int UseFileBoxes = 0;
int SoftCheckInNodelists = 0;
std::string APktDir;
std::string NodelistPath;
int32_t UtcOffsetSetting = 99;
int CheckPointsMode = 0;

std::string OutboundDir;
bool TempMailConfigured = false;

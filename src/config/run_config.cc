// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/run_config.h"

#include "core/file_utils.h"
#include "message/via.h"
#include "platform/files.h"

// Builds the options a base receives at the moment it is made. The base gets pointers into this
// RunConfig, so the message options it points at are filled in later by Finish. `removals` is
// handed as writable even though the method is const, because bases hand their deletions into it.
BaseOptions RunConfig::BaseOptionsNow() const {
  BaseOptions o;
  o.fs = fs;
  o.message = &message;
  o.createMissingBase = settings.createMissingBase != 0;
  o.checkOnly = checkOnly;
  o.removals = const_cast<DeferredRemovals*>(&removals);
  o.passwords = &passwords;
  o.badPackets = &badPackets;
  return o;
}

void RunConfig::Finish() {
  if (settings.ForceINTL) settings.UseOwnZone = 1;
  message.own = &own;
  message.useOwnZone = settings.UseOwnZone != 0;
  message.forceIntl = settings.ForceINTL != 0;
  message.useNewVia = settings.useNewVia != 0;
  message.utcOffset = ViaUtcOffset(settings.utcOffset);
  process.setViaAlways = settings.setViaAlways != 0;
  process.logIgnore = settings.logIgnore != 0;
  process.skipHiddenFiles = settings.skipHiddenFiles != 0;
  process.sysopName = settings.sysopName;
  process.origin = settings.origin;
  process.tearline = settings.tearline;
  OutboundOptions& o = outboundOptions;
  o.fs = fs;
  // Empty directory settings stay empty rather than turning into a bare separator. The outbound
  // and file-box paths end with a separator, while the APKT path has its trailing one removed.
  o.outbound = settings.outbound.empty()
                   ? std::string()
                   : WithSlash(platform::NativePath(settings.outbound).c_str());
  o.useAso = settings.useAso != 0;
  o.addToNullPkt = settings.addToNullPkt != 0;
  o.ignoreBsy = settings.ignoreBsy != 0;
  o.apktDir = settings.apktDir.empty()
                  ? std::string()
                  : StripSlash(platform::NativePath(settings.apktDir).c_str());
  o.fileBoxDir = settings.fileBoxDir.empty()
                     ? std::string()
                     : WithSlash(platform::NativePath(settings.fileBoxDir).c_str());
  o.fileBoxType = settings.fileBoxType;
  o.useFileBoxes = settings.useFileBoxes != 0;
  o.killRoutedMessage = settings.killRoutedMessage;
  o.trafficLog = settings.trafficLog;
  o.trafficLogTemplate = settings.trafficLogTemplate;
  // The working directory is captured when Finish runs, not when the outbound is later written.
  o.workDir = platform::CurrentDirectory();
  o.own = &own;
  o.passwords = &passwords;
  o.message = &message;
  o.removals = &removals;
  // Only blocks already in `blocks` get their limits merged with the global ones, so every
  // `ScanDir:` must be read before Finish.
  for (const std::unique_ptr<ScanDir>& block : blocks) block->limits = BlockLimits::Resolve(block->own, globalLimits);
  nodelists.SetLookup(settings.softCheckInNodelists != 0, settings.checkPoints);
}

// Also links the route queue to the deferred removals. The destructor unlinks it, so the queue is
// never reached after it is gone.
RunContext RunConfig::Context() {
  RunContext c;
  c.options = &process;
  c.message = &message;
  c.own = &own;
  c.nodelists = &nodelists;
  c.globalLimits = &globalLimits;
  c.badMessages = &badMessages;
  c.fs = fs;
  c.lastRunTime = lastRunTime;
  c.removals = &removals;
  c.outbound = &outbound;
  removals.SetPending(&routes);
  c.routes = &routes;
  return c;
}

// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "config/run_config.h"

#include "message/via.h"

BaseOptions RunConfig::BaseOptionsNow() const {
  BaseOptions o;
  o.fs = fs;
  o.message = &message;
  o.createMissingBase = settings.createMissingBase != 0;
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
  for (ScanDir* block : blocks) block->limits = BlockLimits::Resolve(block->own, globalLimits);
  nodelists.SetLookup(settings.softCheckInNodelists != 0, settings.checkPoints);
}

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
  return c;
}

// Molvex: netmail tracker and router for FidoNet-technology networks.
// A message leaves its base only once it is in the outbound: it is
// deleted after the packet holding it was written and synced. A busy link,
// an empty or damaged packet, or a recipient that is no link leave the
// message where it is for a later run. From a base whose deletions wait
// for the end of a group (*.MSG directories) the message is only packed
// and queued here: the group's commit writes it, and its original goes
// after that; the traffic log entry and a link found busy only then are
// logged at the commit.
#include "outbound/route_actions.h"

#include <string>

#include "bases/deferred_removals.h"
#include "bases/msg_base.h"
#include "bases/pkt/pkt_message.h"
#include "core/checkpoint.h"
#include "core/log.h"
#include "core/own_addresses.h"
#include "message/message.h"
#include "message/message_text.h"
#include "message/via.h"
#include "outbound/outbound.h"
#include "outbound/outbound_target.h"
#include "outbound/route_queue.h"
#include "outbound/traffic_log.h"
#include "process/scan_dir.h"
#include "process/write_failure.h"

namespace {

// The outbound is configured; else, after the log line, false.
bool HaveOutbound(const RunContext& ctx) {
  if (ctx.outbound && !ctx.outbound->options().outbound.empty()) return true;
  TheLog.SetMsgLevel(100) << "Outbound directory not specified.\n";
  return false;
}

void NoLink(const std::string& name, const std::string& via) {
  TheLog.SetMsgLevel(100) << "Unable to route message " << name << ": '" << via
                          << "' is not a node address.\n";
}

bool KillsRouted(const OutboundOptions& opts, const Message& message) {
  return opts.killRoutedMessage == KillRouted::kAlways ||
         (opts.killRoutedMessage == KillRouted::kFlag && message.Has(Message::kKS));
}

void RunAfterRoute(Action& a, RunContext& ctx, MsgBase* scanned, Message* message,
                   const std::string& via) {
  if (!a.afterRoute) return;
  TheLog.SetMsgLevel(102) << " Execute 'AfterRoute' ScanDir.\n";
  message->SetRoutedVia(via);
  a.afterRoute->DoWithRoute(ctx, scanned, message);
  message->SetRoutedVia("");
}

// The message packed and queued for its link, to be written with the rest
// of its group; its original goes only once that group is committed.
bool QueueRoute(Action& a, RunContext& ctx, MsgBase* scanned, Message* message,
                OutboundTarget& target, const FtnAddress& link, const std::string& via,
                const std::string& name) {
  if (target.FlagPresent()) {
    TheLog.SetMsgLevel(101) << via << " is Busy now.\n";
    return true;
  }
  const OutboundOptions& opts = ctx.outbound->options();
  std::string packed;
  const MessageOptions plain;
  AppendPackedMessage(*message, opts.message ? *opts.message : plain, &packed);
  std::string traffic;
  TrafficLogText(*message, link, opts, ctx, &traffic);
  std::string* original =
      ctx.routes->Add(link, a.flavour, via, packed, name, std::move(traffic), ctx);
  ctx.fate = MessageFate::kRouted;
  if (KillsRouted(opts, *message)) {
    ctx.removals->Catch(original);
    const bool deleted = scanned->DeleteMsg();
    ctx.removals->Catch(nullptr);
    if (!deleted) {
      ReportWriteFailure(ctx, "Error deleting message " + name, scanned->LastWriteError());
      return false;
    }
  }
  RunAfterRoute(a, ctx, scanned, message, via);
  return true;
}

bool Route(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = 17;
  // The block's FileInbound: holds for the attached files.
  const BlockLimits* limits = a.limits ? a.limits : ctx.globalLimits;
  const AttachScope scope{ctx.fs, limits ? std::string_view(limits->fileInbound) : "",
                          ctx.options && ctx.options->skipHiddenFiles, ctx.own};
  UpdateKludges(*message, *ctx.message);
  const FtnAddress link = RoutingAddress(a.address, *message, ctx.own);
  const std::string via = link.ToStr().c_str();
  const std::string name = scanned->MsgName();
  // One piece, one write: the log goes out unbuffered.
  TheLog.SetMsgLevel(102) << ("Route message from " +
                              std::string(message->fromAddr.ToStr().c_str()) + " to " +
                              message->toAddr.ToStr().c_str() + " via " + via + "\n");
  if (!HaveOutbound(ctx)) {
    TheLog.SetMsgLevel(100) << "Error routing message " << name << " to " << via << "\n";
    return false;
  }
  if (message->Has(Message::kAtt)) {
    // The mailer would send (and with KFS delete) whatever the list names:
    // a message from another system goes with files from the file inbound
    // or not at all. It stays where it is; the run goes on.
    const std::string refused = ForeignNameRefused(*message, scope);
    if (!refused.empty()) {
      TheLog.SetMsgLevel(100) << "Message " << name << " is not routed: "
                              << RefusalReason(refused, scope) << ".\n";
      return true;
    }
  }
  message->SetRoutedVia(via);
  if (a.beforeRoute) {
    TheLog.SetMsgLevel(102) << " Execute 'BeforeRoute' ScanDir.\n";
    a.beforeRoute->DoWithRoute(ctx, scanned, message);
    message->SetRoutedVia("");
  }
  OutboundTarget target(*ctx.outbound);
  if (!target.SetAddress(link)) {
    // A recipient from outside that names no link concerns this message
    // only; the run goes on.
    NoLink(name, via);
    return true;
  }
  AddVia(*message, *ctx.message);
  // Grouped when the original can wait for the group's commit: its base
  // defers deletions. A message with files goes alone, its attach list
  // written with its packet.
  if (ctx.routes && ctx.removals && ctx.removals->CommitsFirst(ctx.routes) &&
      !message->Has(Message::kAtt) && scanned->DefersDeletion())
    return QueueRoute(a, ctx, scanned, message, target, link, via, name);
  switch (target.AddMessage(*message, a.flavour, scope)) {
    case kOutboundBusy:
      TheLog.SetMsgLevel(101) << via << " is Busy now.\n";
      target.Release();
      return true;
    case kOutboundNullPacket:
      TheLog.SetMsgLevel(101) << "?UT file for address " << via
                              << " is null size. Message " << name << " skipped.\n";
      return true;
    case kOutboundFileError:
      ReportWriteFailure(ctx, "Error routing message " + name + " to " + via,
                         target.lastError());
      return false;
    case kOutboundAttachError:
      ReportWriteFailure(ctx, "Error routing files attached to message " + name + " to " + via,
                         target.lastError());
      return false;
    case kOutboundBadPacket:
      TheLog.SetMsgLevel(100) << "?LO file for address " << via << " is invalid. Message "
                              << name << " skipped.\n";
      return true;
    default:
      break;
  }
  target.Release();
  ctx.fate = MessageFate::kRouted;
  const OutboundOptions& opts = ctx.outbound->options();
  WriteTrafficLog(*message, link, opts, ctx);
  if (KillsRouted(opts, *message)) {
    if (!scanned->DeleteMsg()) {
      ReportWriteFailure(ctx, "Error deleting message " + name, scanned->LastWriteError());
      return false;
    }
  }
  RunAfterRoute(a, ctx, scanned, message, via);
  return true;
}

bool Poll(Action& a, RunContext& ctx, MsgBase* scanned, Message* message) {
  CrashCheckpoint = -17;
  const FtnAddress link = RoutingAddress(a.address, *message, ctx.own);
  const std::string via = link.ToStr().c_str();
  TheLog.SetMsgLevel(102) << "Poll " << via << "\n";
  if (!HaveOutbound(ctx)) {
    TheLog.SetMsgLevel(100) << "Error generating poll to " << via << "\n";
    return false;
  }
  OutboundTarget target(*ctx.outbound);
  if (!target.SetAddress(link)) {
    NoLink(scanned->MsgName(), via);
    return true;
  }
  switch (target.Poll(a.flavour)) {
    case kOutboundBusy:
      TheLog.SetMsgLevel(101) << via << " is Busy now.\n";
      break;
    case kOutboundFileError:
      ReportWriteFailure(ctx, "Error generating poll to " + via, target.lastError());
      return false;
    default:
      break;
  }
  return true;
}

}  // namespace

FtnAddress RoutingAddress(const FtnAddress& actionAddress, const Message& message,
                          const OwnAddresses* own) {
  FtnAddress r = actionAddress;
  if (actionAddress.zone & AF_TO) {
    r = message.toAddr;
    if (!(actionAddress.point & AF_TO)) r.point = 0;
  }
  if ((r.zone & AF_UNDEF) && own && !(own->main().zone & AF_UNDEF)) r.zone = own->main().zone;
  if (r.point & AF_UNDEF) r.point = 0;
  return r;
}

const ActionKind kRouteAction{"Route", Route, "Unknown"};
const ActionKind kPollAction{"Poll", Poll, "Unknown"};

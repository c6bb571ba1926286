// Molvex: netmail tracker and router for FidoNet-technology networks.
// The Route and Poll actions: a netmail packed into the outbound for the
// link and flavour the action names, with the `@BeforeRoute` and
// `@AfterRoute` blocks around it, the traffic log and `KillRoutedMessage:`;
// and a call to a link requested through an empty attach list.
#ifndef MOLVEX_OUTBOUND_ROUTE_ACTIONS_H_
#define MOLVEX_OUTBOUND_ROUTE_ACTIONS_H_

#include "core/ftn_address.h"
#include "process/action.h"

class OwnAddresses;
struct Message;

/// `Route` flavour address.
extern const ActionKind kRouteAction;
/// `Poll` flavour address.
extern const ActionKind kPollAction;

/// The link an action's address names for the message: the address
/// itself, or for "%" the message's recipient ("%.0": the recipient's
/// node). A missing zone is our main zone, a missing point 0.
FtnAddress RoutingAddress(const FtnAddress& actionAddress, const Message& message,
                          const OwnAddresses* own);

#endif  // MOLVEX_OUTBOUND_ROUTE_ACTIONS_H_

/*
 * Admits or refuses each command a page sends and routes admitted ones to where they run. A
 * request whose invoke key does not match is dropped with no reply. Otherwise the grants and the
 * app-manifest flag are read under the authority lock and checked against the caller's origin.
 * Keys without the "plugin:" prefix run at once through the application's own handler. Prefixed
 * keys are split into a service and a command name and run on the worker pool. settle_on_throw
 * turns any exception from a handler into an error reply on the same channel.
 */
#include "framework/dispatch.h"

#include <exception>
#include <memory>

#include "framework/application.h"

namespace kol {

namespace {

// Keys with this prefix go to a service, and the rest has the form "service|command".
constexpr std::string_view service_prefix = "plugin:";

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

// Runs a handler so that a throw becomes the page's error text instead of leaving the call open.
template <class Body>
void settle_on_throw(const ReplyChannel& reply, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    reply_with_error(reply, e.what());
  } catch (...) {
    reply_with_error(reply, "the command failed");
  }
}

// The reply and the name are copied before the request is moved into the handler, because the
// not-found text still needs them. A false return from the handler means it knows no command by
// that name.
void run_own_command(Application& app, CommandRequest request) {
  ReplyChannel reply = request.reply;
  std::string name = request.request_message.command;
  settle_on_throw(reply, [&] {
    if (!app.command_handler()(std::move(request))) reply_with_error(reply, not_found(name));
  });
}

void run_service_command(Application& app, const Plugin& service, CommandRequest request) {
  // The request is moved into the job, and the job runs on a worker thread, so a service's reply
  // reaches the sink from that thread.
  app.workers().submit([&service, request = std::move(request)]() mutable {
    ReplyChannel reply = request.reply;
    std::string name = request.request_message.command;
    settle_on_throw(reply, [&] {
      // A service with no handler, or one that returns false, is answered the same way as an
      // unknown command.
      if (!service.command_handler || !service.command_handler(std::move(request)))
        reply_with_error(reply, not_found(name));
    });
  });
}

}  // namespace

DispatchOutcome dispatch_command(Application& app, BridgeRequest request, const WebviewRef& webview,
                                 ReplyChannel::Sink sink) {
  // This returns before any ReplyChannel exists, so the sink is never called for a wrong key.
  if (request.invoke_key != app.invoke_key()) return DispatchOutcome::dropped;
  const CallerOrigin& origin = request.origin;

  ReplyChannel reply(std::move(sink));
  const std::string& key = request.command;

  std::optional<std::vector<AllowedCommandEntry>> grants;
  bool has_app_manifest;
  {
    // Both values are taken under one lock so they come from the same state of the authority.
    std::lock_guard lock(app.authority_lock());
    grants = resolve_grants(app.access_authority(), key, webview.window_label, webview.webview_label, origin);
    has_app_manifest = app.access_authority().has_app_manifest;
  }

  const bool is_service = key.starts_with(service_prefix);
  bool admitted;
  // Only a local caller of an own command, with no app manifest loaded, gets in without a grant.
  // Everything else needs a grant, except the channel fetch key.
  if (!is_service && origin.local && !has_app_manifest)
    admitted = true;
  else
    admitted = key == channel_fetch_command || grants.has_value();
  if (!admitted) {
    reply_with_error(reply, "Command " + key + " not allowed by ACL");
    // A refusal still counts as dispatched because it has sent its one reply.
    return DispatchOutcome::dispatched;
  }

  CommandRequest command{InvokeMessage{key, std::move(request.payload), std::move(request.headers), webview}, reply,
                         std::nullopt};

  if (!is_service) {
    run_own_command(app, std::move(command));
    return DispatchOutcome::dispatched;
  }

  if (key == channel_fetch_command) {
    // No command of this program opens a channel, so there is never anything to fetch.
    reply_with_error(reply, "no channel data is pending");
    return DispatchOutcome::dispatched;
  }

  // Example: "plugin:fs|read" gives rest "fs|read", service "fs" and name "read". "plugin:fs" has
  // no bar, so service is "fs" and name is empty.
  std::string_view rest = std::string_view(key).substr(service_prefix.size());
  auto bar = rest.find('|');
  std::string service(rest.substr(0, bar));
  std::string name(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  command.request_message.command = name;
  // The service handler sees only the bare name and gets the grants for its own checks.
  command.grants = std::move(grants);

  const Plugin* found = app.find_service(service);
  if (!found) {
    reply_with_error(reply, not_found(name));
    return DispatchOutcome::dispatched;
  }
  run_service_command(app, *found, std::move(command));
  return DispatchOutcome::dispatched;
}

}  // namespace kol

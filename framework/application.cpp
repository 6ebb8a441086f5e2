/*
 * Assembles the running application by moving the builder's parts in, then answers look-ups over
 * them. Services stay in registration order, so find_service scans them linearly and returns the
 * first one with a matching name.
 */
#include "framework/application.h"

#include <algorithm>
#include <thread>

namespace kol {

Application::Application(ApplicationBuilder builder, ApplicationContext context, Platform& platform)
    : context_(std::move(context)),
      invoke_key_(std::move(builder.invoke_key)),
      bridge_scripts_(std::move(builder.bridge_scripts)),
      plugins_(std::move(builder.plugins)),
      command_handler_(std::move(builder.command_handler)),
      platform_(platform) {}

const Plugin* Application::find_service(std::string_view name) const {
  for (const auto& service : plugins_)
    if (service.name == name) return &service;
  return nullptr;
}

std::vector<PageScript> Application::page_scripts() const {
  std::vector<PageScript> scripts = bridge_scripts_;
  for (const auto& service : plugins_)
    if (!service.page_script.empty()) scripts.push_back({service.page_script});
  if (context_.extra_page_scripts)
    for (const auto& source : *context_.extra_page_scripts) scripts.push_back({source});
  return scripts;
}

WorkerPool& Application::workers() {
  // call_once makes concurrent first callers wait for a single construction. The count is at least
  // 4: a 2-core machine, or one where hardware_concurrency reports 0, gets 4 threads, and a
  // 12-core machine gets 12.
  std::call_once(workers_once_, [this] {
    // Dialog commands hold a worker while the user decides, so keep a few beyond the cores.
    std::size_t threads = std::max<std::size_t>(4, std::thread::hardware_concurrency());
    workers_ = std::make_unique<WorkerPool>(threads);
  });
  return *workers_;
}

void Application::run_setup() {
  for (auto& service : plugins_)
    if (service.setup) service.setup(*this);
}

}  // namespace kol

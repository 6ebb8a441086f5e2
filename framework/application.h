#pragma once
// The running application: the context, the registered services, the program's command
// handler, per-service state and the platform it runs on. Lives until the process ends.
#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "context/application_context.h"
#include "framework/application_builder.h"
#include "framework/platform.h"
#include "framework/worker_pool.h"

namespace kol {

class Application {
 public:
  Application(ApplicationBuilder builder, ApplicationContext context, Platform& platform);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  const ApplicationContext& context() const { return context_; }
  const std::string& invoke_key() const { return invoke_key_; }
  const std::vector<Plugin>& plugins() const { return plugins_; }
  const Plugin* find_service(std::string_view name) const;
  const CommandHandler& command_handler() const { return command_handler_; }
  Platform& platform() { return platform_; }

  // Every document-start script, in injection order: the bridge's (top-level app documents
  // only), then each service's and the context's extras (every top-level document).
  std::vector<PageScript> page_scripts() const;

  // The authority is kept under one lock, taken for admission and for scope look-ups.
  std::mutex& authority_lock() { return authority_lock_; }
  AccessAuthority& access_authority() { return context_.access_authority; }

  // Created at first use.
  WorkerPool& workers();

  // Typed per-service state, created by a service's setup step (the FileScope, say).
  template <class T>
  T& manage(std::shared_ptr<T> state) {
    std::lock_guard lock(state_lock_);
    states_[std::type_index(typeid(T))] = state;
    return *state;
  }
  template <class T>
  T* state() {
    std::lock_guard lock(state_lock_);
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second).get();
  }

  // Runs each service's setup step, in registration order.
  void run_setup();

 private:
  ApplicationContext context_;
  std::string invoke_key_;
  std::vector<PageScript> bridge_scripts_;
  std::vector<Plugin> plugins_;
  CommandHandler command_handler_;
  Platform& platform_;
  std::mutex authority_lock_;
  std::once_flag workers_once_;
  std::unique_ptr<WorkerPool> workers_;
  std::mutex state_lock_;
  std::unordered_map<std::type_index, std::any> states_;
};

}  // namespace kol

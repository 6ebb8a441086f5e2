/*
 * GObjectPtr holds one GObject reference and unrefs it on destruction. Copies add a reference,
 * moves hand it over without touching the count, and retain wraps a borrowed pointer by adding a
 * reference of its own. GErrorHolder is filled through out() by a GLib call and frees whatever
 * error it ends up holding; it cannot be copied, so no error is freed twice.
 */
#pragma once
// Owning holders for GObject references and GErrors.
#include <glib-object.h>

#include <string>
#include <utility>

namespace kol::gtk {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (transfer full).
  explicit GObjectPtr(T* owned) : ptr_(owned) {}
  static GObjectPtr retain(T* borrowed) {
    if (borrowed) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }
  GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  // Taking the argument by value lets copy and move assignment share this swap. The old pointer
  // leaves with `other` and is unreffed there, so self-assignment does no harm.
  GObjectPtr& operator=(GObjectPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GObjectPtr() {
    if (ptr_) g_object_unref(ptr_);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

class GErrorHolder {
 public:
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const { return error_ ? error_->message : "unknown error"; }

 private:
  GError* error_ = nullptr;
};

}  // namespace kol::gtk

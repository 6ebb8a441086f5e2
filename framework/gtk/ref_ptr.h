#pragma once
// The one holder for a reference whose ownership moves: into a callback, a struct, a reply
// that comes later. A reference that lives only in one scope uses g_autoptr / g_autofree.
#include <webkit2/webkit2.h>

#include <utility>

namespace kol::gtk {

// How a type is counted: GObjects by default.
template <class T>
struct RefCounting {
  static void ref(T* object) { g_object_ref(object); }
  static void unref(T* object) { g_object_unref(object); }
};

template <>
struct RefCounting<WebKitScriptMessageReply> {
  static void ref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_ref(reply); }
  static void unref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }
};

template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  // Takes over a reference the caller owns (transfer full).
  static RefPtr adopt(T* owned) {
    RefPtr held;
    held.ptr_ = owned;
    return held;
  }
  static RefPtr retain(T* borrowed) {
    if (borrowed) RefCounting<T>::ref(borrowed);
    return adopt(borrowed);
  }
  RefPtr(const RefPtr& other) : ptr_(other.ptr_) {
    if (ptr_) RefCounting<T>::ref(ptr_);
  }
  RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~RefPtr() {
    if (ptr_) RefCounting<T>::unref(ptr_);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_ = nullptr;
};

}  // namespace kol::gtk

#pragma once
// GObjects and WebKit references owned by a scope or a record: released on every way out of it,
// so no exit path lets one go by hand.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace wrenfield::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectUnref>;

// Takes the reference a constructor or a "ref" call handed over.
template <typename T>
Owned<T> own(T* object) {
  return Owned<T>(object);
}

// A page's call waiting for its answer: the reply and the script context it answers in. Answered
// at most once, on the main thread, which lets both go; one dropped unanswered (on the main
// thread) lets them go without an answer.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(own(JSC_CONTEXT(g_object_ref(context)))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    if (reply_) webkit_script_message_reply_unref(reply_);
  }

  // Main thread. `text` is the encoded answer the bridge script decodes.
  void answer(const std::string& text) {
    if (!reply_) return;
    Owned<JSCValue> value = own(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
    webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
    context_.reset();
  }

 private:
  WebKitScriptMessageReply* reply_;
  Owned<JSCContext> context_;
};

}  // namespace wrenfield::shell::gtk

// What the public C++ classes hide: their pimpl structs, the accessors the
// implementation files use to reach them, and the one frame every operation
// runs in (the front door's error-state rule, the result as a Status,
// nothing thrown).
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "client/FrontDoor.h"
#include "client/SettUpdate.h"
#include "client/SettingsSession.h"
#include "core/PropertySet.h"
#include "platform/TextConv.h"
#include "qzsett/Batch.h"
#include "qzsett/PropertySet.h"
#include "qzsett/Session.h"
#include "qzsett/Status.h"

namespace qzsett {

using PropertySets::CPropertySetPtr;
using qz::client::SettingsSession;

struct PropertySet::Impl {
  CPropertySetPtr set;  // owned alone: no other tree shares any part of it
};

struct Session::Impl {
  std::mutex handlerMutex;
  std::shared_ptr<const NotificationHandler> handler;  // guarded by handlerMutex
  bool connectedOnce = false;
  // Last, so it goes first: its reading thread ends before the handler does.
  SettingsSession session;
};

struct Batch::Impl {
  explicit Impl(uint32_t site) : update(site) {}
  qz::client::CSettUpdate update;
};

namespace detail {

// A copy of a whole tree that shares nothing with it (not even binary
// values), so it may live on another thread.
CPropertySetPtr CloneSet(const CPropertySetPtr &set);

struct PropertySetAccess {
  static CPropertySetPtr &Handle(PropertySet &p);
  static const CPropertySetPtr &Handle(const PropertySet &p);
  // A PropertySet holding a copy of set (an empty one for an empty handle).
  static PropertySet Copy(const CPropertySetPtr &set);
};

struct SessionAccess {
  static SettingsSession &Get(Session &s) { return s.m_impl->session; }
  // The session's notification callback: hands a copy of each message to
  // the caller's handler, on the reading thread.
  static void Notify(qz::CQzAsyncSocket &channel, uint16_t command, CPropertySetPtr &message,
                     void *context);
};

struct BatchAccess {
  // A moved-from Batch has no Impl; it starts again empty, for no site.
  static qz::client::CSettUpdate &Mut(Batch &b) {
    if (!b.m_impl) b.m_impl = std::make_unique<Batch::Impl>(0);
    return b.m_impl->update;
  }
  static const qz::client::CSettUpdate &Get(const Batch &b) {
    static const qz::client::CSettUpdate kEmpty(0);
    return b.m_impl ? b.m_impl->update : kEmpty;
  }
};

inline std::u16string Wide(const std::string &utf8) { return qz::Utf8ToUtf16(utf8); }
inline std::string Utf8(const std::u16string &wide) { return qz::Utf16ToUtf8(wide); }

// The session's error state after a failed operation, as a Status.
Status Failure(const SettingsSession &session);
// An exception caught inside the library.
Status InternalFailure(const char *what);

// Runs op(session), which gives whether it succeeded, under the front
// door's error-state rule (client/FrontDoor.h).
template <class F>
Status Call(Session &session, F &&op) noexcept {
  try {
    SettingsSession &s = SessionAccess::Get(session);
    s.ClearErrorState();  // a Status describes its own call only
    if (qz::client::RunSessionCall(s, [&] { return op(s); })) return Status();
    return Failure(s);
  } catch (const std::exception &e) {
    return InternalFailure(e.what());
  } catch (...) {
    return InternalFailure("unknown exception");
  }
}

// Writes value to an output pointer the caller may have left null.
template <class T, class V>
void Put(T *out, V &&value) {
  if (out) *out = std::forward<V>(value);
}

}  // namespace detail
}  // namespace qzsett

// Keys sent to the game's window from the test's own process. Xlib's names (None, Bool, Status, KeyPress) would
// clash with the tests' own in a batch, so this file compiles by itself.
#include "GameWindowKeys.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace sample {

namespace {

// An error from the server (the window closed between the search and the
// key) is noted instead of ending the process, as Xlib's own handler does.
std::atomic<int> g_iXErrors{0};
int NoteXError(Display*, XErrorEvent*) {
  ++g_iXErrors;
  return 0;
}

// A connection of its own for each call: each game of a test runs on an X
// server of its own, which goes with it, and a connection kept to a server
// that has gone ends the process at its next request.
class Connection {
public:
  explicit Connection(const std::string& display) {
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(NoteXError); });
    m_pDisplay = XOpenDisplay(display.c_str());
  }
  ~Connection() {
    if (m_pDisplay) XCloseDisplay(m_pDisplay);
  }
  Display* operator*() const { return m_pDisplay; }

private:
  Display* m_pDisplay;
};

// The first viewable window named "Quillomar" under w, depth first.
Window FindNamed(Display* dpy, Window w) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    const bool match = strcmp(name, "Quillomar") == 0;
    XFree(name);
    XWindowAttributes a;
    if (match && XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) return w;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) found = FindNamed(dpy, children[i]);
  if (children) XFree(children);
  return found;
}

// A key's name as xdotool takes it: an X keysym's name, or one of its
// short names for the modifiers.
KeySym KeySymNamed(const std::string& name) {
  static const std::map<std::string, const char*> kSHORT = {
      {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"alt", "Alt_L"}, {"super", "Super_L"}};
  auto it = kSHORT.find(name);
  return XStringToKeysym(it != kSHORT.end() ? it->second : name.c_str());
}

unsigned ModifierOf(KeySym sym) {
  switch (sym) {
    case XK_Control_L:
    case XK_Control_R:
      return ControlMask;
    case XK_Shift_L:
    case XK_Shift_R:
      return ShiftMask;
    case XK_Alt_L:
    case XK_Alt_R:
      return Mod1Mask;
    default:
      return 0;
  }
}

// One key's press or release sent to the window, with the modifiers held
// with it in the event's state.
bool SendOne(Display* dpy, Window w, KeySym sym, unsigned state, bool bDown) {
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) return false;
  XKeyEvent ev;
  memset(&ev, 0, sizeof(ev));
  ev.type = bDown ? KeyPress : KeyRelease;
  ev.display = dpy;
  ev.window = w;
  ev.root = DefaultRootWindow(dpy);
  ev.subwindow = 0;
  ev.time = CurrentTime;
  ev.x = ev.y = ev.x_root = ev.y_root = 1;
  ev.same_screen = True;
  ev.keycode = code;
  ev.state = state;
  XEvent event;
  memset(&event, 0, sizeof(event));
  event.xkey = ev;
  return XSendEvent(dpy, w, True, bDown ? KeyPressMask : KeyReleaseMask, &event) != 0;
}

// Every key of each name ("a+b" names keys pressed together) down in order,
// or up in the reverse order.
bool SendAll(Display* dpy, Window w, const std::vector<std::string>& names, bool bDown) {
  bool ok = true;
  for (const std::string& name : names) {
    std::vector<KeySym> syms;
    for (size_t from = 0;;) {
      const size_t plus = name.find('+', from);
      const KeySym sym = KeySymNamed(name.substr(from, plus == std::string::npos ? std::string::npos : plus - from));
      if (sym == NoSymbol) return false;
      syms.push_back(sym);
      if (plus == std::string::npos) break;
      from = plus + 1;
    }
    unsigned state = 0;
    if (bDown) {
      for (KeySym sym : syms) {
        ok = SendOne(dpy, w, sym, state, true) && ok;
        state |= ModifierOf(sym);
      }
    } else {
      for (KeySym sym : syms) state |= ModifierOf(sym);
      for (size_t i = syms.size(); i-- > 0;) {
        state &= ~ModifierOf(syms[i]);
        ok = SendOne(dpy, w, syms[i], state, false) && ok;
      }
    }
  }
  return ok;
}

}  // namespace

bool GameWindowShows(const std::string& display) {
  const Connection c(display);
  Display* dpy = *c;
  return dpy && FindNamed(dpy, DefaultRootWindow(dpy)) != 0;
}

bool SendGameKeys(const std::string& display, const std::vector<std::string>& keys, bool bDown, int holdMs) {
  const Connection c(display);
  Display* dpy = *c;
  if (!dpy) return false;
  const Window w = FindNamed(dpy, DefaultRootWindow(dpy));
  if (!w) return false;
  const int errors = g_iXErrors;
  bool ok = SendAll(dpy, w, keys, bDown);
  if (holdMs >= 0 && bDown) {
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    ok = SendAll(dpy, w, keys, false) && ok;
  }
  // The server's answer to a round trip: it has handled every key before,
  // so they are in the game's queue when this returns.
  XSync(dpy, False);
  return ok && g_iXErrors == errors;
}

}  // namespace sample

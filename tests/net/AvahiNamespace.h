#pragma once
// A real Avahi daemon for discovery tests, kept off the machine's network: it runs inside a
// private network namespace that has only the loopback interface, and talks to this process over
// a D-Bus system bus of the test's own (a socket in the test's folder, named to the DNS-SD
// library by DBUS_SYSTEM_BUS_ADDRESS). Both daemons are stopped by their process ids and the
// namespace is deleted when the object goes.
//
// Where namespaces cannot be made (no privilege), Ready() is false and Why() says why.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/sync/SyncTestFolder.h"
#include "support/TestProcess.h"

namespace nettest {

class AvahiNamespace {
 public:
  AvahiNamespace() : name_("lvdisc" + std::to_string(::getpid())) {
    const std::filesystem::path log = folder_ / "setup.txt";
    if (!Run({"ip", "netns", "add", name_}, log)) {
      why_ = "network namespaces are not allowed here: " + SyncTestFolder::ReadText(log);
      return;
    }
    made_ = true;
    if (!Run({"ip", "netns", "exec", name_, "ip", "link", "set", "lo", "up"}, log) ||
        !Run({"ip", "netns", "exec", name_, "ip", "link", "set", "lo", "multicast", "on"}, log)) {
      why_ = "the namespace's loopback interface cannot be set up: " + SyncTestFolder::ReadText(log);
      return;
    }
    const std::filesystem::path bus = folder_ / "system_bus";
    address_ = "unix:path=" + bus.string();
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>system</type><listen>"
        << address_
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    std::ofstream(folder_ / "avahi.conf") << "[server]\nallow-interfaces=lo\nuse-ipv4=yes\nuse-ipv6=no\n"
                                             "enable-dbus=yes\nratelimit-interval-usec=0\n"
                                             "[wide-area]\nenable-wide-area=no\n"
                                             "[publish]\npublish-workstation=no\npublish-hinfo=no\n";
    dbus_ = Spawn({"dbus-daemon", "--nofork", "--config-file=" + (folder_ / "bus.conf").string()},
                  folder_ / "dbus.txt");
    if (dbus_ <= 0 || !WaitFor([&] { return std::filesystem::exists(bus); })) {
      why_ = "dbus-daemon did not start: " + SyncTestFolder::ReadText(folder_ / "dbus.txt");
      return;
    }
    // The daemon refuses to start while another one's process id is in /run/avahi-daemon: each
    // test's daemon gets a folder of its own there, mounted in the namespace's private mount
    // table, so that tests running side by side do not skip each other.
    avahi_ = Spawn({"ip", "netns", "exec", name_, "sh", "-c",
                    "mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon && exec \"$@\"",
                    "sh", "avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "--no-proc-title",
                    "-f", (folder_ / "avahi.conf").string()},
                   folder_ / "avahi.txt", {"DBUS_SYSTEM_BUS_ADDRESS=" + address_});
    if (avahi_ <= 0 || !WaitFor([&] { return Log().find("Server startup complete") != std::string::npos; })) {
      why_ = "avahi-daemon did not start: " + Log();
      return;
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    ready_ = true;
  }
  ~AvahiNamespace() {
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    Stop(avahi_);
    Stop(dbus_);
    if (made_) Run({"ip", "netns", "delete", name_}, folder_ / "setup.txt");
  }
  AvahiNamespace(const AvahiNamespace&) = delete;
  AvahiNamespace& operator=(const AvahiNamespace&) = delete;

  bool Ready() const { return ready_; }
  const std::string& Why() const { return why_; }
  std::string Log() const { return SyncTestFolder::ReadText(folder_ / "avahi.txt"); }

 private:
  SyncTestFolder folder_;
  std::string name_;
  std::string address_;
  bool made_ = false;
  bool ready_ = false;
  std::string why_;
  pid_t dbus_ = -1;
  pid_t avahi_ = -1;
};

}  // namespace nettest

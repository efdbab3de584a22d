#pragma once
// The system's message bus as a child process finds it: DBUS_SYSTEM_BUS_ADDRESS, else the system's own
// socket. A bus that accepts connections and never answers holds up every program that waits on it.
#include <chrono>
#include <string>

namespace kivo::platform {

enum class SystemBusState {
  Answers,      // it took a connection (and greeted it) in time
  Unreachable,  // there is none, or it refused at once: a child finds that out as quickly
  Silent,       // it did not answer in time
};

struct SystemBusProbe {
  SystemBusState state = SystemBusState::Unreachable;
  std::string address;  // the bus's address, as text
};

// Connects to the system bus, waiting at most `limit`, and lets the connection go. Blocks the calling
// thread; nothing else waits meanwhile.
SystemBusProbe probe_system_bus(std::chrono::milliseconds limit);

// An address that no bus serves: whoever connects to it fails at once.
inline constexpr const char* NO_SYSTEM_BUS = "unix:path=/nonexistent/kivo-no-system-bus";

// Points this process, and every process it starts from now on (the engine, the web view's own
// processes), at NO_SYSTEM_BUS, so that none of them waits on a bus that does not answer.
void leave_system_bus();

}  // namespace kivo::platform

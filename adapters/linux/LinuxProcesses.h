// Programs started from a command line on Linux: the line is split by the Windows rules and
// the program spawned directly (never through a shell); exit codes are polled without blocking.
#pragma once

#include <map>
#include <set>

#include "platform/Platform.h"

namespace qm::linux_platform {

class LinuxProcesses : public Processes {
 public:
  LinuxProcesses() = default;
  ~LinuxProcesses() override;
  LinuxProcesses(const LinuxProcesses&) = delete;
  LinuxProcesses& operator=(const LinuxProcesses&) = delete;

  // Raises Failure 53 when the program is missing, 70 when it may not be run.
  long Start(const std::string& command_line, int window_style) override;
  std::optional<long> ExitCode(long process_id) override;
  void Close(long process_id) override;
  // The converter program is the one resource.
  std::vector<std::uint8_t> LoadResource(const std::string& type, int id) override;

 private:
  // Reaps children that were closed while still running, so none is left a zombie.
  void ReapDetached();

  // Exit codes of our children that have ended and not been closed yet.
  std::map<long, long> ended_;
  std::set<long> running_;
  std::set<long> detached_;
};

}  // namespace qm::linux_platform

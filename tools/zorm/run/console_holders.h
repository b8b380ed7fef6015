// The processes that hold a program's console open once it has ended: a
// child it started in a session of its own (setsid) leaves its process
// group, so ending the group does not end it, and it goes on holding the
// console's pipe. Found in /proc by the pipe's inode.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zorm {

struct HoldingProcess {
    pid_t pid = 0;
    std::string name; // its command's name, as /proc/PID/comm gives it, escaped
};

// The processes but those of the ended process group (which are ending)
// that hold the writing end of the pipe whose reading end is read_fd open;
// none when no other process holds it.
std::vector<HoldingProcess> pipe_writers(int read_fd, pid_t ended_group);

// "process 4242 (helper) in /proc/4242", and so on, for a message.
std::string processes_text(const std::vector<HoldingProcess>& processes);

} // namespace zorm

// zorm run --contain: each program runs in a cgroup of its own (cgroup v2),
// below one that zorm run makes for itself below its own cgroup, so that
// whatever a program starts, in whatever process group or session, ends with
// its run (cgroup.kill). A process group alone cannot hold a child that
// calls setsid().
#pragma once

#include "tools/common/problem.h"

#include <string>

namespace zorm {

// The folder of the cgroup v2 hierarchy that this process belongs to
// ("/sys/fs/cgroup/user.slice/..."), or why there is none.
Checked<std::string> own_cgroup_folder();

// The cgroup this zorm run puts its programs' cgroups in, made below its own
// ("zorm-run-PID"), or why cgroups cannot contain programs here: no cgroup v2
// hierarchy, no right to make a cgroup there (one delegated to this user, or
// root, is needed), or a kernel without cgroup.kill (before Linux 5.14).
Checked<std::string> make_containing_cgroup();

// A cgroup made below the folder, for one program's run.
Checked<std::string> make_cgroup(const std::string& parent, const std::string& name);

// Ends every process in the cgroup at once, waits until none is left (at
// most seconds) and removes it; why not, if that could not be done.
Problem end_cgroup(const std::string& folder, int seconds);

// Removes an empty cgroup, zorm run's own once the runs are over.
void remove_cgroup(const std::string& folder);

} // namespace zorm

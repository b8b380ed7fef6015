// Starts one program of a Linux cross build under qemu-user in the build's
// root of the target's libraries, handing it the name it was started by as
// its argv[0] and every argument unchanged. Tests start the launcher where
// they would start the program. It is built for this machine, once per program; the header
// included on its command line (cmake/qemu_user.cmake) names qemu_program,
// target_root and target_program.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    const char* name = argc > 0 ? argv[0] : zorm::target_program;
    std::vector<const char*> command{zorm::qemu_program, "-L", zorm::target_root, "-0", name, zorm::target_program};
    for (int argument = 1; argument < argc; ++argument)
        command.push_back(argv[argument]);
    command.push_back(nullptr);
    execvp(command[0], const_cast<char* const*>(command.data()));
    std::fprintf(stderr, "%s: cannot start %s: %s\n", name, zorm::qemu_program, std::strerror(errno));
    return 127;
}

/*
 * Prints the opening lines of a run and handles the data file at both ends of its life: created
 * with its header at the start, closed with a check for lost writes at the end. The mode read from
 * the arguments must be the one given to open_results and to the data lines, or header and lines
 * would disagree.
 */
#include "driver/startup.h"

#include "driver/console_lines.h"
#include "platform/platform.h"

#include <cstring>

namespace zorm {

void print_banner()
{
    std::printf(" _____   ___   ____   __  __\n"
                "|__  /  / _ \\ |  _ \\ |  \\/  |\n"
                "  / /  | | | || |_) || |\\/| |\n"
                " / /_  | |_| ||  _ < | |  | |\n"
                "/____|  \\___/ |_| \\_\\|_|  |_|\n"
                "      hierarchical integration\n"
                "\n");
    std::printf("*** The  ZORM  PERFORMANCE ANALYZER ***\n");
    std::printf("        Version 1.0  June 1994\n");
    std::printf("When sending results please follow the form in README\n");
    std::printf("________________________________________________________\n");
    std::printf("%s", platform_build_line());
}

OutputMode read_output_mode(int argc, char** argv)
{
    OutputMode mode = OutputMode::column;
    if (argc > 1 && std::strcmp(argv[1], "-csv") == 0) {
        mode = OutputMode::csv;
        std::fputs(csv_mode_line, stdout);
    }
    if (mode == OutputMode::column)
        std::fputs(original_mode_line, stdout);
    return mode;
}

std::FILE* open_results(OutputMode mode)
{
    std::FILE* results_file = std::fopen(results_name, "w");
    if (results_file == nullptr) {
        std::printf("Could not open data file %s\n", results_name);
        return nullptr;
    }
    std::fputs(results_header(mode), results_file);
    // The header is on disk from the start, even if the run is cut short.
    std::fflush(results_file);
    return results_file;
}

bool close_results(std::FILE* results_file)
{
    // The error flag is read first because the stream is gone after fclose. The file is closed
    // even when an earlier write failed, and fclose has a result of its own because it flushes
    // what is still buffered.
    const bool written = std::ferror(results_file) == 0;
    const bool closed = std::fclose(results_file) == 0;
    if (written && closed)
        return true;
    std::printf("Could not write data file %s\n", results_name);
    return false;
}

} // namespace zorm

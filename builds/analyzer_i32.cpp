// analyzer-i32: the benchmark in signed 32-bit integers.
#include "driver/analyzer.h"

int main(int argc, char** argv)
{
    return zorm::run_analyzer<std::int32_t>(argc, argv);
}

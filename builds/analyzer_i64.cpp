// analyzer-i64: the benchmark in signed 64-bit integers.
#include "driver/analyzer.h"

int main(int argc, char** argv)
{
    return zorm::run_analyzer<std::int64_t>(argc, argv);
}

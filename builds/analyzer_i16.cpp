// analyzer-i16: the benchmark in signed 16-bit integers.
#include "driver/analyzer.h"

int main(int argc, char** argv)
{
    return zorm::run_analyzer<std::int16_t>(argc, argv);
}

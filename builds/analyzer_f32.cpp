// analyzer-f32: the benchmark in single precision.
#include "driver/analyzer.h"

int main(int argc, char** argv)
{
    return zorm::run_analyzer<float>(argc, argv);
}

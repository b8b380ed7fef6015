// analyzer-f32: the benchmark in single precision.
#include "driver/analyzer.h"

int main(int argc, char** argv)
{
    return run_analyzer<float>(argc, argv);
}

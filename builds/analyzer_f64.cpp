// analyzer-f64: the benchmark in double precision.
#include "driver/analyzer.h"

int main(int argc, char** argv)
{
    return zorm::run_analyzer<double>(argc, argv);
}

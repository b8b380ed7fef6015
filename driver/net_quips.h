// The net QUIPS folds a run's QUIPS curve into one figure: it starts with the
// largest size's QUIPS and, from the largest size down, adds each smaller
// size's share. The programs fold their samples with it and the tools the
// data lines they read, so that both compute the same terms in the same order.
#pragma once

namespace zorm {

// A size's share: its QUIPS, weighted by the fraction of the next larger
// size's time by which it is faster.
constexpr double net_quips_share(double quips, double time, double larger_time)
{
    return quips - (quips / larger_time) * time;
}

// One step of the fold, in double: the share added to the net QUIPS of the sizes above it.
constexpr double add_net_quips_share(double net_quips, double quips, double time, double larger_time)
{
    return net_quips_share(quips, time, larger_time) + net_quips;
}

} // namespace zorm

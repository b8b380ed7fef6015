// The order of an interleaved result's runs (records.h: first_sides,
// run_sequence) and verify's checks of it: each block holds every program
// once from each side, in the order its settings give.
#include "tools/zorm/result/summary.h"
#include "tools/zorm/verify/run_checks.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorm {

namespace {

// Joins the sides' names without a separator, so an order of blocks compares as one string: A, B,
// A gives "ABA".
std::string sides_text(const std::vector<Side>& sides)
{
    std::string text;
    for (const Side side : sides)
        text += name_of(side);
    return text;
}

// An interleaved result of two programs in three blocks, as zorm run writes
// its runs, in a folder that does not exist (so that no run folder is read).
LoadedResult interleaved(const Interleaving& interleaving)
{
    // Every fault text starts with this path, which is why the expected messages below begin with
    // "/nonexistent/result.json:".
    LoadedResult loaded{"/nonexistent/result.json", {}, std::nullopt};
    Result& result = loaded.result;
    result.settings.programs = {"analyzer-f64", "analyzer-i32"};
    result.settings.repeat = 3;
    result.settings.interleaved = interleaving;
    // Each side has its own folder. The runs' binary paths below must lie in the folder of their
    // side, or the record check reports them.
    result.sides = {{Side::a, {"/a"}, false, "", "", "", ""}, {Side::b, {"/b"}, false, "", "", "", ""}};
    // The runs follow run_sequence for the same settings, so the unedited result is in the order
    // the checks expect: 3 blocks × 2 programs × 2 sides = 12 runs.
    for (const RunSlot& slot : run_sequence(result.settings)) {
        RunRecord run;
        run.program = slot.program;
        // Drops the nine characters of "analyzer-", so "analyzer-f64" gives "f64". A program added
        // above needs the same prefix, or its element type comes out wrong.
        run.element_type = slot.program.substr(9);
        run.run = slot.run;
        run.side = slot.side;
        // In an interleaved result a side's run i belongs to block i, so both fields take the same
        // number.
        run.block = slot.run;
        run.folder = run_folder_name(slot.program, slot.run, slot.side);
        run.outcome = Outcome::completed;
        run.exit_status = 0;
        run.console.too_small = true; // a run without lines to check
        run.binary.path = (slot.side == Side::a ? "/a/" : "/b/") + slot.program;
        result.runs.push_back(run);
    }
    // Summarized only after the loop, because the figures per program are drawn from the finished
    // list of runs.
    result.programs = summarize_result(result);
    return loaded;
}

// Gathers the faults of the run list as a whole, then those of each record by its index. Neither
// step needs a KernelReference.
std::vector<std::string> faults_of(const LoadedResult& loaded)
{
    std::vector<std::string> faults = check_run_list(loaded);
    for (std::size_t i = 0; i < loaded.result.runs.size(); ++i)
        for (const std::string& fault : check_run_record(loaded, i))
            faults.push_back(fault);
    return faults;
}

// Ends each fault with a newline. No faults give the empty string, so comparing with "" prints the
// faults themselves when a test fails.
std::string joined_faults(const std::vector<std::string>& faults)
{
    std::string text;
    for (const std::string& fault : faults)
        text += fault + "\n";
    return text;
}

} // namespace

TEST(InterleavedOrder, AlternatingOrRandomFromItsSeed)
{
    // Alternating starts with side A: odd blocks begin with A and even ones with B.
    EXPECT_EQ(sides_text(first_sides({"b", SideOrder::alternating, std::nullopt}, 5)), "ABABA");
    // std::mt19937_64's draws are the standard's on every platform: a seed
    // recorded in result.json gives the same order again.
    EXPECT_EQ(sides_text(first_sides({"b", SideOrder::random, 7}, 12)), "BBABAABBABBB");
    // A second seed shows that the order depends on the seed. Changing how draws become sides
    // would break these strings, and with them the check of results already recorded.
    EXPECT_EQ(sides_text(first_sides({"b", SideOrder::random, 42}, 12)), "BBBABABAAAAB");

    RunSettings settings;
    settings.programs = {"analyzer-f64", "analyzer-i32"};
    settings.repeat = 2;
    settings.interleaved = Interleaving{"b", SideOrder::alternating, std::nullopt};
    // The first side is chosen per block, not per program: in block 2 both programs start with B.
    // A program runs both its sides before the next program starts.
    const std::vector<RunSlot> expected = {{"analyzer-f64", 1, Side::a}, {"analyzer-f64", 1, Side::b},
                                           {"analyzer-i32", 1, Side::a}, {"analyzer-i32", 1, Side::b},
                                           {"analyzer-f64", 2, Side::b}, {"analyzer-f64", 2, Side::a},
                                           {"analyzer-i32", 2, Side::b}, {"analyzer-i32", 2, Side::a}};
    EXPECT_EQ(run_sequence(settings), expected);
    // Without interleaving the nesting turns round: a program makes all its repeats before the
    // next one starts, and no slot has a side.
    settings.interleaved.reset();
    EXPECT_EQ(run_sequence(settings), (std::vector<RunSlot>{{"analyzer-f64", 1, std::nullopt},
                                                            {"analyzer-f64", 2, std::nullopt},
                                                            {"analyzer-i32", 1, std::nullopt},
                                                            {"analyzer-i32", 2, std::nullopt}}));
    // Only side B marks its folder name. Side A's is the plain program and run number, so the two
    // sides of one run never share a folder.
    EXPECT_EQ(run_folder_name("analyzer-f64", 3, Side::b), "analyzer-f64/B-3");
    EXPECT_EQ(run_folder_name("analyzer-f64", 3, Side::a), "analyzer-f64/3");
}

TEST(InterleavedOrder, WhatZormRunWritesHasNoFault)
{
    for (const Interleaving& interleaving :
         {Interleaving{"b", SideOrder::alternating, std::nullopt}, Interleaving{"b", SideOrder::random, 7}})
        EXPECT_EQ(joined_faults(faults_of(interleaved(interleaving))), "");
}

// One edit of a sound result and a part of the fault text it must cause. The text may stop early,
// as some cases leave out the end of the message.
struct BlockFault {
    const char* name;
    std::function<void(Result&)> edit;
    const char* fault;
};

// Indexes in the edits count from 0 in the order before the edit. Block 2 runs f64 B, f64 A, i32
// B, i32 A as runs 4 to 7, so erasing run 5 takes away f64 side A of block 2.
TEST(InterleavedOrder, EveryBlockHoldsEachProgramOncePerSideInOrder)
{
    // Runs 0-3 are block 1 (f64 A, f64 B, i32 A, i32 B), 4-7 block 2 (B first).
    const BlockFault cases[] = {
        {"a side missing in a block", [](Result& r) { r.runs.erase(r.runs.begin() + 5); },
         "/nonexistent/result.json:runs: no run of analyzer-f64 side A of block 2: each block runs every program "
         "once from each side"},
        {"a side run twice", [](Result& r) { r.runs.insert(r.runs.begin() + 1, r.runs[0]); },
         "/nonexistent/result.json:runs[1].side: analyzer-f64 side A of block 1 again, as in runs[0]: each block "
         "runs each side of a program once"},
        {"the sides of a block out of order", [](Result& r) { std::swap(r.runs[0], r.runs[1]); },
         "/nonexistent/result.json:runs[0].block: analyzer-f64 side B of block 1 where analyzer-f64 side A of block "
         "1 comes next: each block runs every program of settings.programs once from each side, in the order of "
         "settings.interleaved"},
        {"a block out of order", [](Result& r) { std::swap(r.runs[3], r.runs[4]); },
         "/nonexistent/result.json:runs[3].block: analyzer-f64 side B of block 2 where analyzer-i32 side B of block "
         "1 comes next"},
        {"a run without its side", [](Result& r) { r.runs[2].side.reset(); },
         "/nonexistent/result.json:runs[2].side: null, but the result is interleaved: every run is of side A or B"},
        {"a block that is not its run", [](Result& r) { r.runs[2].block = 2; },
         "/nonexistent/result.json:runs[2].block: 2, but its run is 1: a side's run i is of block i"},
        {"another seed's order",
         [](Result& r) {
             // Only the settings change; the runs stay in alternating order, starting with A. Seed
             // 7 starts with B, so the very first run is already out of place.
             r.settings.interleaved = Interleaving{"b", SideOrder::random, 7};
         },
         "/nonexistent/result.json:runs[0].block: analyzer-f64 side A of block 1 where analyzer-f64 side B of block "
         "1 comes next"},
        {"a random order without its seed",
         [](Result& r) {
             r.settings.interleaved = Interleaving{"b", SideOrder::random, std::nullopt};
         },
         "/nonexistent/result.json:settings.interleaved.seed: null, but the order is random"},
        {"no sides", [](Result& r) { r.sides.clear(); },
         "/nonexistent/result.json:sides: not the two sides A and B, in that order"},
        {"a program from the other side's folder", [](Result& r) { r.runs[1].binary.path = "/a/analyzer-f64"; },
         "/nonexistent/result.json:runs[1].binary.path: \"/a/analyzer-f64\" is not in a folder of side B (sides)"},
        {"a side in a result that is not interleaved",
         [](Result& r) {
             // The sides go together with the interleaving, which leaves the side set on each run
             // as the contradiction to report.
             r.settings.interleaved.reset();
             r.sides.clear();
         },
         "/nonexistent/result.json:runs[0].side: set, but the result is not interleaved (settings.interleaved is "
         "null)"},
    };
    for (const BlockFault& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one edit never carries over into the next.
        LoadedResult loaded = interleaved({"b", SideOrder::alternating, std::nullopt});
        c.edit(loaded.result);
        const std::string faults = joined_faults(faults_of(loaded));
        // Searches instead of comparing the whole text, because one edit can cause several faults:
        // a run out of place may also put later ones out of order.
        EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
    }
}

} // namespace zorm

// zorm archive trend: a program's median net figure over time, host by host,
// as a table and, on request, a picture.
#include "tools/zorm/archive/archive_command.h"

#include "tools/common/text.h"
#include "tools/zorm/draw/axes.h"
#include "tools/zorm/draw/gnuplot.h"
#include "tools/zorm/draw/picture_marks.h"
#include "tools/zorm/draw/quips_plot.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>

namespace zorm {

namespace {

// The seconds since 1970 of an ISO 8601 date in UTC, "2026-12-01T10:00:00Z",
// as zorm run writes it; none for a date of another form, which the picture
// leaves out.
std::optional<double> picture_time(const std::string& date)
{
    // A d in this form stands for one digit and any other character for itself. The loop below
    // needs this because strptime alone is laxer: it would also take a month or an hour of one
    // digit.
    static constexpr std::string_view form = "dddd-dd-ddTdd:dd:dd";
    // Only the first 19 characters count. Whatever follows the seconds, such as the Z, is not
    // looked at.
    if (date.size() < form.size())
        return std::nullopt;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(date[i])) : date[i] != form[i])
            return std::nullopt;
    // The form only proves that digits are in place; strptime still refuses values out of range,
    // such as month 13.
    std::tm utc{};
    if (::strptime(date.substr(0, form.size()).c_str(), "%Y-%m-%dT%H:%M:%S", &utc) == nullptr)
        return std::nullopt;
    // timegm reads the fields as UTC. mktime would shift them by the local time zone.
    return static_cast<double>(::timegm(&utc));
}

// One row of the table. A point without a median gets only its number of runs; otherwise the row
// ends in counted runs against all runs, as in "3 of 5 runs".
std::string point_text(const ProgramPoint& point)
{
    const ProgramSummary& figures = point.figures;
    std::string text = "  #" + std::to_string(point.id) + "  " + shown_text(point.date) + "  ";
    if (!figures.sample.median)
        return text + "no counted run of " + std::to_string(figures.runs) + "\n";
    text += "median " + prefixed_figure(*figures.sample.median) + " net QUIPS";
    // The spread is read without a test of its own, so a summary that counts two runs or more must
    // hold one.
    if (figures.sample.count > 1)
        text += ", spread " + percent_figure(*figures.spread_percent);
    return text + ", " + std::to_string(figures.sample.count) + " of " + std::to_string(figures.runs) + " runs\n";
}

} // namespace

// What the points were measured under, as phrases for the picture's title. Nothing is added for an
// empty list.
std::vector<std::string> trend_conditions(const std::vector<ProgramPoint>& points)
{
    std::vector<std::string> conditions;
    // One program's builds are of one clock: the name says which.
    if (!points.empty())
        if (const std::string clock = clock_phrase(points.front().settings.clock); !clock.empty())
            conditions.push_back(clock);
    // A set keeps each different cap once. An uncapped point enters as "none", so a mix of capped
    // and uncapped points counts as a difference.
    std::set<std::string> caps;
    for (const ProgramPoint& point : points) {
        const std::optional<std::int64_t> cap = point.settings.memory_bytes;
        caps.insert(cap ? byte_count_text(static_cast<std::uint64_t>(*cap)) : "none");
    }
    if (caps.size() > 1)
        conditions.push_back("memory caps differ: " + joined({caps.begin(), caps.end()}, ", "));
    else if (caps.size() == 1 && *caps.begin() != "none")
        conditions.push_back("memory capped at " + *caps.begin());
    return conditions;
}

// Builds the whole gnuplot script as text, with the data inside it, so gnuplot needs no data file.
// One pass sorts the points by host; the axes are then laid out from the figures of all hosts
// together.
std::string trend_picture_script(const std::vector<ProgramPoint>& history, const Picture& picture,
                                 const std::vector<std::string>& conditions)
{
    const std::string program = history.empty() ? std::string() : history.front().figures.program;
    // Each host's points, hosts in the order they first come.
    std::vector<std::string> hosts;
    // Runs parallel to hosts: rows[i] holds the data lines of hosts[i], so the two must grow
    // together.
    std::vector<std::string> rows;
    std::vector<double> times;
    std::vector<double> values;
    for (const ProgramPoint& point : history) {
        const std::optional<double> time = picture_time(point.date);
        const ProgramSummary& figures = point.figures;
        // A host whose points are all dropped here never enters hosts and gets no curve and no
        // place in the key.
        if (!time || !figures.sample.median)
            continue;
        // For a host not met before, find returns the end and the index equals hosts.size(), which
        // becomes valid once both vectors have grown by one.
        const auto host = static_cast<std::size_t>(std::find(hosts.begin(), hosts.end(), point.host) - hosts.begin());
        if (host == hosts.size()) {
            hosts.push_back(point.host);
            rows.emplace_back();
        }
        // Time, median, lowest, highest: the order in which yerrorlines takes its four columns
        // below.
        rows[host] += gnuplot_number(*time) + " " + gnuplot_number(*figures.sample.median) + " " +
                      gnuplot_number(*figures.sample.min) + " " + gnuplot_number(*figures.sample.max) + "\n";
        times.push_back(*time);
        // The extremes are enough for the value axis, as the median lies between them.
        values.insert(values.end(), {*figures.sample.min, *figures.sample.max});
    }
    std::string blocks;
    for (std::size_t i = 0; i < rows.size(); ++i)
        blocks += "$host" + std::to_string(i) + " << EOD\n" + rows[i] + "EOD\n";
    std::string script =
        script_header(picture) +
        title_command(program + ": median net QUIPS over time, per host",
                      {PictureSource{"", "", "", "", {}, conditions}}) +
        axis_commands(time_axis(times), 'x') +
        axis_commands(value_axis(values, {true, false}, "net QUIPS: median, with the range of the runs"), 'y') +
        "set key outside right top box\n";
    // 1/0 is undefined to gnuplot, so nothing is drawn, yet the title still appears in the key and
    // the script stays valid.
    if (hosts.empty())
        return script + "plot 1/0 title 'no result with a counted run'\n";
    // The data blocks must stand before the plot command that names them.
    script += blocks + "plot";
    for (std::size_t i = 0; i < hosts.size(); ++i)
        script += (i == 0 ? " $host" : ", \\\n     $host") + std::to_string(i) +
                  " using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb '" + family_colour(i, 0, 1) +
                  "' title " + gnuplot_quoted(hosts[i]);
    return script + "\n";
}

// Settles everything about the picture's name before the archive is opened, so a bad -o ends the
// command without a query. The table is always built; the picture is an addition to it.
CommandOutcome archive_trend(const std::string& archive, const TrendRequest& request)
{
    // The format here only fills the place until the one read from the file's name replaces it.
    Picture picture{request.picture, PictureFormat::png, 1024, 768};
    if (!request.picture.empty()) {
        const Checked<PictureFormat> format = picture_format_of(request.picture);
        if (!format.value)
            return {exit_bad_command_line, {}, "zorm archive trend: -o " + format.problem + "\n"};
        picture.format = *format.value;
        if (CommandOutcome refused = refused_output("trend", archive, request.picture); !refused.messages.empty())
            return refused;
    }
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("trend", opened.problem);
    const Checked<std::vector<ProgramPoint>> history = opened.value->history(request.program, request.host);
    if (!history.value)
        return archive_failure("trend", history.problem);
    const std::vector<ProgramPoint>& points = *history.value;
    CommandOutcome outcome;
    // A heading is written where the host differs from the point before. This relies on the
    // history keeping a host's points together; otherwise its heading would repeat.
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || points[i - 1].host != points[i].host)
            outcome.text += shown_text(request.program) + " on " + shown_text(points[i].host) + ":\n";
        outcome.text += point_text(points[i]);
    }
    if (points.empty())
        outcome.text = "no result of " + shown_text(request.program) +
                       (request.host.empty() ? "" : " on " + shown_text(request.host)) + " in the archive\n";
    // A failed drawing changes the messages and the exit status but leaves the table in the
    // outcome. With no points the picture is still drawn and says so.
    if (!request.picture.empty()) {
        if (const Problem problem =
                draw_with_gnuplot(trend_picture_script(points, picture, trend_conditions(points)), picture.output_path);
            !problem.empty()) {
            outcome.messages += "zorm archive trend: " + problem + "\n";
            outcome.exit_status = exit_failed;
        }
    }
    return outcome;
}

} // namespace zorm

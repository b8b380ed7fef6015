// zorm archive trend: a program's median net figure over time, host by host,
// as a table and, on request, a picture.
#include "tools/zorm/archive/archive_command.h"

#include "tools/common/text.h"
#include "tools/zorm/draw/gnuplot.h"

#include <cctype>
#include <optional>

namespace zorm {

namespace {

// "2026-12-01T10:00:00" of an ISO 8601 date, as gnuplot reads time; none for
// a date of another form, which the picture leaves out.
std::optional<std::string> picture_time(const std::string& date)
{
    static constexpr std::string_view form = "dddd-dd-ddTdd:dd:dd";
    if (date.size() < form.size())
        return std::nullopt;
    for (std::size_t i = 0; i < form.size(); ++i)
        if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(date[i])) : date[i] != form[i])
            return std::nullopt;
    return date.substr(0, form.size());
}

std::string point_text(const ProgramPoint& point)
{
    const ProgramSummary& figures = point.figures;
    std::string text = "  #" + std::to_string(point.id) + "  " + point.date + "  ";
    if (!figures.sample.median)
        return text + "no counted run of " + std::to_string(figures.runs) + "\n";
    text += "median " + whole_figure(*figures.sample.median) + " net QUIPs";
    if (figures.sample.count > 1)
        text += ", spread " + decimal_figure(*figures.spread_percent, 2) + "%";
    return text + ", " + std::to_string(figures.sample.count) + " of " + std::to_string(figures.runs) + " runs\n";
}

} // namespace

std::string trend_picture_script(const std::vector<ProgramPoint>& history, const Picture& picture)
{
    // The header's memory axis gives way to time.
    std::string script = script_header(picture) + "unset logscale x\n";
    const std::string program = history.empty() ? std::string() : history.front().figures.program;
    script += "set title " + gnuplot_quoted(program + ": median net QUIPS over time, per host") + "\n" +
              "set xdata time\nset timefmt '%Y-%m-%dT%H:%M:%S'\nset format x '%Y-%m-%d'\n"
              "set xlabel 'date of the result (UTC)'\n"
              "set ylabel 'net QUIPS: median, with the range of the runs'\nset format y '%.0s %c'\n"
              "set key outside right top box\n";
    std::vector<std::string> hosts;
    std::string blocks;
    for (const ProgramPoint& point : history) {
        const std::optional<std::string> time = picture_time(point.date);
        const ProgramSummary& figures = point.figures;
        if (!time || !figures.sample.median)
            continue;
        if (hosts.empty() || hosts.back() != point.host) {
            if (!hosts.empty())
                blocks += "EOD\n";
            blocks += "$host" + std::to_string(hosts.size()) + " << EOD\n";
            hosts.push_back(point.host);
        }
        blocks += *time + " " + gnuplot_number(*figures.sample.median) + " " + gnuplot_number(*figures.sample.min) +
                  " " + gnuplot_number(*figures.sample.max) + "\n";
    }
    if (hosts.empty())
        return script + "unset xdata\nplot 1/0 title 'no result with a counted run'\n";
    script += blocks + "EOD\nplot";
    for (std::size_t i = 0; i < hosts.size(); ++i)
        script += (i == 0 ? " $host" : ", \\\n     $host") + std::to_string(i) +
                  " using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 title " + gnuplot_quoted(hosts[i]);
    return script + "\n";
}

CommandOutcome archive_trend(const std::string& archive, const TrendRequest& request)
{
    Picture picture{request.picture, PictureFormat::png, 1024, 768};
    if (!request.picture.empty()) {
        const Checked<PictureFormat> format = picture_format_of(request.picture);
        if (!format.value)
            return {exit_bad_command_line, {}, "zorm archive trend: -o " + format.problem + "\n"};
        picture.format = *format.value;
    }
    Checked<Store> opened = open_archive(archive, StoreUse::query);
    if (!opened.value)
        return archive_failure("trend", opened.problem);
    const Checked<std::vector<ProgramPoint>> history = opened.value->history(request.program, request.host);
    if (!history.value)
        return archive_failure("trend", history.problem);
    const std::vector<ProgramPoint>& points = *history.value;
    CommandOutcome outcome;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || points[i - 1].host != points[i].host)
            outcome.text += request.program + " on " + points[i].host + ":\n";
        outcome.text += point_text(points[i]);
    }
    if (points.empty())
        outcome.text = "no result of " + request.program + (request.host.empty() ? "" : " on " + request.host) +
                       " in the archive\n";
    if (!request.picture.empty()) {
        if (const Problem problem = draw_with_gnuplot(trend_picture_script(points, picture), picture.output_path);
            !problem.empty()) {
            outcome.messages += "zorm archive trend: " + problem + "\n";
            outcome.exit_status = exit_failed;
        }
    }
    return outcome;
}

} // namespace zorm

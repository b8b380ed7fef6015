set terminal pngcairo size 1024,768 noenhanced font 'sans,10'
set grid
set title 'analyzer-f64: median net QUIPS over time, per host'
unset logscale x
set xrange [1797926400:1797933600]
set xtics ('2026-12-22 08:00' 1797926400, '08:30' 1797928200, '09:00' 1797930000, '09:30' 1797931800, '10:00' 1797933600)
set xlabel 'time of the result (UTC)'
unset logscale y
set yrange [1796400000:1863600000]
set ytics ('1.80 G' 1800000000, '1.81 G' 1810000000, '1.82 G' 1820000000, '1.83 G' 1830000000, '1.84 G' 1840000000, '1.85 G' 1850000000, '1.86 G' 1860000000)
set ylabel 'net QUIPS: median, with the range of the runs'
set key outside right top box
$host0 << EOD
1797930000 1830000000 1800000000 1860000000
EOD
plot $host0 using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb '#1f77b4' title 'alpha'

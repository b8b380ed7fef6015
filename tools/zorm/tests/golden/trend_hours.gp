set terminal pngcairo size 1024,768 noenhanced font 'sans,10'
set grid
set title 'analyzer-f64: median net QUIPS over time, per host' . "\n" . 'memory capped at 512 MiB'
unset logscale x
set xrange [1797928668:1797953532]
set xtics ('2026-12-22 09:00' 1797930000, '10:00' 1797933600, '11:00' 1797937200, '12:00' 1797940800, '13:00' 1797944400, '14:00' 1797948000, '15:00' 1797951600)
set xlabel 'time of the result (UTC)'
unset logscale y
set yrange [1785800000:1864200000]
set ytics ('1.79 G' 1790000000, '1.80 G' 1800000000, '1.81 G' 1810000000, '1.82 G' 1820000000, '1.83 G' 1830000000, '1.84 G' 1840000000, '1.85 G' 1850000000, '1.86 G' 1860000000)
set ylabel 'net QUIPS: median, with the range of the runs'
set key outside right top box
$host0 << EOD
1797930000 1840000000 1800000000 1860000000
1797939000 1830000000 1790000000 1850000000
EOD
$host1 << EOD
1797933600 1830000000 1810000000 1850000000
1797952200 1820000000 1820000000 1820000000
EOD
plot $host0 using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb '#1f77b4' title 'alpha', \
     $host1 using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb '#d62728' title 'beta'

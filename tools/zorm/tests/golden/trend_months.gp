set terminal pngcairo size 1024,768 noenhanced font 'sans,10'
set grid
set title 'analyzer-f64: median net QUIPS over time, per host'
unset logscale x
set xrange [1770932052:1797504948]
set xtics ('2026-03' 1772323200, '2026-05' 1777593600, '2026-07' 1782864000, '2026-09' 1788220800, '2026-11' 1793491200)
set xlabel 'date of the result (UTC)'
unset logscale y
set yrange [798220000:812780000]
set ytics ('800 M' 800000000, '802 M' 802000000, '804 M' 804000000, '806 M' 806000000, '808 M' 808000000, '810 M' 810000000, '812 M' 812000000)
set ylabel 'net QUIPS: median, with the range of the runs'
set key outside right top box
$host0 << EOD
1772355600 807500000 805000000 810000000
1781258400 809000000 806000000 812000000
1796081400 801500000 799000000 804000000
EOD
plot $host0 using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb '#1f77b4' title 'alpha'

set terminal svg size 1024,900 noenhanced font 'sans,10'
set grid
set logscale x 2
set xrange [55:838860.80000000005]
set xtics ('64 B' 64, '' 128 1, '256 B' 256, '' 512 1, '1 KiB' 1024, '' 2048 1, '4 KiB' 4096, '' 8192 1, '16 KiB' 16384, '' 32768 1, '64 KiB' 65536, '' 131072 1, '256 KiB' 262144, '' 524288 1)
set xlabel 'memory of the work arrays (logarithmic scale)'
set arrow from 32768, graph 0 to 32768, graph 1 nohead back dashtype 2 linewidth 1 linecolor rgb '#7f7f7f'
set label 'L1d 32 KiB' at 32768, graph 0.03 left rotate by 90 offset character 1.2, 0 back textcolor rgb '#505050'
set arrow from 524288, graph 0 to 524288, graph 1 nohead back dashtype 2 linewidth 1 linecolor rgb '#7f7f7f'
set label 'L2 512 KiB' at 524288, graph 0.03 left rotate by 90 offset character 1.2, 0 back textcolor rgb '#505050'
$curve0 << EOD
336 69293228
252 58882294
168 38475145
EOD
$curve1 << EOD
336 69986160
252 59471117
168 38859896
EOD
$curve2 << EOD
336 69293228
252 58882294
168 38475145
EOD
$curve3 << EOD
336 76222551
252 64770523
168 42322660
EOD
$curve4 << EOD
176 69293228
132 58882294
88 38475145
EOD
$curve5 << EOD
176 71372025
132 60648763
88 39629399
EOD
$ratio0 << EOD
336 1.0099999959592012
252 1.010000001018982
168 1.0099999883041377
EOD
$ratio1 << EOD
336 1.1000000028862849
252 1.0999999932067863
168 1.1000000129954026
EOD
$ratio2 << EOD
176 1.0300000023090279
132 1.0300000030569461
88 1.0299999909032183
EOD
set multiplot layout 2,1
set title 'QUIPS of each result''s median run against memory' . "\n" . 'A: alpha, Example CPU A @ 3.0GHz, 2026-12-22T22:00:00Z' . "\n" . 'B: beta, Example CPU B @ 3.5GHz, 2026-12-22T22:00:00Z'
unset logscale y
set yrange [0:80795904.060000002]
set ytics ('0' 0, '20 M' 20000000, '40 M' 40000000, '60 M' 60000000, '80 M' 80000000)
set ylabel 'QUIPS'
set key below box height 1
set xlabel ''
plot $curve0 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#1f77b4' title 'A analyzer-i64 run 2 (median run): 705.0 M net QUIPS', \
     $curve1 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#d62728' title 'B analyzer-i64 run 2 (median run): 712.0 M net QUIPS', \
     $curve2 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#5d9cc9' title 'A analyzer-f64 run 2 (median run): 805.0 M net QUIPS', \
     $curve3 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#e16263' title 'B analyzer-f64 run 2 (median run): 885.0 M net QUIPS', \
     $curve4 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#9ac2dd' title 'A analyzer-i32 run 1 (median run): 300.0 M net QUIPS', \
     $curve5 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#ed9e9e' title 'B analyzer-i32 run 2 (median run): 311.0 M net QUIPS'
set xlabel 'memory of the work arrays (logarithmic scale)'
set title 'QUIPS over the first result''s, size by size'
unset logscale y
set yrange [1.0045999868226618:1.1054000144768785]
set ytics ('1.02' 1.02, '1.04' 1.04, '1.06' 1.0600000000000001, '1.08' 1.0800000000000001, '1.10' 1.1000000000000001)
set ylabel 'ratio to A'
plot $ratio0 using 1:2 with linespoints pointtype 7 pointsize 0.5 linecolor rgb '#d62728' title 'B / A analyzer-i64', $ratio1 using 1:2 with linespoints pointtype 7 pointsize 0.5 linecolor rgb '#e16263' title 'B / A analyzer-f64', $ratio2 using 1:2 with linespoints pointtype 7 pointsize 0.5 linecolor rgb '#ed9e9e' title 'B / A analyzer-i32'
unset multiplot

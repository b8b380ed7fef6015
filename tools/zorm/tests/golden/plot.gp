set terminal pngcairo size 1024,768 noenhanced font 'sans,10'
set grid
set title 'QUIPS against memory' . "\n" . 'alpha, Example CPU A @ 3.0GHz, 2026-12-22T22:00:00Z' . "\n" . 'beta, Example CPU B @ 3.5GHz, 2026-12-22T22:00:00Z'
set logscale x 2
set xrange [55:838860.80000000005]
set xtics ('64 B' 64, '' 128 1, '256 B' 256, '' 512 1, '1 KiB' 1024, '' 2048 1, '4 KiB' 4096, '' 8192 1, '16 KiB' 16384, '' 32768 1, '64 KiB' 65536, '' 131072 1, '256 KiB' 262144, '' 524288 1)
set xlabel 'memory of the work arrays (logarithmic scale)'
unset logscale y
set yrange [0:80795904.060000002]
set ytics ('0' 0, '20 M' 20000000, '40 M' 40000000, '60 M' 60000000, '80 M' 80000000)
set ylabel 'QUIPS'
set key below box height 1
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
336 69293228
252 58882294
168 38475145
EOD
$curve2 << EOD
336 69293228
252 58882294
168 38475145
EOD
$curve3 << EOD
336 69293228
252 58882294
168 38475145
EOD
$curve4 << EOD
336 69293228
252 58882294
168 38475145
EOD
$curve5 << EOD
336 69293228
252 58882294
168 38475145
EOD
$curve6 << EOD
176 69293228
132 58882294
88 38475145
EOD
$curve7 << EOD
176 69293228
132 58882294
88 38475145
EOD
$curve8 << EOD
336 76222551
252 64770523
168 42322660
EOD
$curve9 << EOD
336 76222551
252 64770523
168 42322660
EOD
$curve10 << EOD
336 76222551
252 64770523
168 42322660
EOD
$curve11 << EOD
336 69986160
252 59471117
168 38859896
EOD
$curve12 << EOD
336 69986160
252 59471117
168 38859896
EOD
$curve13 << EOD
336 69986160
252 59471117
168 38859896
EOD
$curve14 << EOD
176 71372025
132 60648763
88 39629399
EOD
$curve15 << EOD
176 71372025
132 60648763
88 39629399
EOD
$curve16 << EOD
176 71372025
132 60648763
88 39629399
EOD
plot $curve0 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#1f77b4' title 'analyzer-f64 (alpha): 3 runs, 800.0 M to 810.0 M net QUIPS', \
     $curve1 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#5d9cc9' notitle, \
     $curve2 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#9ac2dd' notitle, \
     $curve3 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#d62728' title 'analyzer-i64 (alpha): 3 runs, 700.0 M to 710.0 M net QUIPS', \
     $curve4 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#e16263' notitle, \
     $curve5 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#ed9e9e' notitle, \
     $curve6 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#2ca02c' title 'analyzer-i32 (alpha): 2 runs, 300.0 M to 301.0 M net QUIPS', \
     $curve7 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#a0d4a0' notitle, \
     $curve8 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#ff7f0e' title 'analyzer-f64 (beta): 3 runs, 880.0 M to 890.0 M net QUIPS', \
     $curve9 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#ffa250' notitle, \
     $curve10 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#ffc593' notitle, \
     $curve11 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#9467bd' title 'analyzer-i64 (beta): 3 runs, 702.0 M to 720.0 M net QUIPS', \
     $curve12 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#b191cf' notitle, \
     $curve13 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#cfbbe1' notitle, \
     $curve14 using 1:2 with linespoints pointtype 7 pointsize 0.6 linecolor rgb '#8c564b' title 'analyzer-i32 (beta): 3 runs, 310.0 M to 312.0 M net QUIPS', \
     $curve15 using 1:2 with linespoints pointtype 5 pointsize 0.6 linecolor rgb '#ac847d' notitle, \
     $curve16 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#cbb3ae' notitle

set terminal pngcairo size 1024,768 noenhanced font 'sans,10'
set grid
set title 'QUIPS against memory' . "\n" . 'alpha, Example CPU A @ 3.0GHz, 2026-12-22T22:00:00Z' . "\n" . 'beta, Example CPU B @ 3.5GHz, 2026-12-22T22:00:00Z'
set logscale x 2
set xrange [55:838860.80000000005]
set xtics ('64 B' 64, '' 128 1, '256 B' 256, '' 512 1, '1 KiB' 1024, '' 2048 1, '4 KiB' 4096, '' 8192 1, '16 KiB' 16384, '' 32768 1, '64 KiB' 65536, '' 131072 1, '256 KiB' 262144, '' 524288 1)
set xlabel 'memory of the work arrays (logarithmic scale)'
unset logscale y
set yrange [0:943400000]
set ytics ('0' 0, '200 M' 200000000, '400 M' 400000000, '600 M' 600000000, '800 M' 800000000)
set ylabel 'QUIPS'
set key below box height 1
set arrow from 32768, graph 0 to 32768, graph 1 nohead back dashtype 2 linewidth 1 linecolor rgb '#7f7f7f'
set label 'L1d 32 KiB' at 32768, graph 0.03 left rotate by 90 offset character 1.2, 0 back textcolor rgb '#505050'
set arrow from 524288, graph 0 to 524288, graph 1 nohead back dashtype 2 linewidth 1 linecolor rgb '#7f7f7f'
set label 'L2 512 KiB' at 524288, graph 0.03 left rotate by 90 offset character 1.2, 0 back textcolor rgb '#505050'
$curve0 << EOD
336 800000000
252 540540530
168 270270266
EOD
$curve1 << EOD
336 805000000
252 540540530
168 270270266
EOD
$curve2 << EOD
336 810000000
252 540540530
168 270270266
EOD
$curve3 << EOD
336 700000000
252 465116278
168 232558139
EOD
$curve4 << EOD
336 705000000
252 465116278
168 232558139
EOD
$curve5 << EOD
336 710000000
252 476190475
168 238095238
EOD
$curve6 << EOD
176 300000000
132 199990845
88 99996948
EOD
$curve7 << EOD
176 301000000
132 199990845
88 99996948
EOD
$curve8 << EOD
336 880000000
252 588235283
168 294117643
EOD
$curve9 << EOD
336 885000000
252 588235283
168 294117643
EOD
$curve10 << EOD
336 890000000
252 588235283
168 294117643
EOD
$curve11 << EOD
336 702000000
252 465116278
168 232558139
EOD
$curve12 << EOD
336 712000000
252 476190475
168 238095238
EOD
$curve13 << EOD
336 720000000
252 476190475
168 238095238
EOD
$curve14 << EOD
176 310000000
132 206176129
88 103089637
EOD
$curve15 << EOD
176 311000000
132 208323797
88 104163488
EOD
$curve16 << EOD
176 312000000
132 208323797
88 104163488
EOD
$limits << EOD
336 800000000
336 805000000
336 810000000
336 700000000
336 705000000
336 710000000
176 300000000
176 301000000
336 880000000
336 885000000
336 890000000
336 702000000
336 712000000
336 720000000
176 310000000
176 311000000
176 312000000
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
     $curve16 using 1:2 with linespoints pointtype 9 pointsize 0.6 linecolor rgb '#cbb3ae' notitle, \
     $limits using 1:2 with points pointtype 6 pointsize 2.5 linecolor rgb 'black' title 'memory limited: the sweep ended here'

#!/usr/bin/env bash
# Renders the table of bench/compare_chains (its --csv file) as a PNG chart:
# sides per second, start-up, peak memory and corner error of each chain side
# by side, the black-and-white chains in one group and the colour chains in
# another, so that colour stands beside colour.
# Usage: scripts/chains-chart.sh CHAINS.csv CHART.png
set -euo pipefail
csv=${1:?usage: chains-chart.sh CHAINS.csv CHART.png}
png=${2:?usage: chains-chart.sh CHAINS.csv CHART.png}
command -v gnuplot >/dev/null || { echo "gnuplot is missing: scripts/install-deps.sh --bench" >&2; exit 1; }

# Columns: 1 chain, 3 sides/s, 5 peak MiB, 6 mean corner error, 9 colour (0 or 1),
# 10 start-up CPU s. A colour chain sits one place further right: the gap parts the groups.
gnuplot <<GNUPLOT
set datafile separator ","
set terminal pngcairo size 1900,620 font "DejaVu Sans,11"
set output "${png}"
set style fill solid 0.85 border -1
set boxwidth 0.8
set grid ytics
set key off
set xtics rotate by -30 scale 0 font ",9"
bar(c) = c > 0.5 ? 0xd07a28 : 0x2a7ab0
x(c) = column(0) + c
set multiplot layout 1,4 title "Two-sided A4 300 dpi stack, one core, the same sheets for every chain: black and white (blue) beside black and white, colour (orange) beside colour"
set title "sides per CPU second (higher is better)"
set logscale y
set autoscale y
stats "${csv}" every ::1 using 3 nooutput
set yrange [STATS_min / 3:STATS_max * 3]
plot "${csv}" every ::1 using (x(\$9)):3:(0.8):(bar(\$9)):xtic(1) with boxes lc rgb variable, \
     "" every ::1 using (x(\$9)):3:(sprintf("%.2f", \$3)) with labels offset 0,0.8 font ",10"
set title "start-up, CPU s (lower is better)"
set autoscale y
stats "${csv}" every ::1 using 10 nooutput
set yrange [(STATS_min > 0 ? STATS_min / 3 : 0.0005):STATS_max * 3 + 0.001]
plot "${csv}" every ::1 using (x(\$9)):(\$10 > 0 ? \$10 : 0.0005):(0.8):(bar(\$9)):xtic(1) with boxes lc rgb variable, \
     "" every ::1 using (x(\$9)):(\$10 > 0 ? \$10 : 0.0005):(sprintf("%.3f", \$10)) with labels offset 0,0.8 font ",10"
unset logscale y
set title "peak resident memory, MiB (lower is better)"
set autoscale y
stats "${csv}" every ::1 using 5 nooutput
set yrange [0:STATS_max * 1.15]
plot "${csv}" every ::1 using (x(\$9)):5:(0.8):(bar(\$9)):xtic(1) with boxes lc rgb variable, \
     "" every ::1 using (x(\$9)):5:(sprintf("%.0f", \$5)) with labels offset 0,0.8 font ",10"
set title "mean corner error, mm (lower is better)"
set logscale y
set autoscale y
stats "${csv}" every ::1 using 6 nooutput
set yrange [0.05:STATS_max * 3]
plot "${csv}" every ::1 using (x(\$9)):6:(0.8):(bar(\$9)):xtic(1) with boxes lc rgb variable, \
     "" every ::1 using (x(\$9)):6:(sprintf("%.2f", \$6)) with labels offset 0,0.8 font ",10"
unset multiplot
GNUPLOT
echo "chart: ${png}"

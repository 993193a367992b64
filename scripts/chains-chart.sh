#!/usr/bin/env bash
# Renders the table of bench/compare_chains (its --csv file) as a PNG chart:
# sides per second, peak memory and corner error of each chain side by side.
# Usage: scripts/chains-chart.sh CHAINS.csv CHART.png
set -euo pipefail
csv=${1:?usage: chains-chart.sh CHAINS.csv CHART.png}
png=${2:?usage: chains-chart.sh CHAINS.csv CHART.png}
command -v gnuplot >/dev/null || { echo "gnuplot is missing: scripts/install-deps.sh --bench" >&2; exit 1; }

gnuplot <<GNUPLOT
set datafile separator ","
set terminal pngcairo size 1500,520 font "DejaVu Sans,11"
set output "${png}"
set style data histograms
set style fill solid 0.85 border -1
set style histogram clustered gap 1
set boxwidth 0.9 relative
set grid ytics
set key off
set xtics rotate by -25 scale 0 font ",10"
set yrange [0:*]
set multiplot layout 1,3 title "Two-sided A4 300 dpi stack, one core: our pipeline beside the outside tools"
set title "sides per second (higher is better)"
set logscale y
stats "${csv}" every ::1 using 3 nooutput
set yrange [0.05:STATS_max * 3]
plot "${csv}" every ::1 using 3:xtic(1) linecolor rgb "#2a7ab0", \
     "" every ::1 using 0:3:(sprintf("%.2f", \$3)) with labels offset 0,0.8 font ",10"
unset logscale y
set yrange [0:*]
set title "peak resident memory, MiB (lower is better)"
stats "${csv}" every ::1 using 5 nooutput
set yrange [0:STATS_max * 1.15]
plot "${csv}" every ::1 using 5:xtic(1) linecolor rgb "#7a9a30", \
     "" every ::1 using 0:5:(sprintf("%.0f", \$5)) with labels offset 0,0.8 font ",10"
set title "mean corner error, mm (lower is better)"
set logscale y
stats "${csv}" every ::1 using 6 nooutput
set yrange [0.05:STATS_max * 3]
plot "${csv}" every ::1 using 6:xtic(1) linecolor rgb "#c0602a", \
     "" every ::1 using 0:6:(sprintf("%.2f", \$6)) with labels offset 0,0.8 font ",10"
unset multiplot
GNUPLOT
echo "chart: ${png}"

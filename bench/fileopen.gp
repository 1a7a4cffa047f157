# The peer of the file-open benchmark: a data file's three curves over a time axis, as a PNG.
# gnuplot -c fileopen.gp DATAFILE PNGFILE
set terminal pngcairo size 1024,600
set output ARG2
set datafile separator ","
set xdata time
set timefmt "%Y-%m-%d %H:%M:%S"
set format x "%m-%d\n%H:%M"
set ylabel "Temperature, humidity, dew point"
# Column 7 is the sample's date and time; the configuration lines above the rows hold none.
plot ARG1 using 7:8 with lines title "Temperature", \
     ARG1 using 7:9 with lines title "Humidity", \
     ARG1 using 7:10 with lines title "Dew point"

# Improv (926) moves the bars' own tempo marks with the beats they were played in and scales
# their values so the music keeps its played speed. Track 0's beats fall at 0, 600 and 1200 of
# bar 0 and at the start of bar 1: stretches of 600, 600 and 720 ticks become beats of 480.
# The new score's mark of 96 at bar 0's start, and the bar's own tempo, become 76.80; the mark
# at 300 (120) goes to 240 at 96; the one at 1560 (90) to 1200 at 60. Bar 1's mark lies in the
# stretch that runs to the score's end, which becomes bar 0's last beat: it lands there at the
# slowest tempo a mark holds (10). Bar numbers and beat charts stay. Undo gives the bytes back.
new 2
note 0 0 0 3 0m60d300 perf
note 0 0 600 3 0m60d300 perf
note 0 0 1200 3 0m60d300 perf
note 0 1 0 3 0m60d300 perf
note 1 0 300 3 0m60d300 perf
tempo 0 300 120
tempo 0 1560 90
tempo 1 0 150
select note none
save before.zel
print bar 0 times
print bar 1 times
cmd 926
print bar 0 times
print bar 1 times
print items 1 0-1 live
undo
same before.zel

# Improv (926): the insertion point's track 0 holds one played note per beat at an uneven pace:
# at 0, 600 and 1200 of bar 0 and at the start of bar 1, so those four stretches become the four
# beats of bar 0. Track 1's notes keep their proportional place inside their beat, their lengths
# scaled with it: a note at 300 (half of the first stretch) goes to 240, one at 900 to 720, and
# the written quarter at 1200, played for 720, becomes a performance note at 960 lasting 480
# (the stretch's 720 ticks are one beat). A note played after the last reference note falls in
# the stretch that ends with the score (one beat long), so it lands just after 1440 and nearly
# without length. Undo gives the bytes back.
new 2
note 0 0 0 3 0m60d300 perf
note 0 0 600 3 0m60d300 perf
note 0 0 1200 3 0m60d300 perf
note 0 1 0 3 0m60d300 perf
note 1 0 300 3 0m60d300 perf
note 1 0 900 4 2m64d150 perf
note 1 0 1200 3 4m67d720
note 1 1 960 3 4m67d200 perf
select note none
save before.zel
cmd 926
print items 0 0-1 live
print items 1 0-1 live
undo
same before.zel

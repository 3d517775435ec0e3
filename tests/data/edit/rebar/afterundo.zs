# Layout commands each undone, then Measure > Rebar from bar 8, whose track 1 holds a quarter
# too many. The undone commands' copies of the bars are freed on the way (each new command drops
# the one undone before it); the rebar measures every bar as itself, never against a bar of a
# freed copy: its fifth quarter opens bar 9, a quarter rest at 480 and a half rest at 960 after
# it, and the excess appends a bar at the end. Undo gives the bytes back.
new 1
note 1 8 0 3 -2
note 1 8 480 3 -2
note 1 8 960 3 -2
note 1 8 1440 3 -2
note 1 8 1920 3 -2
save start.zel
at 0
answer ok 3=1
cmd 34000
undo
answer ok 3=1
cmd 33000
undo
cmd 34013
undo
cmd 34002
undo
cmd 34004
undo
cmd 33004
undo
cmd 33011
undo
at 8
cmd 34010
state
print items 1 8 live
print items 1 9 live
print items 1 32 live
undo
same start.zel

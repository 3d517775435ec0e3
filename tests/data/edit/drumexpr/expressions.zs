# The page's key-switch (51000) and controller (51001) entries of a track playing the sample
# player's violin: each places an expression at the insertion point that prints the entry's name,
# the key switch with its key, the controller with its number and value. Both are undone to the
# bytes they found; an entry past the tables adds nothing.
new 1
definitions ../../audio/devices
sound 0 1000 "1 Violin"
save before.zel
at 0 track=0 time=480 entry=2
cmd 51000
at 0 track=0 time=960 entry=1
cmd 51001
print items 0-0 0-0 live
undo
undo
same before.zel
at 0 track=0 time=480 entry=128
cmd 51000
print items 0-0 0-0 live
same before.zel

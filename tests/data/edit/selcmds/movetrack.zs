# Move to the track below (35603): the selected note of track 0 goes to track 1 at its time and
# track 0's voice is filled with rests. On the bass staff middle C stands above the middle line
# (position 6): its stem, up on the treble staff, now points down. Undo gives the bytes back.
# Moving up from track 0 has nowhere to go: the note stays.
new 1
enter note 0 0 0 -6 3
save before.zel
select note 0 0 0
cmd 35603
print items 0-1 0-0 live
undo
same before.zel
select note 0 0 0
cmd 35602
print items 0-0 0-0 live

# Voice 2 (35901): the selected upper head of a chord (its first head: the bar set its stems by
# the voices, the lower voice down) joins voice 2's note at the same time; the
# note tied into the next bar takes its tie and the tied note along. The voices are filled with
# rests again. Undo gives the bytes back.
new 1
voicecount 0 2
enter note 0 0 0 -6 3
enter note 0 0 0 -2 3 pos=0
enter note 0 0 0 3 3 pos=0 voice=1 nochord
enter note 0 0 1440 -6 3
enter note 0 1 0 -6 3
select note 0 0 7
cmd 35300
select note none
save before.zel
select note 0 0 1 0
cmd 35901
print items 0 0 live
select note none
select note 0 0 7
cmd 35901
print items 0 0 live
print items 0 1 live
undo
undo
same before.zel

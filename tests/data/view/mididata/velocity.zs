# The MIDI data box from the score window: Edit > MIDI 数据 shows it, its velocity button picks
# the kind, a drag up the first head's stalk raises its velocity (one undo entry) and puts the
# pointer back at the press, and the undo gives the saved bytes back.
open ../../edit/mixed.zel
window
save before.zel
cmd 32874
cmd 2805
drag 0:0:d0:10 0:0:d0:30
print items 0 0
state
undo
same before.zel

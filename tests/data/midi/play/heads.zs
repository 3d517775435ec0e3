# Each head of a note plays from its own state. A braced pair (arrangement 1); voice 1 of the
# upper staff (its second voice) is transposed an octave up.
new 1
voicecount 0 2
range 0 0 127 voice=1:12
# Bar 0: a dynamic of 30 on the lower staff only (its note after it sounds 90 30 1E).
put 1 0 dynamic 0 byte=18:0 byte=19:30
note 1 0 480 3 -6m48
# Bar 1: a chord of the upper staff whose lower head crosses to the lower staff (x1) takes the
# lower staff's dynamic for that head, 90 3C 1E; its upper head keeps the upper staff's default
# velocity, 90 43 50.
note 0 1 0 3 -6m60x1,-2m67
# A head with its own play voice (v2: the second voice) sounds on that voice's transposition:
# 48 (3C + 12) beside 40.
note 0 1 480 3 -6m60v2,-4m64
# Bar 2: a pedal line whose setting names play voice 2 over the bar (put in last): its notes
# sound an octave up (48 4F) ...
note 0 2 0 3 -6m60,-2m67
# ... but a note carrying a mark whose setting forces no strokes (a staccato set to change
# nothing) keeps its first head (the upper, 43) on its own voice and moves only the other (48).
note 0 2 480 3 -6m60,-2m67
mark 0 2 1 16
poke 0 2 1 b64=0
# A trill mark (code 0, as the mark tool makes it: 60-tick strokes) keeps no head: both play
# their strokes on the second voice, 4F and 48 alternating with the steps above, 51 and 4A.
note 0 2 960 3 -6m60,-2m67
mark 0 2 2 0
put 0 2 pedal 0 end=0:1023 byte=45:2
play log to 3
